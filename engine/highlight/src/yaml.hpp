#pragma once
// A YAML document as a tree, read through libyaml's event parser: scalars, sequences and
// mappings, aliases copied in within a budget of nodes.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::highlight::yaml {

struct Node {
  enum class Kind : std::uint8_t { Scalar, Sequence, Mapping };
  Kind kind = Kind::Scalar;
  std::string scalar;
  std::vector<Node> items;                     // a sequence's
  std::vector<std::pair<Node, Node>> entries;  // a mapping's, in written order
  std::uint32_t height = 1;                    // bounded, so walks of the tree are too

  const Node* get(std::string_view key) const;  // a mapping's value under a scalar key
  bool is_scalar() const { return kind == Kind::Scalar; }
};

struct Error {
  std::string message;
  bool scanning = false;  // a scanning error carries the place below
  std::size_t offset = 0;
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 0-based
};

std::expected<Node, Error> parse(std::string_view text);

}  // namespace morvane::highlight::yaml
