/*
 * Turns the stored visits, reviews and snapshots from JSON text into records and writes them back
 * as compact JSON. The read functions first check the whole text as UTF-8, then pull values from a
 * Reader, whose position only moves forward and whose failure flag, once set, makes peek and
 * consume refuse everything that follows. Small helpers read one member, record or map each and
 * pass a failure up as false. A malformed value, a missing required member or text after the
 * record discards the whole result, so a caller gets no half-read list. The writers emit the
 * object form, with the member names the readers look for.
 */
#include "history_json.hpp"

#include <array>
#include <limits>
#include <vector>

#include "quarnel/util/utf8.hpp"

namespace quarnel::history::json {

namespace {

// Exactly the four white space bytes of JSON; isspace would also take a vertical tab and a form
// feed.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, so a caller has to test the sign before using the value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// White space is skipped for good, so position() afterwards points at the byte returned;
// block_list relies on that. A 0 can mean the end, an earlier failure or a NUL byte in the text,
// and no JSON value starts with any of these.
char Reader::peek() {
  if (!ok_) return 0;
  skip_ws();
  return pos_ < text_.size() ? text_[pos_] : 0;
}

// A mismatch is not a failure: the reader stays usable, so callers can probe for optional tokens,
// such as a comma before a closing bracket. Only leading white space is gone then.
bool Reader::consume(char c) {
  if (peek() != c || !ok_) return false;
  ++pos_;
  return true;
}

// After a failure this is false even when no text is left, so a failed read cannot pass for a
// complete one.
bool Reader::at_end() {
  if (!ok_) return false;
  skip_ws();
  return pos_ == text_.size();
}

// Compares at the current position without skipping white space, so callers peek first. The byte
// after the word is not looked at: "nullx" passes here, and the x is refused by whatever token the
// caller expects next.
bool Reader::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return fail();
  pos_ += word.size();
  return true;
}

// False without a failure means that the value is something other than null and can still be read
// as another type. A broken word such as "nul" also sets the failure, so a later attempt to read a
// string fails too.
bool Reader::null() {
  if (peek() != 'n') return false;
  return literal("null");
}

// Replaces `out` with the decoded text; after a failure it may hold the part decoded so far. White
// space is skipped only before the opening quote. Inside, bytes are taken by position, because
// peek() would drop spaces that belong to the string.
bool Reader::string(std::string& out) {
  out.clear();
  if (!consume('"')) return fail();
  for (;;) {
    if (pos_ >= text_.size()) return fail();
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    // Control bytes must come escaped. The cast matters where char is signed: bytes from 0x80 up
    // would be negative there and be refused as control bytes.
    if (static_cast<unsigned char>(c) < 0x20) return fail();
    if (c != '\\') {
      // A run of plain bytes at once; the whole text was checked as UTF-8 beforehand.
      std::size_t end = pos_;
      // The byte at pos_ has already passed these three tests, so a run holds at least one byte
      // and the outer loop advances.
      while (end < text_.size() && text_[end] != '"' && text_[end] != '\\' &&
             static_cast<unsigned char>(text_[end]) >= 0x20)
        ++end;
      out.append(text_.substr(pos_, end - pos_));
      pos_ = end;
      continue;
    }
    if (pos_ + 1 >= text_.size()) return fail();
    const char e = text_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        // Moves past the four digits only when all of them are valid.
        auto hex4 = [&](char32_t& v) {
          if (pos_ + 4 > text_.size()) return false;
          v = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = hex_value(text_[pos_ + static_cast<std::size_t>(i)]);
            if (h < 0) return false;
            v = v * 16 + static_cast<char32_t>(h);
          }
          pos_ += 4;
          return true;
        };
        char32_t v = 0;
        if (!hex4(v)) return fail();
        if (v >= 0xDC00 && v <= 0xDFFF) return fail();  // a low surrogate alone
        if (v >= 0xD800 && v <= 0xDBFF) {
          char32_t low = 0;
          if (text_.substr(pos_, 2) != "\\u") return fail();
          pos_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail();
          v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
        }
        util::utf8::append(out, v);
        break;
      }
      default:
        return fail();
    }
  }
}

// Checks a number's grammar and steps over it.
bool Reader::number() {
  // Works on a copy of the position, so pos_ moves only when the whole number is well formed.
  std::size_t p = pos_;
  if (p < text_.size() && text_[p] == '-') ++p;
  if (p >= text_.size() || !is_digit(text_[p])) return fail();
  // A leading zero stands alone. Of "012" only the 0 is stepped over, and the caller then meets
  // the 1 where it expects a comma or a closing bracket.
  if (text_[p] == '0')
    ++p;
  else
    while (p < text_.size() && is_digit(text_[p])) ++p;
  if (p < text_.size() && text_[p] == '.') {
    ++p;
    if (p >= text_.size() || !is_digit(text_[p])) return fail();
    while (p < text_.size() && is_digit(text_[p])) ++p;
  }
  if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
    ++p;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    if (p >= text_.size() || !is_digit(text_[p])) return fail();
    while (p < text_.size() && is_digit(text_[p])) ++p;
  }
  pos_ = p;
  return true;
}

