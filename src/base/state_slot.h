// The holder of one layer's share of the program-wide state. Each layer keeps its share
// in one StateSlot of its own and reaches it through the accessors declared beside its
// types; the program resets every share in one call (ResetProgramState). The share is
// made at its first use.
#pragma once

#include <memory>

template <typename T>
class StateSlot {
public:
    constexpr StateSlot() = default;
    StateSlot(const StateSlot&) = delete;
    StateSlot& operator=(const StateSlot&) = delete;

    // The accessors are called for every field a page or a row is read through: the
    // share is taken through a plain pointer, not through a static's guard.
    [[gnu::always_inline]] T& Get() { return share_ ? *share_ : First(); }

    // A fresh share; the old one goes after the new one is in place.
    void Reset()
    {
        auto old = std::move(owner_);
        owner_ = std::make_unique<T>();
        share_ = owner_.get();
    }

private:
    [[gnu::noinline]] T& First()
    {
        Reset();
        return *share_;
    }

    std::unique_ptr<T> owner_;
    T* share_ = nullptr;
};
