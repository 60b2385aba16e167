#pragma once
// A world for developers: documents from a folder, the inputs and date it was given,
// packages from a local folder only. Files are read through the root's confinement, and
// a source is parsed once and kept until its file changes.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "morvane/devworld/options.hpp"
#include "morvane/devworld/root_files.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/world.hpp"

namespace morvane::devworld {

class DevWorld final : public library::World {
 public:
  // Fails when the root cannot be opened or the main path cannot be named.
  static std::expected<std::unique_ptr<DevWorld>, std::string> create(DevWorldOptions options);

  // Built when first asked for: a command that only reads files and fonts (SVG to PDF)
  // never needs the standard library, which is most of a bare start's own work.
  const library::Library& library() const override;
  syntax::FileId main() const override { return main_; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override;
  library::FileResult<library::Bytes> file(syntax::FileId id) const override;
  // The fixed date whatever the offset: the world has no clock.
  std::optional<library::Datetime> today(std::optional<std::int64_t>) const override {
    return today_;
  }
  const library::text::FontBook& book() const override { return book_; }
  std::optional<library::text::Font> font(std::size_t index) const override {
    if (index >= fonts_.size()) return std::nullopt;
    return fonts_[index];
  }

  // The id of a path written in a document, from the root.
  static std::expected<syntax::FileId, library::FileError> file_id(std::string_view path);
  // How many times a source was parsed, for checking that unchanged files are kept.
  std::size_t parses() const;

 private:
  DevWorld(RootDir root, syntax::FileId main, library::Dict inputs, library::Features features,
           std::optional<library::Datetime> today, std::optional<std::filesystem::path> packages,
           std::vector<library::text::Font> fonts)
      : root_(std::move(root)),
        main_(main),
        inputs_(std::move(inputs)),
        features_(features),
        today_(today),
        packages_(std::move(packages)),
        fonts_(std::move(fonts)),
        book_(library::text::book_of(fonts_)) {}

  // The file of an id opened below its root: the project's, or its package's.
  library::FileResult<OpenFile> open(syntax::FileId id) const;
  library::FileResult<const RootDir*> package_root(const syntax::PackageRef& package) const;

  struct Cached {
    FileStamp stamp;
    syntax::Source source;
  };

  RootDir root_;
  syntax::FileId main_;
  mutable library::Dict inputs_;  // moved into the library when it is built
  library::Features features_;
  mutable std::once_flag library_once_;
  mutable std::optional<library::Library> library_;
  std::optional<library::Datetime> today_;
  std::optional<std::filesystem::path> packages_;
  std::vector<library::text::Font> fonts_;
  library::text::FontBook book_;

  mutable std::mutex mutex_;
  mutable std::map<std::uint16_t, Cached> sources_;
  mutable std::map<std::string, std::unique_ptr<RootDir>> package_roots_;
  mutable std::size_t parses_ = 0;
};

}  // namespace morvane::devworld
