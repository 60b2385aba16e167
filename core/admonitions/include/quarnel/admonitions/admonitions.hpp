#pragma once
// Call-out boxes ("!!! note", "??? tip", "???+ warning") written as GitHub-style alert
// block quotes before the parse, with what the alert syntax cannot carry (collapsible,
// starts open, annotate) kept per header line and put back on the alerts' attribute records.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The header of a box, from a line without its ending; none when the line is no header.
std::optional<Header> header(std::string_view line);

// Whether some line of `text` starts, after spaces and tabs, with a box's marker: a text
// where none does holds no box, however often the markers stand inside its lines.
bool may_hold_boxes(std::string_view text);

// Document lines, ascending, that directly follow a box's last line without belonging to
// it: the box ends before them, so the parse must not read them as a lazy continuation of
// the quote the box became.
using BoxEnds = std::vector<std::uint32_t>;

// Rewrites every box in `lines` (each with its own ending) into an alert block quote,
// line for line, and records the flags of its header line under `first_line` + index, and
// in `ends` (when given) the lines that end a box.
std::string rewrite_lines(std::span<const std::string_view> lines, int depth,
                          std::size_t first_line, bool details, bool attribute_lists,
                          FlagsMap& flags, BoxEnds* ends = nullptr);
// As rewrite_lines() at depth 0 over the lines of `text`, without a copy of the text when it
// holds no box: none when no line is a box's header.
std::optional<std::string> rewrite_boxes(std::string_view text, std::size_t first_line,
                                         bool details, bool attribute_lists, FlagsMap& flags,
                                         BoxEnds* ends = nullptr);

// Gives an alert the flags of its box, as the pairs "collapsible" ("open" or "closed") and
// "annotate" of its record; flags that say nothing add nothing.
void set_flags(markdown::Arena& arena, markdown::Node* alert, const Flags& flags);

// Gives every alert of the tree whose start line has flags those flags. Returns how many
// alerts were given flags.
std::size_t mark_alerts(markdown::Arena& arena, markdown::Node* root, const FlagsMap& flags);

// The flags an alert was given; none when it was given none (a plain box).
std::optional<Flags> flags(const markdown::Node* alert);

// The attribute text of a collapsible box's opening tag in the finished page: the writer's
// open mark becomes the `open` attribute, or is dropped where collapsibles are plain blocks.
std::string finish(std::string_view attributes, bool epub);

}  // namespace quarnel::admonitions
