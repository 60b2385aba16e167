#include "world_command.hpp"

#include <string>

#include "morvane/devworld/dev_world.hpp"

namespace morvane::dev {

int print_world_read(std::ostream& out, std::string_view root, std::string_view path) {
  devworld::DevWorldOptions options;
  options.root = std::string(root);
  // The world needs a main file; asking for the read path itself names one that exists
  // whenever the read can succeed.
  options.main = std::string(path);
  auto id = devworld::DevWorld::file_id(path);
  if (!id) {
    out << id.error().message() << '\n';
    return 1;
  }
  auto world = devworld::DevWorld::create(std::move(options));
  if (!world) {
    out << world.error() << '\n';
    return 1;
  }
  auto bytes = (*world)->file(*id);
  if (!bytes) {
    out << bytes.error().message() << '\n';
    return 1;
  }
  out << bytes->size() << " bytes\n";
  return 0;
}

}  // namespace morvane::dev
