#pragma once
// A minimal signal for main-executor objects: slots connect with a Subscription and are
// dropped when it is released. A slot released during an emission is not called afterwards.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "quarnel/app/registration.hpp"

namespace quarnel::app::runtime {

using Subscription = Registration;

template <class... Args>
class Signal {
 public:
  using Slot = std::function<void(Args...)>;

  Signal() : slots_(std::make_shared<Slots>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription connect(Slot slot) {
    auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
    slots_->push_back(entry);
    std::weak_ptr<Slots> weak_slots = slots_;
    std::weak_ptr<Entry> weak_entry = entry;
    return Subscription([weak_slots, weak_entry] {
      auto e = weak_entry.lock();
      if (!e) return;
      e->live = false;
      if (auto s = weak_slots.lock()) std::erase(*s, e);
    });
  }

  void emit(Args... args) const {
    auto copy = *slots_;  // slots may connect or disconnect while we call them
    for (auto& e : copy)
      if (e->live) e->slot(args...);
  }

  std::size_t size() const { return slots_->size(); }

 private:
  struct Entry {
    Slot slot;
    bool live;
  };
  using Slots = std::vector<std::shared_ptr<Entry>>;
  std::shared_ptr<Slots> slots_;
};

}  // namespace quarnel::app::runtime
