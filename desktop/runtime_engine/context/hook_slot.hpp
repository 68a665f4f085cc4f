#pragma once
// One callback slot of the engine's hook table: optional, shared, borrow-checked. A call takes a
// second handle of the callback and releases the slot before calling it, so the callback may
// re-enter the engine; an empty or busy slot answers the result type's empty value.
#include <functional>
#include <memory>
#include <utility>

#include "desktop/runtime_engine/fingers/borrow_cell.hpp"

namespace vokta::runtime_engine::context {

template <class Signature>
class HookSlot;

template <class R, class... Args>
class HookSlot<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    void install(Function function) {
        if (auto slot = cell_.try_borrow()) {
            *slot = std::make_shared<Function>(std::move(function));
        }
    }
    void empty() {
        if (auto slot = cell_.try_borrow()) {
            slot->reset();
        }
    }
    [[nodiscard]] bool installed() {
        auto slot = cell_.try_borrow();
        return slot && *slot != nullptr;
    }

    R call(Args... args) {
        std::shared_ptr<Function> function;
        {
            auto slot = cell_.try_borrow();
            if (!slot || *slot == nullptr) {
                return R();
            }
            function = *slot;
        }
        return (*function)(std::forward<Args>(args)...);
    }

private:
    fingers::BorrowCell<std::shared_ptr<Function>> cell_;
};

}  // namespace vokta::runtime_engine::context
