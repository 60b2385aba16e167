#pragma once
// Call-out boxes ("!!! note", "??? tip", "???+ warning") written as GitHub-style alert
// block quotes before the parse, with what the alert syntax cannot carry (collapsible,
// starts open, annotate) kept per header line and put back on the tree as marker nodes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/markdown/node.hpp"

namespace quarnel::admonitions {

enum class Style : std::uint8_t { Plain = 0, Closed = 1, Open = 2 };

struct Header {
  std::string kind;  // ASCII-lowercased; letters, digits, "-" and "_"
  std::optional<std::string> title;
  bool annotate = false;
  Style style = Style::Plain;
};

enum class State : std::uint8_t { Closed = 0, Open = 1, NotCollapsible = 2 };

struct Flags {
  bool annotate = false;
  State state = State::NotCollapsible;
  friend bool operator==(const Flags&, const Flags&) = default;
};

// Document line of a header line -> its flags.
using FlagsMap = std::map<std::size_t, Flags>;

// Marker texts start with a NUL byte, which the parser never leaves in a text.
inline constexpr std::string_view kMarkerPrefix{"\0alert:", 7};

// The header of a box, from a line without its ending; none when the line is no header.
std::optional<Header> header(std::string_view line);

// Rewrites every box in `lines` (each with its own ending) into an alert block quote,
// line for line, and records the flags of its header line under `first_line` + index.
std::string rewrite_lines(std::span<const std::string_view> lines, int depth,
                          std::size_t first_line, bool details, bool attribute_lists,
                          FlagsMap& flags);

// The marker text for one box's flags.
std::string marker_text(const Flags& flags);

// Appends to every alert of the tree whose start line has flags a raw marker node as its
// last child. Returns how many markers were added.
std::size_t append_markers(markdown::Arena& arena, markdown::Node* root, const FlagsMap& flags);

// The flags a marker node (an alert's last child) carries; none for any other node.
std::optional<Flags> flags(const markdown::Node* node);

// The attribute text of a collapsible box's opening tag in the finished page: the writer's
// open mark becomes the `open` attribute, or is dropped where collapsibles are plain blocks.
std::string finish(std::string_view attributes, bool epub);

}  // namespace quarnel::admonitions
