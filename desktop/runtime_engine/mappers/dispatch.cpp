#include "desktop/runtime_engine/mappers/dispatch.hpp"

namespace vokta::runtime_engine::mappers {

namespace {

template <class Step>
void with_borrowed(const MapperHandle& mapper, Step step) {
    std::visit(
        [&](const auto& cell) {
            if (auto borrowed = cell->try_borrow()) {
                step(*borrowed);
            }
        },
        mapper);
}

}  // namespace

bool is_button_name(std::string_view key_name) { return key_name.starts_with("BUTTON_"); }

void dispatch_key_down(const MapperHandle& mapper, const rt::KeyEvent& event) {
    with_borrowed(mapper, [&](auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
            m.on_key_down();
        } else {
            m.on_key_down(event);
        }
    });
}

void dispatch_key_up(const MapperHandle& mapper, const rt::KeyEvent& event) {
    with_borrowed(mapper, [&](auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
            m.on_key_up();
        } else {
            m.on_key_up(event);
        }
    });
}

void dispatch_reset(const MapperHandle& mapper) {
    with_borrowed(mapper, [](auto& m) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
            m.reset();
        }
    });
}

void dispatch_shutdown(const MapperHandle& mapper) {
    with_borrowed(mapper, [](auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
            m.shut_down = true;
        } else {
            m.shutdown();
        }
    });
}

}  // namespace vokta::runtime_engine::mappers
