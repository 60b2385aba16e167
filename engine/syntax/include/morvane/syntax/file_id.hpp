#pragma once
// The 16-bit identifier of a source file, as spans carry it. 0 is never a file. Ids are
// handed out by a process-wide table of rooted paths, in the order paths are first
// interned, and stay valid until the process ends.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace morvane::syntax {

class RootedPath;

class FileId {
 public:
  static constexpr FileId from_raw(std::uint16_t raw) { return FileId(raw); }
  static constexpr std::optional<FileId> from_nonzero(std::uint16_t raw) {
    if (raw == 0) return std::nullopt;
    return FileId(raw);
  }
  // The id of `path`, the same for equal paths; fails with "out of file ids" once
  // 65,535 distinct paths exist.
  static std::expected<FileId, std::string> intern(RootedPath path);
  // The path this id was interned for; null for an id this process never handed out.
  const RootedPath* find() const;
  // As `find`, but an id never handed out reads as the project root, so a stray id
  // read from outside shows as a wrong name instead of ending the process.
  const RootedPath& get() const;
  std::string debug() const;

  constexpr std::uint16_t into_raw() const { return raw_; }
  friend constexpr bool operator==(FileId, FileId) = default;
  friend constexpr auto operator<=>(FileId, FileId) = default;

 private:
  constexpr explicit FileId(std::uint16_t raw) : raw_(raw) {}
  std::uint16_t raw_;
};

}  // namespace morvane::syntax
