#pragma once
// Text rules of the sidebar: lower-cased sort keys, folder titles and navigation globs.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::workspace::tree::detail {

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
  std::vector<Token> tokens_;
};

}  // namespace quarnel::workspace::tree::detail
