/*
 * Opens a developer world on a root folder and reports either the size of one file or the font
 * faces in its book. The argument parser picks one of two printers; each builds its own world,
 * writes results and errors to the same stream, and returns the exit code.
 */
#include "world_command.hpp"

#include <optional>
#include <string>

#include "morvane/devworld/dev_world.hpp"

namespace morvane::dev {

namespace {

const char* style_text(library::text::FontStyle s) {
  switch (s) {
    case library::text::FontStyle::Normal:
      return "normal";
    case library::text::FontStyle::Italic:
      return "italic";
    case library::text::FontStyle::Oblique:
      return "oblique";
  }
  return "normal";
}

}  // namespace

int print_world_read(std::ostream& out, std::string_view root, std::string_view path) {
  devworld::DevWorldOptions options;
  options.root = std::string(root);
  // The world needs a main file; asking for the read path itself names one that exists
  // whenever the read can succeed.
  options.main = std::string(path);
  // Checked before the world is built, so a path that cannot be named is reported as a file error.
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

int print_world_fonts(std::ostream& out, std::string_view root,
                      const std::vector<std::filesystem::path>& font_dirs) {
  devworld::DevWorldOptions options;
  options.root = std::string(root);
  // Only has to be a path that can be named; nothing here reads it.
  options.main = "/main.mrv";
  options.fonts = font_dirs;
  auto world = devworld::DevWorld::create(std::move(options));
  if (!world) {
    out << world.error() << '\n';
    return 1;
  }
  const auto& infos = (*world)->book().infos();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const auto& v = infos[i].variant;
    out << i << ' ' << infos[i].family << ' ' << style_text(v.style) << ' ' << v.weight.value << ' '
        << v.stretch.value << '\n';
  }
  out << infos.size() << (infos.size() == 1 ? " font\n" : " fonts\n");
  return 0;
}

int world_command(std::ostream& out, int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string_view root = argv[2];
  std::vector<std::filesystem::path> font_dirs;
  std::optional<std::string_view> read;
  bool fonts = false;
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    // An option that comes last, without its value, falls through to the usage error, and so does
    // a second --read.
    if (a == "--font-path" && i + 1 < argc) {
      font_dirs.emplace_back(argv[++i]);
    } else if (a == "--read" && i + 1 < argc && !read) {
      read = argv[++i];
    } else if (a == "--fonts") {
      fonts = true;
    } else {
      return 2;
    }
  }
  // Fonts play no part in what a path reads.
  if (fonts == read.has_value() || (read && !font_dirs.empty())) return 2;
  // Exactly one of the two modes is left at this point; asking for both or neither has returned 2.
  if (read) return print_world_read(out, root, *read);
  return print_world_fonts(out, root, font_dirs);
}

}  // namespace morvane::dev
