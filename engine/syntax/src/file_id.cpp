/*
 * Maps each distinct rooted path to a small numeric id and back through one process-wide table.
 * Interning takes the lock exclusively, while lookups share it. Ids start at 1, so id n is found
 * at index n - 1 and 0 resolves to no path.
 */
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "morvane/utils/display.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::syntax {
namespace {

// Paths without a package hash by virtual path alone. The version parts are shifted apart, so
// 1.2.3 adds (1 << 40) + (2 << 20) + 3.
struct PathHash {
  std::size_t operator()(const RootedPath& p) const {
    std::size_t h = std::hash<std::string_view>{}(p.vpath().get_with_slash());
    if (const auto& ref = p.package()) {
      h ^= std::hash<std::string>{}(ref->namespace_) * 31 +
           std::hash<std::string>{}(ref->name) * 131 + (std::size_t{ref->version.major} << 40) +
           (std::size_t{ref->version.minor} << 20) + ref->version.patch;
    }
    return h;
  }
};

// Paths live in a deque so references to them stay valid as the table grows.
struct Interner {
  std::shared_mutex lock;
  std::unordered_map<RootedPath, FileId, PathHash> ids;
  std::deque<RootedPath> paths;
};

Interner& interner() {
  static Interner* table = new Interner();  // lives until the process ends
  return *table;
}

std::string quoted(std::string_view text) { return utils::display::quoted(text); }

}  // namespace

std::expected<FileId, std::string> FileId::intern(RootedPath path) {
  Interner& t = interner();
  std::unique_lock guard(t.lock);
  // Checked before the limit, so known paths still resolve when the table is full.
  if (const auto it = t.ids.find(path); it != t.ids.end()) return it->second;
  if (t.paths.size() >= 65535) return std::unexpected(std::string("out of file ids"));
  // The size before the push gives the id: an empty table yields 1, and 65534 entries yield 65535,
  // the largest 16-bit value.
  const FileId id(static_cast<std::uint16_t>(t.paths.size() + 1));
  t.paths.push_back(path);
  t.ids.emplace(std::move(path), id);
  return id;
}

const RootedPath* FileId::find() const {
  Interner& t = interner();
  std::shared_lock guard(t.lock);
  if (raw_ == 0 || raw_ > t.paths.size()) return nullptr;
  // The pointer is used after the lock is released, which relies on entries never being removed or
  // changed.
  return &t.paths[raw_ - 1];
}

// Never fails: an unknown id yields a shared placeholder with no package and a default virtual
// path.
const RootedPath& FileId::get() const {
  static const RootedPath* const unknown = new RootedPath(std::nullopt, VirtualPath());
  const RootedPath* found = find();
  return found ? *found : *unknown;
}

std::string FileId::debug() const { return get().debug(); }

std::string RootedPath::debug() const {
  std::string out = package_ ? package_->str() : "";
  return out + quoted(vpath_.get_with_slash());
}

}  // namespace morvane::syntax