// Writes `out` only on success.
bool Reader::u64(std::uint64_t& out) {
  const char c = peek();
  if (!is_digit(c)) return fail();  // negative numbers and every other type
  const std::size_t start = pos_;
  // The whole token is taken first, so 1.5 or 1e3 is refused as one number instead of being read
  // as 1 with something left over.
  if (!number()) return false;
  const std::string_view digits = text_.substr(start, pos_ - start);
  std::uint64_t v = 0;
  for (char d : digits) {
    if (!is_digit(d)) return fail();  // a fraction or an exponent: not an integer
    const auto n = static_cast<std::uint64_t>(d - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With v =
    // 1844674407370955161 the digit 5 still fits and gives the 64-bit maximum, while for 6 the
    // bound drops to 1844674407370955160 and the number is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - n) / 10) return fail();
    v = v * 10 + n;
  }
  out = v;
  return true;
}

// Steps over one value of any type, checking its grammar but not whether names repeat inside it.
// For {"a":[1,2]} the stack holds true, then true and false; the ] drops the array, the } drops
// the object, and the empty stack ends the walk.
bool Reader::skip_value() {
  // One entry per open container: true for an object.
  std::vector<bool> open;
  std::string scratch;
  for (;;) {
    // A value is expected here.
    const char c = peek();
    if (!ok_) return false;
    if (c == '{' || c == '[') {
      ++pos_;
      const char close = c == '{' ? '}' : ']';
      // An empty container is never pushed: it is a finished value and goes straight to the loop
      // below. For an object the first name and colon are read here, so the outer loop always
      // starts at a value.
      if (!consume(close)) {
        open.push_back(c == '{');
        if (c == '{' && (!string(scratch) || !consume(':'))) return fail();
        continue;
      }
    } else if (c == '"') {
      if (!string(scratch)) return false;
    } else if (c == 't') {
      if (!literal("true")) return false;
    } else if (c == 'f') {
      if (!literal("false")) return false;
    } else if (c == 'n') {
      if (!literal("null")) return false;
    } else if (c == '-' || is_digit(c)) {
      if (!number()) return false;
    } else {
      return fail();
    }
    // After a value: close containers or go on to the next member or element.
    for (;;) {
      if (open.empty()) return true;
      if (consume(',')) {
        // A comma demands another member or element. In an object a trailing comma fails here for
        // want of a name; in an array it fails when the outer loop finds ] instead of a value.
        if (open.back() && (!string(scratch) || !consume(':'))) return fail();
        break;
      }
      if (consume(open.back() ? '}' : ']')) {
        open.pop_back();
        continue;
      }
      return fail();
    }
  }
}

namespace {

// The members of an object one by one: `field` is called with each name and reads its value.
template <class Field>
bool members(Reader& r, Field&& field) {
  if (!r.consume('{')) return r.fail();
  if (r.consume('}')) return true;
  std::string name;
  for (;;) {
    // The same string is reused for each member, so a callback that keeps the name has to copy it.
    if (!r.string(name) || !r.consume(':')) return r.fail();
    // A callback may refuse for reasons of its own, such as a repeated name; that becomes a reader
    // failure like any syntax error.
    if (!field(name)) return r.fail();
    if (r.consume(',')) continue;
    if (r.consume('}')) return true;
    return r.fail();
  }
}

// Marks a field as seen; false when it was named before.
bool first_time(bool& seen) {
  if (seen) return false;
  seen = true;
  return true;
}

// A number that fits 64 bits but not 32 also fails the reader, and `out` is left alone.
bool u32(Reader& r, std::uint32_t& out) {
  std::uint64_t v = 0;
  if (!r.u64(v) || v > std::numeric_limits<std::uint32_t>::max()) return r.fail();
  out = static_cast<std::uint32_t>(v);
  return true;
}

// A visit or a review record: commit, time, and an order that defaults to 0.
struct Timed {
  std::string commit;
  std::uint64_t at = 0;
  std::uint64_t order = 0;
};

// Reads ["abc",5], ["abc",5,2] or the object form with the time under `at_name`. The array may end
// after the time, but a fourth element is refused, whereas unknown object members are skipped.
bool timed(Reader& r, std::string_view at_name, Timed& out) {
  // The caller passes one Timed for all keys, so without this a record that leaves out its order
  // would inherit the one before it.
  out = {};
  if (r.peek() == '[') {
    r.consume('[');
    if (!r.string(out.commit) || !r.consume(',') || !r.u64(out.at)) return r.fail();
    if (r.consume(',') && !r.u64(out.order)) return r.fail();
    return r.consume(']') || r.fail();
  }
  std::array<bool, 3> seen{};
  const bool ok = members(r, [&](const std::string& name) {
    if (name == "commit") return first_time(seen[0]) && r.string(out.commit);
    if (name == at_name) return first_time(seen[1]) && r.u64(out.at);
    if (name == "order") return first_time(seen[2]) && r.u64(out.order);
    return r.skip_value();
  });
  return ok && seen[0] && seen[1];
}

// The key → record map; a key named again replaces its earlier value.
template <class Record>
bool timed_map(Reader& r, std::string_view at_name, std::map<std::string, Record>& out) {
  Timed t;
  return members(r, [&](const std::string& key) {
    if (!timed(r, at_name, t)) return false;
    out.insert_or_assign(key, Record{std::move(t.commit), t.at, t.order});
    return true;
  });
}

// Shared by visits and reviews, which differ in their member names, their record type and the map
// that the member pointer selects. The array form holds exactly the version and the map, as in
// [1,{"k":["abc",5]}]; the object form needs both members, in either order.
template <class List, class Record>
std::optional<List> read_list(std::string_view text, std::string_view list_name,
                              std::string_view at_name, std::map<std::string, Record> List::*map) {
  if (!util::utf8::is_valid(text)) return std::nullopt;
  Reader r(text);
  List list;
  bool ok = false;
  if (r.peek() == '[') {
    r.consume('[');
    ok = u32(r, list.version) && r.consume(',') && timed_map(r, at_name, list.*map) &&
         r.consume(']');
  } else {
    std::array<bool, 2> seen{};
    ok = members(r,
                 [&](const std::string& name) {
                   if (name == "version") return first_time(seen[0]) && u32(r, list.version);
                   if (name == list_name)
                     return first_time(seen[1]) && timed_map(r, at_name, list.*map);
                   return r.skip_value();
                 }) &&
         seen[0] && seen[1];
  }
  if (!ok || !r.at_end()) return std::nullopt;
  return list;
}

}  // namespace

// The other members need only be well-formed JSON, so a record whose layout the other readers
// would refuse can still tell its version.
std::optional<std::uint32_t> read_version(std::string_view text) {
  if (!util::utf8::is_valid(text)) return std::nullopt;
  Reader r(text);
  std::uint32_t version = 0;
  bool ok = false;
  if (r.peek() == '[') {
    // The positional form of any list: the version comes first, the rest is not looked at.
    r.consume('[');
    ok = u32(r, version);
    while (ok && r.consume(',')) ok = r.skip_value();
    ok = ok && r.consume(']');
  } else {
    bool seen = false;
    ok = members(r,
                 [&](const std::string& name) {
                   if (name == "version") return first_time(seen) && u32(r, version);
                   return r.skip_value();
                 }) &&
         seen;
  }
  if (!ok || !r.at_end()) return std::nullopt;
  return version;
}

std::optional<Visits> read_visits(std::string_view text) {
  return read_list<Visits, FolderVisit>(text, "visits", "visited_at", &Visits::visits);
}

std::optional<Reviews> read_reviews(std::string_view text) {
  return read_list<Reviews, ReviewedHead>(text, "reviews", "reviewed_at", &Reviews::reviews);
}

namespace {

// The block list is handed, as the text it came in, to the block list's own reader.
bool block_list(Reader& r, std::vector<render::Block>& out) {
  if (r.peek() != '[') return r.fail();
  // Taken after peek(), which has skipped the white space, so the slice begins at the bracket;
  // skip_value() then finds where it ends.
  const std::size_t start = r.position();
  if (!r.skip_value()) return false;
  auto list = render::from_json(r.text().substr(start, r.position() - start));
  if (!list) return r.fail();
  out = std::move(*list);
  return true;
}

// Takes null or a string; null clears `out`, and on a failure it keeps its old value.
bool optional_string(Reader& r, std::optional<std::string>& out) {
  if (r.null()) {
    out.reset();
    return r.ok();
  }
  std::string s;
  if (!r.string(s)) return false;
  out = std::move(s);
  return true;
}

}  // namespace

// The positional order is version, key, time viewed, blocks, text and then, if present, the
// commit. In both forms a commit that is missing and one that is null give the same result, none.
std::optional<Snapshot> read_snapshot(std::string_view text) {
  if (!util::utf8::is_valid(text)) return std::nullopt;
  Reader r(text);
  Snapshot s;
  s.version = 0;
  bool ok = false;
  if (r.peek() == '[') {
    r.consume('[');
    ok = u32(r, s.version) && r.consume(',') && r.string(s.key) && r.consume(',') &&
         r.u64(s.viewed_at) && r.consume(',') && block_list(r, s.blocks) && r.consume(',') &&
         r.string(s.text);
    if (ok && r.consume(',')) ok = optional_string(r, s.commit);
    ok = ok && r.consume(']');
  } else {
    std::array<bool, 6> seen{};
    ok = members(r,
                 [&](const std::string& name) {
                   if (name == "version") return first_time(seen[0]) && u32(r, s.version);
                   if (name == "key") return first_time(seen[1]) && r.string(s.key);
                   if (name == "viewed_at") return first_time(seen[2]) && r.u64(s.viewed_at);
                   if (name == "blocks") return first_time(seen[3]) && block_list(r, s.blocks);
                   if (name == "text") return first_time(seen[4]) && r.string(s.text);
                   if (name == "commit") return first_time(seen[5]) && optional_string(r, s.commit);
                   return r.skip_value();
                 }) &&
         seen[0] && seen[1] && seen[2] && seen[3] && seen[4];
  }
  if (!ok || !r.at_end()) return std::nullopt;
  return s;
}

// Validity is checked before anything is appended, so `out` is unchanged when this returns false.
bool append_string(std::string& out, std::string_view s) {
  if (!util::utf8::is_valid(s)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Plain bytes are left for a later bulk copy, and those from 0x80 up stay unescaped. For "a",
    // newline, "b", the newline at i = 1 flushes the "a" and sets run to 2, and the append after
    // the loop adds the "b".
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.substr(run));
  out += '"';
  return true;
}

namespace {

std::unexpected<HistoryError> not_utf8() {
  return std::unexpected(HistoryError::format("a text to store is not valid UTF-8"));
}

// `list_name` and `at_name` go in unescaped and must be plain names that the matching reader
// expects. Records follow the order of the map, and an empty map gives {"version":1,"visits":{}}
// for version 1.
template <class Map, class Record>
std::expected<std::string, HistoryError> write_list(std::uint32_t version,
                                                    std::string_view list_name,
                                                    std::string_view at_name, const Map& map,
                                                    std::uint64_t Record::*at) {
  std::string out = "{\"version\":" + std::to_string(version) + ",\"";
  out += list_name;
  out += "\":{";
  bool first = true;
  for (const auto& [key, rec] : map) {
    if (!first) out += ',';
    first = false;
    if (!append_string(out, key)) return not_utf8();
    out += ":{\"commit\":";
    if (!append_string(out, rec.commit)) return not_utf8();
    out += ",\"";
    out += at_name;
    out += "\":";
    out += std::to_string(rec.*at);
    out += ",\"order\":" + std::to_string(rec.order) + "}";
  }
  out += "}}";
  return out;
}

}  // namespace

std::expected<std::string, HistoryError> write(const Visits& v) {
  return write_list(v.version, "visits", "visited_at", v.visits, &FolderVisit::visited_at);
}

std::expected<std::string, HistoryError> write(const Reviews& r) {
  return write_list(r.version, "reviews", "reviewed_at", r.reviews, &ReviewedHead::reviewed_at);
}

std::expected<std::string, HistoryError> write(const Snapshot& s) {
  std::string out;
  // Only an estimate to save reallocations; escapes can make the text longer, and the string then
  // grows as usual.
  out.reserve(s.text.size() + s.blocks.size() * 56 + 128);
  out += "{\"version\":" + std::to_string(s.version) + ",\"key\":";
  if (!append_string(out, s.key)) return not_utf8();
  out += ",\"viewed_at\":" + std::to_string(s.viewed_at) + ",\"blocks\":[";
  bool first = true;
  for (const auto& b : s.blocks) {
    if (!first) out += ',';
    first = false;
    out += "{\"hash\":";
    if (!append_string(out, b.hash)) return not_utf8();
    out += ",\"start_line\":" + std::to_string(b.start_line) +
           ",\"end_line\":" + std::to_string(b.end_line) + "}";
  }
  out += "],\"text\":";
  if (!append_string(out, s.text)) return not_utf8();
  // Without a commit the member is left out, which read_snapshot accepts as none.
  if (s.commit) {
    out += ",\"commit\":";
    if (!append_string(out, *s.commit)) return not_utf8();
  }
  out += '}';
  return out;
}

}  // namespace quarnel::history::json
