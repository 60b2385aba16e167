#pragma once
// The 16-bit identifier of a source file, as spans carry it. 0 is never a file.

#include <compare>
#include <cstdint>

namespace morvane::syntax {

class FileId {
 public:
  static constexpr FileId from_raw(std::uint16_t raw) { return FileId(raw); }
  constexpr std::uint16_t into_raw() const { return raw_; }
  friend constexpr bool operator==(FileId, FileId) = default;
  friend constexpr auto operator<=>(FileId, FileId) = default;

 private:
  constexpr explicit FileId(std::uint16_t raw) : raw_(raw) {}
  std::uint16_t raw_;
};

}  // namespace morvane::syntax
