#pragma once
// Runs a test body on a thread with a 256 KiB stack: nesting the evaluator does not guard
// overflows it quickly, so a test that finishes here shows the guard at work.

#include <gtest/gtest.h>
#include <pthread.h>

template <class Body>
void on_small_stack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  (*static_cast<Body*>(p))();
                  return nullptr;
                },
                &body),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}
