#pragma once
// Libraries loaded on first use rather than linked in: a program that never needs one does
// not map it, and what it brings, at every start.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace quarnel::util::shared_library {

// Opens a library by its soname. It is never closed: the functions found in it, and what
// they make, live as long as the process. RTLD_LOCAL keeps its symbols (and those of the
// libraries it brings) out of the program's own lookups. Null when it cannot be opened;
// `error`, when given, then holds the loader's reason (empty when it gave none).
void* open(const char* soname, std::string* error = nullptr);

// The address of `name` in `library`, or null.
void* symbol(void* library, const char* name);

// Sets `out` to the function `name` of `library`; false when the library has none.
template <typename Function>
bool find(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(symbol(library, name));
  return out != nullptr;
}

// One attempt to load, on first use, and why it failed: for the libraries whose users tell
// the user what is missing. Constant-initialised, so it can stand at namespace scope.
class Once {
 public:
  // Runs `attempt` (bool(std::string& why)) the first time, from whichever thread comes
  // first; afterwards its answer.
  template <typename Attempt>
  bool load(Attempt&& attempt) {
    std::call_once(once_, [&] {
      loaded_ = attempt(why_);
      tried_.store(true, std::memory_order_release);
    });
    return loaded_;
  }
  // Why the attempt failed, in a sentence for the user; empty when it did not fail or has
  // not been made. Asking does not load: a message about a failure must not be what starts
  // the library.
  std::string_view unavailable() const {
    if (!tried_.load(std::memory_order_acquire) || loaded_) return {};
    return why_;
  }

 private:
  std::once_flag once_;
  bool loaded_ = false;
  std::atomic<bool> tried_ = false;  // set when the attempt is over: why_ is then complete
  std::string why_;
};

}  // namespace quarnel::util::shared_library
