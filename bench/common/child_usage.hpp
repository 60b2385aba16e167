#pragma once
// Whole-process figures for the benchmarks that time programs: a child's CPU time (user +
// system), its faults and its peak memory, the least of several runs counting, since other
// work on the machine only ever adds.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace quarnel::bench {

struct Usage {
  double cpu = std::numeric_limits<double>::infinity();
  long faults = 0;
  double mb = 0;
};

// Runs `cmd` with its output dropped, transparent huge pages on or off for it alone
// (prctl, inherited across exec), and keeps in `best` the run with the least CPU time;
// false when it did not exit 0.
inline bool run_child(const std::vector<std::string>& cmd, bool huge_pages, Usage& best) {
  std::fflush(stdout);  // else the child's copy of the buffer is written twice
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    (void)::prctl(PR_SET_THP_DISABLE, huge_pages ? 0 : 1, 0, 0, 0);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
    std::vector<char*> args;
    for (const std::string& a : cmd) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  if (cpu < best.cpu) {
    best.cpu = cpu;
    best.faults = usage.ru_minflt;
    best.mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  return true;
}

}  // namespace quarnel::bench
