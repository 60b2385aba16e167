#pragma once
// One piece of work per key, shared by everyone who asks while it runs: the second caller
// of a token refresh waits for the first one's answer instead of refreshing again.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnel::app::runtime {

template <class Key, class T>
class SharedInFlight {
 public:
  using Complete = std::function<void(T)>;
  using Start = std::function<void(Complete)>;
  using Waiter = std::function<void(const T&)>;

  SharedInFlight() : state_(std::make_shared<State>()) {}

  // Starts `start` unless work for `key` is already running; every waiter gets the one
  // result, on the thread that completes it. Completing twice delivers once.
  void join(const Key& key, Start start, Waiter waiter) {
    std::uint64_t run = 0;
    {
      std::lock_guard lock(state_->mutex);
      auto [it, fresh] = state_->running.try_emplace(key);
      it->second.waiters.push_back(std::move(waiter));
      if (!fresh) return;
      run = it->second.run = ++state_->runs;
    }
    std::weak_ptr<State> weak = state_;
    start([weak, key, run](T result) {
      auto state = weak.lock();
      if (!state) return;
      std::vector<Waiter> waiters;
      {
        std::lock_guard lock(state->mutex);
        auto it = state->running.find(key);
        if (it == state->running.end() || it->second.run != run) return;
        waiters = std::move(it->second.waiters);
        state->running.erase(it);
      }
      for (auto& w : waiters) w(result);
    });
  }

  bool is_running(const Key& key) const {
    std::lock_guard lock(state_->mutex);
    return state_->running.contains(key);
  }

 private:
  struct Run {
    std::uint64_t run = 0;
    std::vector<Waiter> waiters;
  };
  struct State {
    mutable std::mutex mutex;
    std::map<Key, Run> running;
    std::uint64_t runs = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::app::runtime
