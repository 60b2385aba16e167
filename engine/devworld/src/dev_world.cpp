#include "morvane/devworld/dev_world.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "morvane/syntax/edit.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::devworld {

using library::FileError;
using library::FileResult;

namespace {

FileError package_missing(const syntax::PackageRef& package) {
  return FileError{
      FileError::Package{library::PackageError{library::PackageError::NotFound{package}}}};
}

bool plain_name(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\0') == std::string_view::npos;
}

}  // namespace

std::expected<std::unique_ptr<DevWorld>, std::string> DevWorld::create(DevWorldOptions options) {
  auto root = RootDir::open(options.root);
  if (!root) return std::unexpected(root.error().message());
  auto main = file_id(options.main);
  if (!main) return std::unexpected(main.error().message());
  // Font files are the developer's own, named on the command line: read as they are,
  // not through the document root. A file that cannot be read or parsed adds no face.
  std::vector<library::Bytes> files;
  for (const auto& dir : options.fonts) {
    for (const auto& path : font_files(dir)) {
      // Read whole, in one call: a folder of fonts is megabytes.
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      if (ec || size > kFileCap) continue;
      std::ifstream in(path, std::ios::binary);
      std::string data(static_cast<std::size_t>(size), '\0');
      if (!in.read(data.data(), static_cast<std::streamsize>(size))) continue;
      files.push_back(library::Bytes::from(std::move(data)));
    }
  }
  return std::unique_ptr<DevWorld>(
      new DevWorld(std::move(*root), *main, std::move(options.inputs), options.features,
                   options.today, std::move(options.packages), library::text::fonts_of(files)));
}

const library::Library& DevWorld::library() const {
  std::call_once(library_once_, [this] {
    library_.emplace(
        library::LibraryBuilder().with_inputs(std::move(inputs_)).with_features(features_).build());
  });
  return *library_;
}

std::expected<syntax::FileId, FileError> DevWorld::file_id(std::string_view path) {
  // Virtual paths cannot climb above the root: a ".." that would is refused here.
  auto vpath = syntax::VirtualPath().join(path);
  if (!vpath) return std::unexpected(FileError{FileError::AccessDenied{}});
  auto id = syntax::RootedPath(std::nullopt, std::move(*vpath)).intern();
  if (!id) return std::unexpected(FileError{FileError::Other{library::SharedString(id.error())}});
  return *id;
}

std::size_t DevWorld::parses() const {
  std::lock_guard lock(mutex_);
  return parses_;
}

FileResult<const RootDir*> DevWorld::package_root(const syntax::PackageRef& package) const {
  if (!packages_ || !plain_name(package.namespace_) || !plain_name(package.name))
    return std::unexpected(package_missing(package));
  const std::string key = package.str();
  if (auto it = package_roots_.find(key); it != package_roots_.end()) return it->second.get();
  // The package folder stays inside the packages folder, as files stay inside roots.
  auto packages = RootDir::open(*packages_);
  if (!packages) return std::unexpected(package_missing(package));
  auto vpath = syntax::VirtualPath().join(package.namespace_ + "/" + package.name + "/" +
                                          package.version.str());
  if (!vpath) return std::unexpected(package_missing(package));
  auto checked = check_path(*packages, *vpath);
  if (!checked) {
    if (std::holds_alternative<FileError::NotFound>(checked.error().v))
      return std::unexpected(package_missing(package));
    return std::unexpected(checked.error());
  }
  auto dir = RootDir::open(checked->canonical);
  if (!dir) return std::unexpected(package_missing(package));
  auto [it, inserted] = package_roots_.emplace(key, std::make_unique<RootDir>(std::move(*dir)));
  (void)inserted;
  return it->second.get();
}

FileResult<OpenFile> DevWorld::open(syntax::FileId id) const {
  const syntax::RootedPath* path = id.find();
  if (path == nullptr) return std::unexpected(FileError{FileError::AccessDenied{}});
  const RootDir* root = &root_;
  if (path->package()) {
    auto r = package_root(*path->package());
    if (!r) return std::unexpected(r.error());
    root = *r;
  }
  auto checked = check_path(*root, path->vpath());
  if (!checked) return std::unexpected(checked.error());
  return open_checked(*root, *checked);
}

FileResult<syntax::Source> DevWorld::source(syntax::FileId id) const {
  std::lock_guard lock(mutex_);
  auto file = open(id);
  if (!file) return std::unexpected(file.error());
  const auto it = sources_.find(id.into_raw());
  if (it != sources_.end() && it->second.stamp == file->stamp()) return it->second.source;
  auto bytes = file->read();
  if (!bytes) return std::unexpected(bytes.error());
  // A file saved again with the same text keeps its parse: an editor's save or a
  // touched file then costs a read and a compare, not a parse of the whole file.
  if (it != sources_.end() && it->second.source.text() == *bytes) {
    it->second.stamp = file->stamp();
    return it->second.source;
  }
  const bool valid = it != sources_.end() ? syntax::valid_edit(it->second.source, *bytes)
                                          : utils::valid_utf8(*bytes);
  if (!valid) return std::unexpected(FileError{FileError::InvalidUtf8{}});
  // A file edited since its last parse is parsed again only where the edit reached.
  syntax::Source src = it != sources_.end() ? it->second.source.edited(std::move(*bytes))
                                            : syntax::Source(id, std::move(*bytes));
  ++parses_;
  sources_.insert_or_assign(id.into_raw(), Cached{file->stamp(), src});
  return src;
}

FileResult<library::Bytes> DevWorld::file(syntax::FileId id) const {
  std::lock_guard lock(mutex_);
  auto file = open(id);
  if (!file) return std::unexpected(file.error());
  auto bytes = file->read();
  if (!bytes) return std::unexpected(bytes.error());
  return library::Bytes::from(std::move(*bytes));
}

}  // namespace morvane::devworld
