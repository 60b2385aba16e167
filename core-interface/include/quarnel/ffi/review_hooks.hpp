#pragma once
// For tests only: a step run before every attempt to save a sidecar, so that a test can
// change the file between the read and the write as another writer would.

#include <functional>

namespace quarnel::ffi::review {

// Replaces the hook; an empty function removes it. Not for concurrent use with the edits.
void set_before_save_hook(std::function<void()> hook);

}  // namespace quarnel::ffi::review
