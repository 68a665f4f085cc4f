#include "desktop/runtime_engine/mappers/dispatch.hpp"

namespace vokta::runtime_engine::mappers {

namespace {

// A macro borrows itself step by step (its runner calls back into the engine between steps), so
// it takes the cell; every other mapper is borrowed once for the whole operation.
template <class Step, class MacroStep>
void with_borrowed(const MapperHandle& mapper, Step step, MacroStep macro_step) {
    std::visit(
        [&](const auto& cell) {
            if constexpr (std::is_same_v<std::decay_t<decltype(cell)>, std::shared_ptr<MacroCell>>) {
                macro_step(cell);
            } else if (auto borrowed = cell->try_borrow()) {
                step(*borrowed);
            }
        },
        mapper);
}

}  // namespace

bool is_button_name(std::string_view key_name) { return key_name.starts_with("BUTTON_"); }

void dispatch_key_down(const MapperHandle& mapper, const rt::KeyEvent& event) {
    with_borrowed(
        mapper,
        [&](auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
                m.on_key_down();
            } else {
                m.on_key_down(event);
            }
        },
        [&](const std::shared_ptr<MacroCell>& cell) { MacroMapper::on_key_down(cell, event); });
}

void dispatch_key_up(const MapperHandle& mapper, const rt::KeyEvent& event) {
    with_borrowed(
        mapper,
        [&](auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
                m.on_key_up();
            } else {
                m.on_key_up(event);
            }
        },
        [&](const std::shared_ptr<MacroCell>& cell) { MacroMapper::on_key_up(cell, event); });
}

void dispatch_reset(const MapperHandle& mapper) {
    with_borrowed(
        mapper,
        [](auto& m) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
                m.reset();
            }
        },
        [](const std::shared_ptr<MacroCell>& cell) { MacroMapper::reset(cell); });
}

void dispatch_shutdown(const MapperHandle& mapper) {
    with_borrowed(
        mapper,
        [](auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, FreeLookMapper>) {
                m.shut_down = true;
            } else {
                m.shutdown();
            }
        },
        [](const std::shared_ptr<MacroCell>& cell) { MacroMapper::shutdown(cell); });
}

}  // namespace vokta::runtime_engine::mappers
