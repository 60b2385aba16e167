/*
 * Writes the generated handler files below a directory, creating parent directories as needed and
 * stopping at the first failure.
 */
#include <filesystem>
#include <fstream>

#include "commands.hpp"
#include "kelvex/handlers/handlers.hpp"

namespace kelvex::dev {

bool write_handlers(std::ostream& err, const std::string& dir) {
  for (const handlers::HandlerFile& f : handlers::handler_files()) {
    // Drops the first character, because joining a path with a leading slash would discard `dir`.
    const std::filesystem::path path = std::filesystem::path(dir) / f.path.substr(1);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << f.text;
    // Closing flushes the buffer, so a late write error shows in the stream test below.
    out.close();
    if (ec || !out) {
      err << "kelvex-dev: cannot write " << path.string() << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace kelvex::dev
