/*
 * Reads YAML from libyaml's event stream and writes values back in block style. The parser works
 * with an explicit stack instead of recursion: a start event opens a collection, a finished value
 * goes into the collection on top, and an end event turns that collection into a value for the one
 * below. Plain scalars are resolved by a chain of text tests, and the writer uses the same tests
 * to decide when a string needs quotes. Depth and node limits bound what a small input can build.
 */
#include "morvane/library/loading/yaml.hpp"

#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/data_form.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/utils/utf8.hpp"
#include "pending.hpp"

namespace morvane::library {

namespace {

using K = Value::Kind;

// Limits the collections open at once: with 128 on the stack, the next start event is an error.
constexpr std::size_t kMaxDepth = 128;
// Aliases share the anchored value, but every later walk over the result visits each
// copy: a few lines of anchors can stand for billions of nodes.
constexpr std::size_t kMaxNodes = 1'000'000;

__extension__ typedef unsigned __int128 U128;

// The long form of the !! shorthand: libyaml reports !!int as this prefix followed by int.
constexpr std::string_view kCore = "tag:yaml.org,2002:";

// The byte offset of the reader's place, which counts characters.
std::size_t byte_of(std::string_view data, std::size_t chars) {
  std::size_t at = 0;
  // One step passes a lead byte and its continuation bytes. In "é: x" index 1 becomes byte 2,
  // because é takes two bytes. An index past the end stops at the size of the data.
  for (std::size_t n = 0; n < chars && at < data.size(); ++n) {
    ++at;
    while (at < data.size() && (static_cast<unsigned char>(data[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// Clamps instead of wrapping, so a position beyond 32 bits points at the far end and not at an
// unrelated early place.
std::uint32_t sat(std::size_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

LoadError yaml_error(std::string_view data, const yaml_mark_t* mark, std::string_view detail) {
  LoadError e{std::nullopt, SharedString("failed to parse YAML (" + std::string(detail) + ")")};
  // Without a mark the error carries the default position; run uses this when the stream ends with
  // no document.
  if (mark == nullptr) {
    e.position = ReportTextPos{};
    return e;
  }
  const auto at = sat(byte_of(data, mark->index));
  e.position = ReportTextPos{ReportTextPos::RangeAndLineCol{
      ByteSpan{at, at}, LineCol{sat(mark->line), sat(mark->column)}}};
  return e;
}

bool all_of(std::string_view s, std::string_view set) {
  // Empty text fails, so a lone sign or a bare prefix cannot count as a number without digits.
  return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
}

// An integer with an optional sign, decimal or with 0x, 0o or 0b; past 64 bits the
// nearest float. None when the text is no integer (a leading zero makes decimal text
// a string).
std::optional<Value> parse_int(std::string_view s) {
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  std::string_view digits = body;
  // The size test demands a digit after the prefix. A bare "0x" goes to the decimal branch and
  // fails there on the x.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
    base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
    digits = body.substr(2);
    const std::string_view set = base == 16  ? "0123456789abcdefABCDEF"
                                 : base == 8 ? "01234567"
                                             : "01";
    if (!all_of(digits, set)) return std::nullopt;
  } else {
    if (!all_of(digits, "0123456789")) return std::nullopt;
    // "0" passes, while "007" is refused here and, having neither point nor exponent, by
    // parse_float too, so it stays a string.
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  }
  U128 v = 0;
  bool wide = false;
  for (const char c : digits) {
    // The digit set was checked above, so what is not a decimal digit is a hex letter. Setting bit
    // 0x20 makes it lower case: F becomes f, then 15.
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    const U128 next = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Unsigned arithmetic wraps silently. Dividing back gives v again only if the step fitted in
    // 128 bits.
    if (next / static_cast<unsigned>(base) != v) {
      wide = true;
      break;
    }
    v = next;
  }
  if (wide) {
    // strtod can take over for decimal text past 128 bits. Text with a prefix gives up here and
    // ends as a string.
    if (base != 10) return std::nullopt;
    return Value(std::strtod(std::string(s).c_str(), nullptr));
  }
  const auto limit = static_cast<U128>(std::numeric_limits<std::int64_t>::max());
  if (!negative && v <= limit) return Value(static_cast<std::int64_t>(v));
  // The magnitude 9223372036854775808 fits no positive int64, so negating it after a cast would
  // not work. The lowest value gets a branch of its own.
  if (negative && v == limit + 1) return Value(std::numeric_limits<std::int64_t>::min());
  if (negative && v <= limit) return Value(-static_cast<std::int64_t>(v));
  // Between 64 and 128 bits the magnitude is still exact in v, so the double is rounded once,
  // here.
  const double f = static_cast<double>(v);
  return Value(negative ? -f : f);
}

std::optional<Value> parse_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF")
    return Value(negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity());
  // Compared with the sign still attached, so "-.nan" is no number and stays a string, unlike
  // "-.inf".
  if (s == ".nan" || s == ".NaN" || s == ".NAN")
    return Value(std::numeric_limits<double>::quiet_NaN());
  // digits, at most one point, then an optional exponent; some digit before the exponent
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  bool point = false;
  // A second point ends the loop, and the length check further down then rejects the text: "1.2.3"
  // is a string.
  while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || (body[i] == '.' && !point))) {
    if (body[i] == '.')
      point = true;
    else
      ++mantissa_digits;
    ++i;
  }
  if (mantissa_digits == 0) return std::nullopt;
  bool exponent = false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    const std::size_t start = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    // An exponent sign needs digits after it, so "1e" and "1e+" are refused.
    if (i == start) return std::nullopt;
    exponent = true;
  }
  // Digits alone are left to parse_int. "1." and "1e3" are floats, "5" is not, and leftover
  // characters make the text a string.
  if (i != body.size() || (!point && !exponent)) return std::nullopt;
  return Value(std::strtod(std::string(s).c_str(), nullptr));
}

bool is_null(std::string_view s) {
  // Empty text counts as null, which is how a key with nothing after its colon gets its value.
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> parse_bool(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

Value plain_scalar(std::string_view s) {
  // The first test that matches decides, and text that none of them takes is a string. Quoted
  // scalars never come here, so "true" in quotes stays text.
  if (is_null(s)) return Value();
  if (auto b = parse_bool(s)) return Value(*b);
  if (auto i = parse_int(s)) return std::move(*i);
  if (auto f = parse_float(s)) return std::move(*f);
  return str_value(s);
}

// Builds one value from one document. Whether the map on top of the stack holds a key decides the
// role of the next scalar: without one the scalar becomes the key, with one it is the value. The
// pending items of all open collections share one store, and each stack entry remembers where its
// own begin. The object keeps a view of the input, which must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view data) : data_(data) {
    yaml_parser_initialize(&parser_);
    // libyaml refuses a null pointer, which empty data may have.
    static constexpr unsigned char kEmpty[1] = {0};
    const auto* bytes = data.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(data.data());
    yaml_parser_set_input_string(&parser_, bytes, data.size());
  }
  ~Parser() { yaml_parser_delete(&parser_); }
  // The parser struct owns memory that the destructor releases, so a copy would release it twice.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  std::expected<Value, LoadError> run() {
    bool in_document = false;
    bool done = false;
    for (;;) {
      yaml_event_t ev;
      // A failed call leaves no event to release, so the guard is set up only after success. From
      // there it deletes the event on a break and on a return alike.
      if (!yaml_parser_parse(&parser_, &ev)) return std::unexpected(reader_error());
      Event guard{&ev};
      switch (ev.type) {
        case YAML_STREAM_START_EVENT:
          break;
        case YAML_STREAM_END_EVENT:
          // No document was completed, as with empty input or a file holding only comments. A
          // document that is merely empty still sends an empty scalar and gives none.
          if (!done)
            return std::unexpected(yaml_error(data_, nullptr, "EOF while parsing a value"));
          return std::move(*result_);
        case YAML_DOCUMENT_START_EVENT:
          // Refused at the start of the second document, so the error points there and not at the
          // end of the file.
          if (done) {
            return std::unexpected(yaml_error(
                data_, &ev.start_mark,
                "deserializing from YAML containing more than one document is not supported"));
          }
          in_document = true;
          break;
        case YAML_DOCUMENT_END_EVENT:
          in_document = false;
          done = true;
          break;
        default:
          if (!in_document) break;
          if (auto r = node(ev); !r) return std::unexpected(std::move(r.error()));
      }
    }
  }

 private:
  // The event owns the text its pointers lead to, so node has to copy whatever must last beyond
  // one loop round.
  struct Event {
    yaml_event_t* ev;
    ~Event() { yaml_event_delete(ev); }
  };
  // A collection whose end event has not come yet. The anchor is kept here because end events do
  // not carry it.
  struct Open {
    bool map = false;
    std::pair<std::size_t, std::size_t> first;  // where its items start in the pending lists
    std::optional<std::string> key;             // a map's key, waiting for its value
    std::string anchor;
    std::size_t nodes_before = 0;
  };
  // What an alias needs to repeat its anchor: the value, its node count for the limit, and the
  // text if it may act as a key.
  struct Anchored {
    Value value;
    std::size_t nodes = 1;
    std::optional<std::string> text;  // a scalar's text, for use as a key
  };

  LoadError reader_error() const {
    const char* problem = parser_.problem ? parser_.problem : "unknown error";
    if (parser_.error == YAML_READER_ERROR) {
      // Decoding errors know their byte, not their mark.
      const std::size_t at = std::min(parser_.problem_offset, data_.size());
      LoadError e{std::nullopt,
                  SharedString("failed to parse YAML (" + std::string(problem) + ")")};
      e.position = ReportTextPos{ReportTextPos::RangeAndLineCol{
          ByteSpan{sat(at), sat(at)}, LineCol::try_from_byte_pos(at, data_)}};
      return e;
    }
    return yaml_error(data_, &parser_.problem_mark, problem);
  }

  std::expected<void, LoadError> fail(const yaml_event_t& ev, std::string_view detail) const {
    return std::unexpected(yaml_error(data_, &ev.start_mark, detail));
  }

  static std::string_view text_of(const yaml_char_t* p) {
    // libyaml gives null for an absent tag or anchor; both become empty views, which the callers
    // treat as not given.
    return p ? std::string_view(reinterpret_cast<const char*>(p)) : std::string_view();
  }

  // A local tag ("!point") names a type the value model does not have.
  static bool local_tag(std::string_view tag) { return tag.size() > 1 && tag[0] == '!'; }

  std::expected<void, LoadError> node(const yaml_event_t& ev) {
    switch (ev.type) {
      case YAML_SCALAR_EVENT: {
        const auto& s = ev.data.scalar;
        const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
        const std::string_view tag = text_of(s.tag);
        // In key position the raw text is the key, so 1: and true: give the keys "1" and "true".
        // The tag is not looked at here.
        if (!stack_.empty() && stack_.back().map && !stack_.back().key) {
          stack_.back().key = std::string(text);
          return remember(text_of(s.anchor), Value(), 0, text);
        }
        if (local_tag(tag)) return fail(ev, "invalid type: enum, expected a Morvane value");
        Value v;
        // A core tag outranks the quoting style: !!int "5" is the number 5, and !!str 5 is a
        // string.
        if (tag.starts_with(kCore)) {
          const std::string_view name = tag.substr(kCore.size());
          auto typed = core_scalar(name, text);
          if (!typed) return fail(ev, typed.error());
          v = std::move(*typed);
        } else if (s.style == YAML_PLAIN_SCALAR_STYLE) {
          v = plain_scalar(text);
        } else {
          v = str_value(text);
        }
        // Must come before put, which moves the value away.
        if (auto r = remember(text_of(s.anchor), v, 1, text); !r) return r;
        return put(ev, std::move(v), 1, 1);
      }
      case YAML_ALIAS_EVENT: {
        const auto it = anchors_.find(std::string(text_of(ev.data.alias.anchor)));
        // An anchor is recorded only once its collection has ended. In &a [*a] the alias finds
        // nothing unless an earlier a exists, so no value can contain itself.
        if (it == anchors_.end()) return fail(ev, "unknown anchor");
        if (!stack_.empty() && stack_.back().map && !stack_.back().key) {
          // Only scalars record their text, so an alias to a collection cannot serve as a key.
          if (!it->second.text) return fail(ev, "invalid type: map, expected a string key");
          stack_.back().key = *it->second.text;
          return {};
        }
        // The whole count is passed as fresh, because the copy adds its nodes to later walks
        // although nothing new is parsed.
        return put(ev, it->second.value, it->second.nodes, it->second.nodes);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool map = ev.type == YAML_MAPPING_START_EVENT;
        if (!stack_.empty() && stack_.back().map && !stack_.back().key)
          return fail(ev, map ? "invalid type: map, expected a string key"
                              : "invalid type: sequence, expected a string key");
        const std::string_view tag =
            text_of(map ? ev.data.mapping_start.tag : ev.data.sequence_start.tag);
        if (local_tag(tag)) return fail(ev, "invalid type: enum, expected a Morvane value");
        // Checked before the push, so the stack never exceeds kMaxDepth.
        if (stack_.size() == kMaxDepth) return fail(ev, "recursion limit exceeded");
        Open o;
        o.map = map;
        o.anchor = std::string(
            text_of(map ? ev.data.mapping_start.anchor : ev.data.sequence_start.anchor));
        o.nodes_before = nodes_;
        // Items added from here on belong to this collection until close takes them back out.
        o.first = items_.mark();
        stack_.push_back(std::move(o));
        return {};
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // libyaml pairs start and end events, so the stack has an entry here.
        Open o = std::move(stack_.back());
        stack_.pop_back();
        Value v = items_.close(o.first, o.map);
        // For [1, 2] opened at a count of 0, nodes_ is now 2, so inner is 2. The counter returns
        // to 0 and put adds 3: the two items and the list itself. Without the reset the items
        // would count twice.
        const std::size_t inner = nodes_ - o.nodes_before;
        nodes_ = o.nodes_before;
        if (auto r = remember(o.anchor, v, inner + 1, std::nullopt); !r) return r;
        return put(ev, std::move(v), inner + 1, 1);
      }
      default:
        return {};
    }
  }

  std::expected<Value, std::string> core_scalar(std::string_view name, std::string_view text) {
    const auto invalid = [&](std::string_view what) {
      return std::unexpected("invalid value: string \"" + std::string(text) + "\", expected " +
                             std::string(what));
    };
    if (name == "null") {
      if (is_null(text)) return Value();
      return invalid("null");
    }
    if (name == "bool") {
      if (auto b = parse_bool(text)) return Value(*b);
      return invalid("a boolean");
    }
    if (name == "int") {
      if (auto i = parse_int(text)) return std::move(*i);
      return invalid("an integer");
    }
    if (name == "float") {
      if (auto f = parse_float(text)) return std::move(*f);
      // parse_float refuses digits alone, so !!float 3 arrives here and becomes 3.0. An integer
      // too large for 64 bits is already a float and is returned as it is.
      if (auto i = parse_int(text)) {
        if (const auto* n = i->get_if<std::int64_t>()) return Value(static_cast<double>(*n));
        return std::move(*i);
      }
      return invalid("a float");
    }
    // Other core names, !!str among them, give the text unchanged.
    return str_value(text);
  }

  std::expected<void, LoadError> remember(std::string_view anchor, const Value& v,
                                          std::size_t nodes, std::optional<std::string_view> text) {
    if (anchor.empty()) return {};
    // A repeated anchor name replaces the earlier one, so an alias refers to the latest anchor
    // completed before it.
    anchors_.insert_or_assign(
        std::string(anchor),
        Anchored{v, nodes, text ? std::optional<std::string>(*text) : std::nullopt});
    return {};
  }

  // `nodes` in the value, `fresh` of them not counted before (a collection's items were
  // counted as they came; an alias brings its anchor's again).
  std::expected<void, LoadError> put(const yaml_event_t& ev, Value v, std::size_t nodes,
                                     std::size_t fresh) {
    nodes_ += nodes;
    total_ += fresh;
    // total_ never goes down. For a: &x [1, 2] and b: *x it counts 3, then 3 more for the alias,
    // then 1 for the map: 7. Lists of aliases to lists of aliases multiply this way and hit the
    // limit early.
    if (total_ > kMaxNodes) return fail(ev, "alias expansion limit exceeded");
    if (stack_.empty()) {
      result_ = std::move(v);
      return {};
    }
    Open& top = stack_.back();
    if (top.map) {
      items_.add(items_.key(*top.key), std::move(v));
      // Clearing the key puts the map back to waiting, so the next scalar is read as a key.
      top.key.reset();
    } else {
      items_.add(std::move(v));
    }
    return {};
  }

  std::string_view data_;
  yaml_parser_t parser_;
  std::vector<Open> stack_;
  PendingItems items_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::optional<Value> result_;
  std::size_t nodes_ = 0;  // in the collections still open, and above
  std::size_t total_ = 0;  // every node made, each alias counting its anchor's nodes
};

// Characters YAML takes for line breaks, or refuses as text, outside ASCII.
bool needs_escape(char32_t c) {
  return (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE ||
         c == 0xFFFF;
}

// Text that reads back as this string when written plain.
bool plain_safe(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  // These are the tests plain_scalar applies, so the strings "12", "null" and "1.5" are quoted and
  // come back as strings.
  if (is_null(s) || parse_bool(s) || parse_int(s) || parse_float(s)) return false;
  // The other words YAML 1.1 readers take for booleans.
  for (const char* w : {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON",
                        "off", "Off", "OFF"})
    if (s == w) return false;
  // Characters with a meaning of their own at the start of a node. Later in the text most of them
  // are harmless, so only the first is tested.
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos)
    return false;
  // Broader than the number tests above: "12:30" and "1_000" are quoted as well, since YAML 1.1
  // readers may take them for numbers.
  if (s.front() >= '0' && s.front() <= '9') return false;
  // A colon before a space or at the end would make a mapping, and a # after a space starts a
  // comment. "a:b" and "a#b" can stay plain.
  if (s.find(": ") != s.npos || s.find(" #") != s.npos || s.back() == ':') return false;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Line breaks and tabs count as control characters here, so text written plain stays on one
    // line.
    if (u < 0x20 || u == 0x7F) return false;
  }
  for (std::size_t i = 0; i < s.size();) {
    const utils::Decoded d = utils::decode_utf8(s, i);
    if (!d.valid || needs_escape(d.scalar)) return false;
    i += d.length;
  }
  return true;
}

void scalar_text(std::string& out, std::string_view s) {
  if (plain_safe(s)) {
    out += s;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const utils::Decoded d = utils::decode_utf8(s, i);
    // Only multi-byte characters from needs_escape are handled as a whole. Others, such as é, go
    // through the byte path below and are copied one byte at a time.
    if (d.length > 1 && d.valid && needs_escape(d.scalar)) {
      if (d.scalar < 0x100) {
        out += "\\x";
        out += kHex[d.scalar >> 4];
        out += kHex[d.scalar & 15];
      } else {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(d.scalar >> shift) & 15];
      }
      i += d.length;
      continue;
    }
    const char ch = s[i++];
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Control characters without a short form above: byte 0x1B gives \x1B.
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Block style: a map's entries one a line under their key, indented two more; a
// sequence's items at the key's own indent; the first entry of a collection inside a
// sequence on the line of its dash.
class YamlWriter final : public DataWriter {
 public:
  // None has a YAML form, so no entry is dropped, and key can write at once instead of waiting for
  // the value.
  bool null() override { return scalar("null"); }
  bool boolean(bool b) override { return scalar(b ? "true" : "false"); }
  bool integer(std::int64_t i) override { return scalar(std::to_string(i)); }
  bool real(double f) override {
    std::string s;
    if (std::isnan(f)) {
      s = ".nan";
    } else if (std::isinf(f)) {
      s = f < 0 ? "-.inf" : ".inf";
    } else {
      append_data_float(s, f, false);
    }
    return scalar(s);
  }
  bool text(std::string_view s) override {
    std::string t;
    scalar_text(t, s);
    return scalar(t);
  }
  bool bytes(std::string_view b) override { return text(b); }
  bool begin_seq(std::size_t n) override { return open(n, false); }
  bool end_seq() override { return close(); }
  bool begin_map(std::size_t n) override { return open(n, true); }
  bool key(std::string_view k) override {
    Level& l = levels_.back();
    // Ends at the colon: what follows is a space for a scalar or an empty collection, and a line
    // break for one with entries.
    indent_for(l);
    scalar_text(out_, k);
    out_ += ':';
    return true;
  }
  bool end_map() override { return close(); }

  // Empties the writer, so it is called once, after the whole value is written.
  std::string take() { return std::move(out_); }

 private:
  enum class At : std::uint8_t { Root, Key, Dash };
  // Layout state of one open collection. indent is the column of its own entries, not of its
  // parent's.
  struct Level {
    bool map;
    bool empty;
    std::size_t indent;
    bool inline_first;  // the first child goes on the line of the parent's dash
    bool first = true;
  };

  void indent_for(Level& l) {
    // The first child after a dash already stands in the right column, because "- " is as wide as
    // the two columns of extra indent.
    if (!(l.first && l.inline_first)) out_.append(l.indent, ' ');
    l.first = false;
  }
  // Tells the caller what stands before the value. In a sequence it also writes the indent and
  // dash, so it must run exactly once for a value.
  At before_value() {
    if (levels_.empty()) return At::Root;
    Level& l = levels_.back();
    if (l.map) return At::Key;
    indent_for(l);
    out_ += "- ";
    return At::Dash;
  }
  bool scalar(std::string_view s) {
    if (before_value() == At::Key) out_ += ' ';
    out_ += s;
    out_ += '\n';
    return true;
  }
  bool open(std::size_t n, bool map) {
    const std::size_t parent = levels_.empty() ? 0 : levels_.back().indent;
    const At at = before_value();
    // An empty collection has no block form and is written as {} or [] at once. A level is still
    // pushed, so that the closing call has one to pop.
    if (n == 0) {
      if (at == At::Key) out_ += ' ';
      out_ += map ? "{}\n" : "[]\n";
      levels_.push_back(Level{map, true, 0, false});
      return true;
    }
    std::size_t indent = 0;
    if (at == At::Key) {
      out_ += '\n';
      // For a map a holding [1, {b: 2, c: 3}], the list keeps indent 0 and gives "- 1" and "- b:
      // 2". The inner map has indent 2, so c lines up under b.
      indent = map ? parent + 2 : parent;
    } else if (at == At::Dash) {
      indent = parent + 2;
    }
    levels_.push_back(Level{map, false, indent, at == At::Dash});
    return true;
  }
  bool close() {
    levels_.pop_back();
    return true;
  }

  std::vector<Level> levels_;
  std::string out_;
};

SourceResult<Value> yaml_call(Engine& engine, Args& args) {
  auto source = expect_spanned<DataSource>(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, source->v, source->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto value = decode_yaml(loaded->data.view());
  if (!value) return std::unexpected(report_load_error(*loaded, value.error()));
  return std::move(*value);
}

SourceResult<Value> encode_call(Engine&, Args& args) {
  auto value = expect<Value>(args, "value");
  if (!value) return std::unexpected(std::move(value.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  // Takes any value, not only dictionaries, since a YAML document may be a single scalar or a
  // list.
  return Value(Str{SharedString(encode_yaml(*value))});
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo any_info() { return CastInfo::any(); }
CastInfo str_info() { return CastInfo::of(K::Str); }

const ParamInfo yaml_params[] = {
    ParamInfo{"source", "A path to a YAML file or raw YAML bytes.", &source_info, nullptr, true,
              false, false, true},
};
const ParamInfo encode_params[] = {
    ParamInfo{"value", "Value to be encoded.", &any_info, nullptr, true, false, false, true},
};

const NativeFuncData encode_rec{"encode",
                                "Encode YAML",
                                "Encode structured data into a YAML string.",
                                {},
                                std::span<const ParamInfo>(encode_params),
                                &str_info,
                                encode_call};

// Reached through the last field of yaml_rec, which makes encode a member of the loading function.
Scope yaml_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(encode_rec);
  return s;
}

const NativeFuncData yaml_rec{"yaml",
                              "YAML",
                              "Reads structured data from a YAML file.",
                              {},
                              std::span<const ParamInfo>(yaml_params),
                              &any_info,
                              yaml_call,
                              &yaml_scope};

}  // namespace

std::expected<Value, LoadError> decode_yaml(std::string_view data) {
  // The parser lives only for this call, so its view of data does not outlast the caller's buffer.
  Parser p(data);
  return p.run();
}

std::string encode_yaml(const Value& v) {
  YamlWriter w;
  // The methods of YamlWriter all return true, so the writer itself never stops the walk and the
  // result is not looked at.
  write_data(v, w);
  return w.take();
}

const NativeFuncData& yaml_function() { return yaml_rec; }

}  // namespace morvane::library
