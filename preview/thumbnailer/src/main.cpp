// quarnel-thumbnailer -s SIZE INPUT OUTPUT: the desktop's thumbnail of a Markdown or AsciiDoc
// document, run once per file by the file manager's thumbnail machinery.

#include <cstdio>
#include <cstdlib>
#include <span>

#include "quarnel/thumbnailer/thumbnailer.hpp"

int main(int argc, char** argv) {
  const int status =
      quarnel::thumbnailer::run(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  std::fflush(stdout);
  std::fflush(stderr);
  // A typesetting run stopped at the deadline may still be winding down on its thread;
  // nothing of this process is needed any more, so it ends without tearing anything down.
  std::_Exit(status);
}
