#pragma once
// Runs a test body on a thread with a 256 KiB stack, where recursion as deep as a long
// chain of nodes would overflow.

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

namespace morvane::syntax::testing {

inline void on_small_stack(std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(
      pthread_create(
          &thread, &attr,
          [](void* f) -> void* { return (*static_cast<std::function<void()>*>(f))(), nullptr; },
          &body),
      0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace morvane::syntax::testing
