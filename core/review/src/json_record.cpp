/*
 * Turns notes and tombstones into JSON text and back. Encoding appends the members by hand in a
 * fixed order and leaves some empty ones out. Decoding first limits the nesting and parses, then
 * walks the members, checks the type of the known ones and only at the end looks for missing
 * required ones; the first failure comes back as a ReviewError, with no partial record. Members
 * that a note, message or tombstone does not know are kept as compact JSON text in extra and
 * written again after the known ones, so they outlive a read and a write.
 */
#include "json_record.hpp"

#include <array>
#include <set>

#include "text.hpp"

namespace quarnel::review {
namespace detail {
namespace {

// Thrown inside the parser's callback only, caught in this file.
struct StopParse {
  std::string message;
};

// Names a value as the error messages show it, with its content for booleans, strings and numbers;
// a list or map gives only its kind, so a large one does not fill the message.
std::string type_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + util::text::quoted(v.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

ReviewError invalid_type(const Json& v, std::string_view expected) {
  return ReviewError::format_error("invalid type: " + type_of(v) + ", expected " +
                                   std::string(expected));
}

ReviewError missing(std::string_view key) {
  return ReviewError::format_error("missing field `" + std::string(key) + "`");
}

// Two forms read as a pair joined by "or", as for kind; a longer table becomes a comma list after
// "one of", as for status.
template <std::size_t N>
ReviewError unknown_variant(const std::string& value,
                            const std::array<std::string_view, N>& forms) {
  std::string out = "unknown variant `" + value + "`, expected ";
  if (N == 2)
    return ReviewError::format_error(out + "`" + std::string(forms[0]) + "` or `" +
                                     std::string(forms[1]) + "`");
  out += "one of ";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(forms[i]) + "`";
  }
  return ReviewError::format_error(std::move(out));
}

std::expected<std::string, ReviewError> as_text(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so 7 passes the
// first test and -1 gets the invalid value error. 7.0 is a float and is refused by type, as is an
// integer too large for 64 bits, which the parser turns into a float.
std::expected<std::uint64_t, ReviewError> as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
    return std::unexpected(
        ReviewError::format_error("invalid value: integer `" + v.dump() + "`, expected u64"));
  }
  return std::unexpected(invalid_type(v, "u64"));
}

std::expected<std::vector<std::string>, ReviewError> as_texts(const Json& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto s = as_text(item);
    if (!s) return std::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

// The position of the word in forms becomes the enum value, so each table must list its words in
// the order of the enum's values, counted from 0. The match is exact, letter case included.
template <class E, std::size_t N>
std::expected<E, ReviewError> as_enum(const Json& v, const std::array<std::string_view, N>& forms) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  const auto& s = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i)
    if (forms[i] == s) return static_cast<E>(i);
  return std::unexpected(unknown_variant(s, forms));
}

constexpr std::array<std::string_view, 2> kKinds{"text", "block"};
// "fix" is position 0 and "keep" position 6; a word inserted in the middle would shift the values
// of those after it.
constexpr std::array<std::string_view, 8> kActions{"fix",      "simplify",    "expand", "verify",
                                                   "question", "restructure", "keep",   "note"};
constexpr std::array<std::string_view, 3> kStatuses{"open", "addressed", "accepted"};
constexpr std::array<std::string_view, 2> kAuthors{"reader", "agent"};

// Returns from the enclosing function on error, and otherwise leaves the value in var. It expands
// to several statements that declare two names, so it needs a braced block and cannot be the body
// of a bare if.
#define REVIEW_TRY(var, expr)                                       \
  auto var##_r = (expr);                                            \
  if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
  auto var = std::move(*var##_r)

// The author and text are required; the time is optional and keeps the default of Message when
// absent.
std::expected<Message, ReviewError> decode_message(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct Message"));
  Message m;
  bool has_author = false, has_text = false;
  for (const auto& [key, value] : v.items()) {
    if (key == "author") {
      REVIEW_TRY(a, as_enum<Author>(value, kAuthors));
      m.author = a;
      has_author = true;
    } else if (key == "text") {
      REVIEW_TRY(t, as_text(value));
      m.text = std::move(t);
      has_text = true;
    } else if (key == "at") {
      REVIEW_TRY(at, as_u64(value));
      m.at = at;
    } else {
      m.extra.emplace(key, compact(value));
    }
  }
  // Checked after the loop, so a wrong type in a member is reported ahead of a missing one.
  if (!has_author) return std::unexpected(missing("author"));
  if (!has_text) return std::unexpected(missing("text"));
  return m;
}

// A null is valid and gives an empty optional, not an error. The line numbers are optional, and
// members other than these four are passed over rather than kept.
std::expected<std::optional<ReadAt>, ReviewError> decode_read_at(const Json& v) {
  if (v.is_null()) return std::optional<ReadAt>{};
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct ReadAt"));
  ReadAt r;
  bool has_ref = false, has_commit = false;
  for (const auto& [key, value] : v.items()) {
    if (key == "ref") {
      REVIEW_TRY(t, as_text(value));
      r.ref = std::move(t);
      has_ref = true;
    } else if (key == "commit") {
      REVIEW_TRY(t, as_text(value));
      r.commit = std::move(t);
      has_commit = true;
    } else if (key == "start_line") {
      REVIEW_TRY(n, as_u64(value));
      r.start_line = n;
    } else if (key == "end_line") {
      REVIEW_TRY(n, as_u64(value));
      r.end_line = n;
    }
  }
  if (!has_ref) return std::unexpected(missing("ref"));
  if (!has_commit) return std::unexpected(missing("commit"));
  return std::optional<ReadAt>{std::move(r)};
}

// Depth of the deepest array or object in a JSON text, counted outside strings. Lets the
// reader refuse deep nesting before building anything.
std::string clean_message(const char* what) {
  std::string m = what;
  // Drop the library's "[json.exception.parse_error.101] " tag; keep "parse error at line..".
  if (!m.empty() && m.front() == '[') {
    const auto close = m.find("] ");
    if (close != std::string::npos) m.erase(0, close + 2);
  }
  return m;
}

// Each member starts with a comma, so at least one member must already stand in the object. The
// value's text goes out unescaped and must be valid JSON by itself, as compact makes it.
void append_members_of(std::string& out, const ExtraMembers& extra) {
  for (const auto& [key, value] : extra) {
    out += ',';
    append_json_string(out, key);
    out += ':';
    out += value.text;
  }
}

void append_u64(std::string& out, std::uint64_t v) { out += std::to_string(v); }

void append_texts(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, list[i]);
  }
  out += ']';
}

