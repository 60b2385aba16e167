#pragma once
// The catalogue of the faces a compilation may use, and the two ways layout picks one:
// by family and variant, or by the text it must cover.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "morvane/library/text/info.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library::text {

// How far a face is from a request: style, then stretch, then weight; smaller is closer.
struct VariantDistance {
  std::uint8_t style = 0;
  double stretch = 0;
  std::uint16_t weight = 0;
  friend auto operator<=>(const VariantDistance& a, const VariantDistance& b) {
    return std::tie(a.style, a.stretch, a.weight) <=> std::tie(b.style, b.stretch, b.weight);
  }
  friend bool operator==(const VariantDistance&, const VariantDistance&) = default;
};
VariantDistance distance(const FontInfo& info, const FaceVariant& request);

// Full Unicode lower-casing, the form of the book's family keys.
std::string lower_family(std::string_view family);

class FontBook {
 public:
  // The info's index is the number of infos before it.
  void push(FontInfo info);

  // The closest face of a family given lower-cased; ties go to the first variable face,
  // else to the first pushed.
  std::optional<std::size_t> select(std::string_view family, const FaceVariant& variant) const;
  // A face covering the first character of `text` that is neither white space nor
  // default-ignorable, the most like `like` (same spacing and serifs, shared family
  // words, a short family name) and then the closest in variant.
  std::optional<std::size_t> select_fallback(const FontInfo* like, const FaceVariant& variant,
                                             std::string_view text) const;

  const std::vector<FontInfo>& infos() const { return infos_; }
  const std::map<std::string, std::vector<std::size_t>, std::less<>>& families() const {
    return families_;
  }
  friend bool operator==(const FontBook& a, const FontBook& b) {
    return a.infos_ == b.infos_ && a.families_ == b.families_;
  }
  // The hash of every info; computed once, as the book does not change after it is built.
  utils::Hash128 hash128() const;
  void hash(utils::StableHasher& h) const { h.write_u128(hash128()); }

 private:
  // The walk over every face that `select_fallback` keeps the answers of.
  std::optional<std::size_t> search_fallback(const FontInfo* like, const FaceVariant& variant,
                                             char32_t c) const;
  utils::HashLock hash_;
  std::vector<FontInfo> infos_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> families_;
};

}  // namespace morvane::library::text
