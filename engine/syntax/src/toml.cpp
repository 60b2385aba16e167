// The TOML reader over toml++, turned into the engine's own tree.

#include "toml_guard.hpp"

#include "morvane/syntax/toml.hpp"

#include <algorithm>
#include <cstdio>

namespace morvane::syntax::toml {

namespace {

// A line with this many dots outside strings nests tables beyond any real document;
// toml++ itself bounds nested arrays and inline tables.
constexpr std::size_t kMaxDotsPerLine = 64;

// Returns the offset where the first line over the limit begins, or npos when no line exceeds it.
// Exactly 64 dots on a line pass; the 65th returns.
std::size_t overdeep_line_start(std::string_view text) {
  std::size_t dots = 0;
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      dots = 0;
      line = i + 1;
    } else if (text[i] == '.' && ++dots > kMaxDotsPerLine) {
      return line;
    }
  }
  return std::string_view::npos;
}

// The byte offset of a 1-based line and column (columns count characters).
std::uint32_t offset_of(std::string_view text, ::toml::source_position p) {
  std::size_t at = 0;
  for (std::uint32_t line = 1; line < p.line && at < text.size(); ++line) {
    const std::size_t nl = text.find('\n', at);
    // A line number past the last line maps to the end of the text, so the offset stays within it.
    if (nl == std::string_view::npos) return static_cast<std::uint32_t>(text.size());
    at = nl + 1;
  }
  // A column past the end of its line stops at the newline and does not run on into the next line.
  for (std::uint32_t col = 1; col < p.column && at < text.size() && text[at] != '\n'; ++col) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return static_cast<std::uint32_t>(std::min<std::size_t>(at, UINT32_MAX));
}

std::string two(unsigned n) {
  char buf[8];
  // The modulo keeps the result at two digits, so it fits the buffer for every input.
  std::snprintf(buf, sizeof buf, "%02u", n % 100);
  return buf;
}

std::string date_text(const ::toml::date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{d.year} % 10000,
                unsigned{d.month} % 100, unsigned{d.day} % 100);
  return buf;
}

std::string time_text(const ::toml::time& t) {
  std::string out = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
  // A zero fraction is left out. Otherwise nine padded digits lose their trailing zeros: 500000000
  // becomes ".5" and 1000000 becomes ".001".
  if (t.nanosecond != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%09u", t.nanosecond % 1000000000U);
    std::string frac = buf;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out;
}

std::string date_time_text(const ::toml::date_time& dt) {
  std::string out = date_text(dt.date) + "T" + time_text(dt.time);
  // A date-time without an offset is a local one and gets no suffix; an offset of zero minutes is
  // written as `Z`.
  if (dt.offset) {
    const int m = dt.offset->minutes;
    if (m == 0) {
      out += 'Z';
    } else {
      // The sign is taken off before the division, since a negative quotient cast to unsigned
      // would turn into a huge number. An offset of -90 gives "-01:30".
      const int a = m < 0 ? -m : m;
      out += m < 0 ? '-' : '+';
      out += two(static_cast<unsigned>(a / 60)) + ":" + two(static_cast<unsigned>(a % 60));
    }
  }
  return out;
}

// A strict order by line, then column; equal positions compare false both ways, as the sort
// requires.
bool before(const ::toml::source_region& a, const ::toml::source_region& b) {
  if (a.begin.line != b.begin.line) return a.begin.line < b.begin.line;
  return a.begin.column < b.begin.column;
}

// Declared ahead because tables and nodes convert each other recursively.
Node convert(const ::toml::node& n);

Table convert_table(const ::toml::table& t) {
  // toml++ keeps keys sorted; their places in the text give the document's order.
  std::vector<std::pair<const ::toml::key*, const ::toml::node*>> order;
  // Holds pointers into `t`, so sorting moves no nodes; they are used only while `t` is alive. For
  // a text with `b` before `a`, toml++ yields a, b and the sort restores b, a.
  order.reserve(t.size());
  for (const auto& [k, v] : t) order.emplace_back(&k, &v);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return before(a.first->source(), b.first->source());
  });
  Table out;
  out.entries.reserve(order.size());
  for (const auto& [k, v] : order) out.entries.emplace_back(std::string(k->str()), convert(*v));
  return out;
}

Node convert(const ::toml::node& n) {
  switch (n.type()) {
    case ::toml::node_type::table:
      return Node{convert_table(*n.as_table())};
    case ::toml::node_type::array: {
      Array a;
      a.items.reserve(n.as_array()->size());
      for (const auto& item : *n.as_array()) a.items.push_back(convert(item));
      return Node{std::move(a)};
    }
    case ::toml::node_type::string:
      return Node{std::string(n.as_string()->get())};
    case ::toml::node_type::integer:
      return Node{std::int64_t{n.as_integer()->get()}};
    case ::toml::node_type::floating_point:
      return Node{n.as_floating_point()->get()};
    case ::toml::node_type::boolean:
      return Node{n.as_boolean()->get()};
    case ::toml::node_type::date:
      // Dates and times are stored as formatted text, not as separate numbers.
      return Node{DateTime{date_text(n.as_date()->get())}};
    case ::toml::node_type::time:
      return Node{DateTime{time_text(n.as_time()->get())}};
    case ::toml::node_type::date_time:
      return Node{DateTime{date_time_text(n.as_date_time()->get())}};
    // Reached for the toml++ kind that holds no value; it becomes an empty string.
    default:
      return Node{std::string()};
  }
}

}  // namespace

std::expected<Table, ParseError> parse(std::string_view text) {
  // Runs before toml++ sees the text, so an overdeep key is refused without being parsed. The
  // error carries an empty range at the start of the offending line.
  if (const std::size_t line = overdeep_line_start(text); line != std::string_view::npos) {
    const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(line, UINT32_MAX));
    return std::unexpected(ParseError{
        "keys nest too deeply (more than " + std::to_string(kMaxDotsPerLine) + " dots on one line)",
        at, at, true});
  }
  ::toml::parse_result parsed = ::toml::parse(text);
  // Testing the result this way relies on toml++ being built without exceptions; with them, a
  // parse returns a plain table and throws on errors.
  if (!parsed) {
    const auto& e = parsed.error();
    ParseError out{std::string(e.description()), 0, 0, false};
    if (e.source().begin.line != 0) {
      out.start = offset_of(text, e.source().begin);
      // The end is raised to the start if it falls before it, so the range is never reversed.
      out.end = std::max(out.start, offset_of(text, e.source().end));
      out.has_range = true;
    }
    return std::unexpected(std::move(out));
  }
  return convert_table(parsed.table());
}

}  // namespace morvane::syntax::toml