// Setting first leaves out the comma before an object's opening member. The key is written without
// escaping, so it must hold nothing that JSON needs escaped; the callers here pass plain literals.
void member(std::string& out, std::string_view key, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

}  // namespace

std::expected<Json, ReviewError> parse_json(std::string_view text) {
  if (!util::text::json_depth_within(text))
    return std::unexpected(ReviewError::format_error("recursion limit exceeded"));
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return std::unexpected(ReviewError::format_error(clean_message(e.what())));
  }
}

// An indent of -1 gives a single line with no space between tokens. The replace handler puts
// U+FFFD in place of bytes that are not UTF-8, where the default would throw; valid non-ASCII text
// stays as it is.
std::string compact_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

JsonValue compact(const Json& value) { return JsonValue{compact_text(value)}; }

// Escapes quotes, backslashes and control characters below 0x20. Other bytes are copied as they
// are, with no check that the text is valid UTF-8.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without this cast, pass
    // the control character test below and index hex out of range.
    const auto c = static_cast<unsigned char>(ch);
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
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Members may come in whatever order. Those without a seen flag are optional and keep the defaults
// of Annotation when absent, so a record without them still loads.
std::expected<Annotation, ReviewError> decode_note(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct Annotation"));
  Annotation n;
  // Required members, in record order, for the missing-field message.
  bool seen_id = false, seen_kind = false, seen_action = false, seen_quote = false;
  bool seen_start = false, seen_end = false, seen_status = false;
  for (const auto& [key, value] : v.items()) {
    if (key == "id") {
      REVIEW_TRY(t, as_text(value));
      n.id = std::move(t);
      seen_id = true;
    } else if (key == "kind") {
      REVIEW_TRY(k, as_enum<AnnotationKind>(value, kKinds));
      n.kind = k;
      seen_kind = true;
    } else if (key == "action") {
      REVIEW_TRY(a, as_enum<Action>(value, kActions));
      n.action = a;
      seen_action = true;
    } else if (key == "note") {
      REVIEW_TRY(t, as_text(value));
      n.note = std::move(t);
    } else if (key == "quote") {
      REVIEW_TRY(t, as_text(value));
      n.quote = std::move(t);
      seen_quote = true;
    } else if (key == "context_before") {
      REVIEW_TRY(t, as_text(value));
      n.context_before = std::move(t);
    } else if (key == "context_after") {
      REVIEW_TRY(t, as_text(value));
      n.context_after = std::move(t);
    } else if (key == "heading_path") {
      REVIEW_TRY(l, as_texts(value));
      n.heading_path = std::move(l);
    } else if (key == "start_line") {
      REVIEW_TRY(x, as_u64(value));
      n.start_line = x;
      seen_start = true;
    } else if (key == "end_line") {
      REVIEW_TRY(x, as_u64(value));
      n.end_line = x;
      seen_end = true;
    } else if (key == "block_hash") {
      REVIEW_TRY(t, as_text(value));
      n.block_hash = std::move(t);
    } else if (key == "status") {
      REVIEW_TRY(s, as_enum<Status>(value, kStatuses));
      n.status = s;
      seen_status = true;
    } else if (key == "created_at") {
      REVIEW_TRY(x, as_u64(value));
      n.created_at = x;
    } else if (key == "thread") {
      if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
      for (const auto& item : value) {
        // One bad message fails the whole note rather than being skipped.
        REVIEW_TRY(m, decode_message(item));
        n.thread.push_back(std::move(m));
      }
    } else if (key == "uid") {
      REVIEW_TRY(t, as_text(value));
      n.uid = std::move(t);
    } else if (key == "updated_at") {
      REVIEW_TRY(x, as_u64(value));
      n.updated_at = x;
    } else if (key == "aka") {
      REVIEW_TRY(l, as_texts(value));
      n.aka = std::move(l);
    } else if (key == "read_at") {
      REVIEW_TRY(r, decode_read_at(value));
      n.read_at = std::move(r);
    } else {
      n.extra.emplace(key, compact(value));
    }
  }
  // With several missing, the earliest in this order is the one named: an empty object reports id.
  if (!seen_id) return std::unexpected(missing("id"));
  if (!seen_kind) return std::unexpected(missing("kind"));
  if (!seen_action) return std::unexpected(missing("action"));
  if (!seen_quote) return std::unexpected(missing("quote"));
  if (!seen_start) return std::unexpected(missing("start_line"));
  if (!seen_end) return std::unexpected(missing("end_line"));
  if (!seen_status) return std::unexpected(missing("status"));
  return n;
}

