// quarnel-studio: what the desktop and the user run. The command line's own answers (the
// shortcut actions over the session bus, the usage, the version) come from here, without
// loading the toolkit and the web view, which alone take several times a bus call to load;
// everything else is the application's, started in this process's place with the same
// arguments and environment.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"

namespace {

// The application beside this program: PREFIX/libexec/quarnel-studio-app for PREFIX/bin,
// as installed and as built.
std::string application_path() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.resize(slash);
  return path + "/../libexec/quarnel-studio-app";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto command_line = quarnel::app::studio::answer_command_line(args);
  if (command_line.answered) return *command_line.answered;
  const std::string application = application_path();
  if (!application.empty()) ::execv(application.c_str(), argv);
  std::fprintf(stderr, "quarnel-studio: the application could not be started (%s): %s\n",
               application.c_str(), std::strerror(errno));
  return 1;
}
