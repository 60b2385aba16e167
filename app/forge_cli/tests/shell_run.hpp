#pragma once
// A shell command line run to its end, for the tests that drive quarnel-forge.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace quarnel::app::testing {

struct Ran {
  int status = -1;
  std::string out;
};

// Its standard output and error together.
inline Ran shell(const std::string& command) {
  Ran r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
    r.out.append(buf.data(), n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace quarnel::app::testing