// Unlike decode_note, this refuses a known member given twice. That can be seen only while
// parsing, since a parsed object holds each key once; hence its own parse with a callback in place
// of parse_json.
std::expected<Removed, ReviewError> decode_tombstone(std::string_view text) {
  if (!util::text::json_depth_within(text))
    return std::unexpected(ReviewError::format_error("recursion limit exceeded"));
  Json value;
  try {
    std::set<std::string, std::less<>> seen;
    const Json::parser_callback_t watch = [&seen](int depth, Json::parse_event_t event,
                                                  Json& parsed) {
      // Depth 1 means the keys of the outermost object; the same names deeper down, inside an
      // unknown member, may repeat. So may an unknown key.
      if (depth == 1 && event == Json::parse_event_t::key) {
        const auto& k = parsed.get_ref<const std::string&>();
        // The insert reports false for a key already seen, so a second "id" ends the parse with a
        // duplicate field error. Returning false from the callback would only drop the value and
        // let the parse go on.
        if ((k == "uid" || k == "id" || k == "at" || k == "aka") && !seen.insert(k).second)
          throw StopParse{"duplicate field `" + k + "`"};
      }
      return true;
    };
    value = Json::parse(text.begin(), text.end(), watch);
  } catch (StopParse& stop) {
    return std::unexpected(ReviewError::format_error(std::move(stop.message)));
  } catch (const Json::exception& e) {
    return std::unexpected(ReviewError::format_error(clean_message(e.what())));
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Removed"));
  Removed r;
  bool has_uid = false, has_id = false, has_at = false;
  for (const auto& [key, item] : value.items()) {
    if (key == "uid") {
      REVIEW_TRY(t, as_text(item));
      r.uid = std::move(t);
      has_uid = true;
    } else if (key == "id") {
      REVIEW_TRY(t, as_text(item));
      r.id = std::move(t);
      has_id = true;
    } else if (key == "at") {
      REVIEW_TRY(x, as_u64(item));
      r.at = x;
      has_at = true;
    } else if (key == "aka") {
      REVIEW_TRY(l, as_texts(item));
      r.aka = std::move(l);
    } else {
      r.extra.emplace(key, compact(item));
    }
  }
  if (!has_uid) return std::unexpected(missing("uid"));
  if (!has_id) return std::unexpected(missing("id"));
  if (!has_at) return std::unexpected(missing("at"));
  return r;
}

// Goes through encode and a fresh parse, so member order and escaping follow Json's own output,
// and the action word is the caller's, not the note's. If the encoded text does not parse, for
// example because a string is not valid UTF-8, the plain encoding with the note's own action comes
// back.
std::string encode_sorted(const Annotation& note, std::string_view action) {
  Json object = Json::parse(encode(note), nullptr, false);
  if (object.is_discarded() || !object.is_object()) return encode(note);
  object.erase("qnstudio_unknown_action");
  object["action"] = std::string(action);
  return compact_text(object);
}

}  // namespace detail

