#pragma once
// Text rules of the sidebar: lower-cased sort keys, folder titles and navigation globs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::folder::tree::detail {

// Full lower case of every character, with no context rules (a final sigma stays σ).
std::string lower(std::string_view text);

// The text with its first character in full upper case ("ß" gives "SS"), the rest as is.
std::string upper_first(std::string_view text);

// A navigation glob: "**" is any text, "*" any text without "/", the rest itself, and the
// whole path must match.
class Glob {
 public:
  explicit Glob(std::string_view pattern);
  bool matches(std::string_view path) const;

 private:
  enum class Piece : unsigned char { Literal, Segment, Any };
  struct Token {
    Piece piece;
    char byte;
  };
  bool matches_wide(std::string_view path) const;

  std::vector<Token> tokens_;
  // For patterns of at most 63 pieces, the position set fits one word: bit j is set when
  // j pieces have matched. `literal_[c]` marks the positions whose piece is the byte c.
  bool narrow_ = false;
  std::uint64_t segment_ = 0;
  std::uint64_t any_ = 0;
  std::vector<std::uint64_t> literal_;
};

}  // namespace quarnel::folder::tree::detail
