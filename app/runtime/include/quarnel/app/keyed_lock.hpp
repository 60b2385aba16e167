#pragma once
// An asynchronous lock per key: holders of one key run one after another in request order,
// different keys do not wait for each other. A hold ends when its Hold is released.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::runtime {

template <class Key>
class KeyedFifoLock {
  struct State;

 public:
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&&) noexcept = default;
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::move(other.state_);
        key_ = std::move(other.key_);
      }
      return *this;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }
    void release() {
      if (auto s = std::exchange(state_, {})) s->release(key_);
    }
    explicit operator bool() const { return static_cast<bool>(state_); }

   private:
    friend class KeyedFifoLock;
    Hold(std::shared_ptr<State> s, Key k) : state_(std::move(s)), key_(std::move(k)) {}
    std::shared_ptr<State> state_;
    Key key_{};
  };
  // Takes the hold by shared pointer so a body may pass it on into later work.
  using Body = std::function<void(std::shared_ptr<Hold>)>;

  // Bodies are started on `executor`, which must outlive the lock and every hold.
  explicit KeyedFifoLock(Executor& executor) : state_(std::make_shared<State>(executor)) {
    state_->weak_self = state_;
  }

  // Calls `body` with the hold once every earlier request for `key` has released its hold.
  void acquire(const Key& key, Body body) {
    std::lock_guard lock(state_->mutex);
    auto& waiters = state_->keys[key];
    waiters.push_back(std::move(body));
    if (waiters.size() == 1) state_->start(key, state_);
  }

  bool is_held(const Key& key) const {
    std::lock_guard lock(state_->mutex);
    return state_->keys.contains(key);
  }

 private:
  struct State {
    explicit State(Executor& e) : executor(e) {}
    Executor& executor;
    mutable std::mutex mutex;
    std::map<Key, std::deque<Body>> keys;  // front: the holder, or the one being started
    std::weak_ptr<State> weak_self;

    // Called with the mutex held; the body runs later, outside it, so a chain of
    // releases never recurses.
    void start(const Key& key, const std::shared_ptr<State>& self) {
      executor.post([self, key] {
        Body body;
        {
          std::lock_guard lock(self->mutex);
          auto it = self->keys.find(key);
          if (it == self->keys.end() || it->second.empty()) return;
          body = it->second.front();
        }
        body(std::shared_ptr<Hold>(new Hold(self, key)));
      });
    }
    void release(const Key& key) {
      std::lock_guard lock(mutex);
      auto it = keys.find(key);
      if (it == keys.end()) return;
      it->second.pop_front();
      if (it->second.empty()) {
        keys.erase(it);
      } else if (auto self = weak_self.lock()) {
        start(key, self);
      }
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::app::runtime