// The uid, aka and read_at members are written only when set. The others are written even when
// empty or zero, so the members that decode_note requires are there.
std::string encode(const Annotation& n) {
  using detail::append_json_string;
  std::string out;
  out.reserve(256 + n.note.size() + n.quote.size() + n.context_before.size() +
              n.context_after.size());
  out += '{';
  detail::member(out, "id", true);
  append_json_string(out, n.id);
  detail::member(out, "kind");
  append_json_string(out, name(n.kind));
  detail::member(out, "action");
  append_json_string(out, name(n.action));
  detail::member(out, "note");
  append_json_string(out, n.note);
  detail::member(out, "quote");
  append_json_string(out, n.quote);
  detail::member(out, "context_before");
  append_json_string(out, n.context_before);
  detail::member(out, "context_after");
  append_json_string(out, n.context_after);
  detail::member(out, "heading_path");
  detail::append_texts(out, n.heading_path);
  detail::member(out, "start_line");
  detail::append_u64(out, n.start_line);
  detail::member(out, "end_line");
  detail::append_u64(out, n.end_line);
  detail::member(out, "block_hash");
  append_json_string(out, n.block_hash);
  detail::member(out, "status");
  append_json_string(out, name(n.status));
  detail::member(out, "created_at");
  detail::append_u64(out, n.created_at);
  detail::member(out, "thread");
  out += '[';
  for (std::size_t i = 0; i < n.thread.size(); ++i) {
    const Message& m = n.thread[i];
    if (i > 0) out += ',';
    out += '{';
    detail::member(out, "author", true);
    append_json_string(out, name(m.author));
    detail::member(out, "text");
    append_json_string(out, m.text);
    detail::member(out, "at");
    detail::append_u64(out, m.at);
    detail::append_members_of(out, m.extra);
    out += '}';
  }
  out += ']';
  if (!n.uid.empty()) {
    detail::member(out, "uid");
    append_json_string(out, n.uid);
  }
  detail::member(out, "updated_at");
  detail::append_u64(out, n.updated_at);
  if (!n.aka.empty()) {
    detail::member(out, "aka");
    detail::append_texts(out, n.aka);
  }
  if (n.read_at) {
    detail::member(out, "read_at");
    out += '{';
    detail::member(out, "ref", true);
    append_json_string(out, n.read_at->ref);
    detail::member(out, "commit");
    append_json_string(out, n.read_at->commit);
    // A line number of 0 is left out; decode_read_at requires neither of the two.
    if (n.read_at->start_line != 0) {
      detail::member(out, "start_line");
      detail::append_u64(out, n.read_at->start_line);
    }
    if (n.read_at->end_line != 0) {
      detail::member(out, "end_line");
      detail::append_u64(out, n.read_at->end_line);
    }
    out += '}';
  }
  // Comes last, where the comma that starts each extra member is right because id has been
  // written.
  detail::append_members_of(out, n.extra);
  out += '}';
  return out;
}

// A tombstone with uid u1, id a3, time 100 and no aka or extra members gives
// {"uid":"u1","id":"a3","at":100}.
std::string encode(const Removed& r) {
  using detail::append_json_string;
  std::string out = "{";
  detail::member(out, "uid", true);
  append_json_string(out, r.uid);
  detail::member(out, "id");
  append_json_string(out, r.id);
  detail::member(out, "at");
  detail::append_u64(out, r.at);
  if (!r.aka.empty()) {
    detail::member(out, "aka");
    detail::append_texts(out, r.aka);
  }
  detail::append_members_of(out, r.extra);
  out += '}';
  return out;
}

std::expected<Annotation, ReviewError> decode_annotation(std::string_view json) {
  auto value = detail::parse_json(json);
  if (!value) return std::unexpected(value.error());
  return detail::decode_note(*value);
}

std::expected<Removed, ReviewError> decode_removed(std::string_view json) {
  return detail::decode_tombstone(json);
}

}  // namespace quarnel::review
