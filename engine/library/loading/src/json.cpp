/*
 * Parses JSON text into a Value, writes a Value back as JSON, and describes both as the native
 * functions json and encode. Reading runs the nlohmann SAX parser over a Builder, which keeps the
 * open levels on a stack and their items in a PendingItems until each level closes. Failures
 * become a LoadError with a line and column, which json_call turns into diagnostics for the loaded
 * source. For writing, write_data drives a JsonWriter, whose calls have to come in document order
 * because each one appends to the same text.
 */
#include "morvane/library/loading/json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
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
using Json = nlohmann::json;

// The greatest number of containers open at once: the 127th is accepted, the 128th stops the
// parse.
constexpr std::size_t kMaxDepth = 127;

// Builds values as the reader meets them; the open containers' items wait in one list.
class Builder {
 public:
  struct Open {
    bool object = false;
    std::pair<std::size_t, std::size_t> first;  // where the level's items start
    utils::SlimString key;
  };

  // Room for the outermost array's items, counted beforehand, and a little for those of
  // the containers inside it: a list grown by doubling held its old and new buffers at
  // once when it grew last, as much again as the items themselves.
  void expect_top_items(std::size_t n) { items_.values.reserve(n + 64); }

  bool null() { return put(Value()); }
  bool boolean(bool b) { return put(Value(b)); }
  bool number_integer(std::int64_t i) { return put(Value(i)); }
  // Integers are held as signed 64-bit values where they fit, so 9223372036854775807 stays exact,
  // while 9223372036854775808 becomes a double.
  bool number_unsigned(std::uint64_t u) {
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return put(Value(static_cast<std::int64_t>(u)));
    return put(Value(static_cast<double>(u)));
  }
  bool number_float(double f, const std::string&) { return put(Value(f)); }
  bool string(std::string& s) { return put(Value(Str{SharedString(s)})); }
  bool binary(Json::binary_t&) { return false; }  // never in JSON text
  bool start_object(std::size_t) { return open(true); }
  // The key waits in its level until its value is complete, since a nested container puts its own
  // keys and values on the shared lists before then.
  bool key(std::string& k) {
    stack_.back().key = items_.key(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    error_position_ = position;
    std::string_view what = e.what();
    // The reader's words without its tag and its own place, which the report gives.
    if (const auto tag = what.find("] "); what.starts_with("[json.exception") && tag != what.npos)
      what.remove_prefix(tag + 2);
    if (what.starts_with("parse error at line ")) {
      if (const auto colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
    }
    // The reader quotes what it last read, ill-formed bytes and all.
    message_ = utils::lossy_utf8(what);
    return false;
  }

  bool too_deep() const { return too_deep_; }
  std::size_t error_position() const { return error_position_; }
  const std::string& message() const { return message_; }
  std::optional<Value>& result() { return result_; }

 private:
  // A refusal here ends the parse without a call to parse_error, so too_deep_ is the one record of
  // the reason.
  bool open(bool object) {
    if (stack_.size() == kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(Open{object, items_.mark(), {}});
    return true;
  }
  // The level is popped before the built container is put, so that it lands in its parent, or in
  // result_ when no level is left. In {"a":[1,2]} the items 1 and 2 leave the list as an array,
  // which then goes in under the key a.
  bool close() {
    const Open done = std::move(stack_.back());
    stack_.pop_back();
    return put(items_.close(done.first, done.object));
  }
  bool put(Value v) {
    if (stack_.empty()) {
      result_ = std::move(v);
      return true;
    }
    Open& top = stack_.back();
    if (top.object) {
      items_.add(std::move(top.key), std::move(v));
    } else {
      items_.add(std::move(v));
    }
    return true;
  }

  std::vector<Open> stack_;
  PendingItems items_;
  // Filled when the outermost value is complete. Stray text can still follow that value, so
  // decode_json checks the parser's verdict as well.
  std::optional<Value> result_;
  bool too_deep_ = false;
  std::size_t error_position_ = 0;
  std::string message_;
};

// The offset of the bracket that opens level `depth`, strings skipped.
std::size_t opening_at_depth(std::string_view data, std::size_t depth) {
  std::size_t level = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '"') {
      // The character after a backslash is stepped over, so an escaped quote does not end the
      // string.
      for (++i; i < data.size() && data[i] != '"'; ++i)
        if (data[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      // With depth 3, "[[1],[[" climbs to 2, falls back to 1 after the first inner array, and
      // reaches 3 at offset 6.
      if (++level == depth) return i;
    } else if (c == ']' || c == '}') {
      if (level > 0) --level;
    }
  }
  return data.size();
}

// How many items the array that makes up the whole text holds (none when it is not one),
// counted by its commas outside strings and inner containers.
std::size_t top_array_items(std::string_view data) {
  // The count only sizes a reservation, so the text need not be well formed here; the parser
  // judges that later.
  const std::size_t start = data.find_first_not_of(" \t\r\n");
  if (start == data.npos || data[start] != '[') return 0;
  std::size_t level = 0;
  std::size_t commas = 0;
  bool any = false;
  for (std::size_t i = start; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '"') {
      for (++i; i < data.size() && data[i] != '"'; ++i)
        if (data[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      ++level;
    } else if (c == ']' || c == '}') {
      if (--level == 0) break;
    } else if (level == 1 && c == ',') {
      ++commas;
    }
    // Tells [] from [1], as neither has a comma. An opening bracket is left out because at level 1
    // it is the array's own, but the closing bracket of an inner container counts. So [[]] gives 1
    // and [1,[2,3],{}] gives 3.
    if (level == 1 && c != '[' && c != ' ' && c != '\t' && c != '\r' && c != '\n') any = true;
  }
  return any ? commas + 1 : 0;
}

// The message has to end in the parenthesis, because the reports replace that last character to
// add the place.
LoadError at_byte(std::string_view data, std::size_t pos, std::string_view detail) {
  const LineCol lc = LineCol::try_from_byte_pos(pos, data);
  return LoadError{ReportTextPos{ReportTextPos::AtLineCol{lc}},
                   SharedString("failed to parse JSON (" + std::string(detail) + ")")};
}

// JSON's writer: strings escaped as JSON needs, floats in their shortest form and
// non-finite ones as null.
class JsonWriter final : public DataWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool b) override { return scalar(b ? "true" : "false"); }
  bool integer(std::int64_t i) override { return scalar(std::to_string(i)); }
  bool real(double f) override {
    item();
    if (!std::isfinite(f)) {
      out_ += "null";
    } else {
      append_data_float(out_, f, true);
    }
    return true;
  }
  bool text(std::string_view s) override {
    item();
    quote(s);
    return true;
  }
  bool bytes(std::string_view b) override { return text(b); }
  bool begin_seq(std::size_t) override { return open('['); }
  bool end_seq() override { return close(']'); }
  bool begin_map(std::size_t) override { return open('{'); }
  bool key(std::string_view k) override {
    item();
    quote(k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
    return true;
  }
  bool end_map() override { return close('}'); }

  std::string take() { return std::move(out_); }

 private:
  bool scalar(std::string_view s) {
    item();
    out_ += s;
    return true;
  }
  // Before a value or key: the comma and the line it starts on, unless a key leads it.
  void item() {
    // A value stays on the line of its key and takes no comma, as key() has already written both
    // for the pair.
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (firsts_.empty()) return;
    if (!firsts_.back()) out_ += ',';
    firsts_.back() = false;
    newline();
  }
  bool open(char c) {
    item();
    out_ += c;
    firsts_.push_back(true);
    return true;
  }
  // The level is popped before the line break, so the closing bracket is indented like the line
  // that opened it. An empty container gets no break and stays as [] or {}.
  bool close(char c) {
    const bool empty = firsts_.back();
    firsts_.pop_back();
    if (!empty) newline();
    out_ += c;
    return true;
  }
  void newline() {
    if (!pretty_) return;
    out_ += '\n';
    // Two spaces for each open level: in a pretty {"a":[1]} the key follows 2 spaces, the 1
    // follows 4 and the closing square bracket follows 2.
    out_.append(2 * firsts_.size(), ' ');
  }
  void quote(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    for (const char ch : s) {
      // Unsigned, since bytes from 0x80 up would be negative in a signed char and be escaped as
      // control characters below.
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        default:
          if (c < 0x20) {
            out_ += "\\u00";
            out_ += kHex[c >> 4];
            out_ += kHex[c & 15];
          } else {
            out_ += ch;
          }
      }
    }
    out_ += '"';
  }

  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> firsts_;  // per open level: nothing written in it yet
  std::string out_;
};

SourceResult<Value> json_call(Engine& engine, Args& args) {
  auto source_r = expect_spanned<DataSource>(args, "source");
  if (!source_r) return std::unexpected(std::move(source_r.error()));
  auto& source = *source_r;
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded_r = load(engine.world, source.v, source.span);
  if (!loaded_r) return std::unexpected(std::move(loaded_r.error()));
  auto& loaded = *loaded_r;
  auto value = decode_json(loaded.data.view());
  if (value) return std::move(*value);
  Diagnostics diags = report_load_error(loaded, value.error());
  // decode_json refuses this mark, so the diagnostics describe that very refusal, and the hint
  // goes on the first of them.
  if (loaded.data.view().starts_with("\xEF\xBB\xBF") && !diags.empty()) {
    auto& list = diags.make_mut();
    list[0] = std::move(list[0]).with_hint(SharedString("JSON requires UTF-8 without a BOM"));
  }
  return std::unexpected(std::move(diags));
}

SourceResult<Value> encode_call(Engine&, Args& args) {
  auto value_r = expect<Value>(args, "value");
  if (!value_r) return std::unexpected(std::move(value_r.error()));
  auto& value = *value_r;
  auto pretty_r = named<bool>(args, "pretty");
  if (!pretty_r) return std::unexpected(std::move(pretty_r.error()));
  auto& pretty = *pretty_r;
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  // The fallback is the same as true_default, which describes the parameter, so the two have to
  // change together.
  return Value(Str{SharedString(encode_json(value, pretty.value_or(true)))});
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo any_info() { return CastInfo::any(); }
CastInfo bool_info() { return CastInfo::of(K::Bool); }
CastInfo str_info() { return CastInfo::of(K::Str); }
std::optional<Value> true_default() { return Value(true); }

const ParamInfo json_params[] = {
    ParamInfo{"source", "A path to a JSON file or raw JSON bytes.", &source_info, nullptr, true,
              false, false, true},
};
const ParamInfo encode_params[] = {
    ParamInfo{"value", "Value to be encoded.", &any_info, nullptr, true, false, false, true},
    ParamInfo{"pretty", "Whether to pretty print the JSON with newlines and indentation.",
              &bool_info, &true_default, false, true, false, false},
};

const NativeFuncData encode_rec{"encode",
                                "Encode JSON",
                                "Encodes structured data into a JSON string.",
                                {},
                                std::span<const ParamInfo>(encode_params),
                                &str_info,
                                encode_call};

Scope json_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(encode_rec);
  return s;
}

const NativeFuncData json_rec{"json",
                              "JSON",
                              "Reads structured data from a JSON file.",
                              {},
                              std::span<const ParamInfo>(json_params),
                              &any_info,
                              json_call,
                              &json_scope};

}  // namespace

std::expected<Value, LoadError> decode_json(std::string_view data) {
  // The nlohmann reader skips this mark by itself, so it has to be refused before the parse.
  if (data.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(at_byte(data, 0, "unexpected Byte Order Mark"));
  Builder b;
  b.expect_top_items(top_array_items(data));
  bool ok = false;
  try {
    // The last argument asks for a strict parse, which fails when anything but white space follows
    // the value.
    ok = Json::sax_parse(data.begin(), data.end(), &b, Json::input_format_t::json, true);
  } catch (const std::exception& e) {
    // Syntax errors arrive through parse_error. What is thrown instead, such as a failed
    // allocation, has no position and is put at the end of the text.
    return std::unexpected(at_byte(data, data.size(), e.what()));
  }
  // Checked before ok, which is false in this case too but comes with no message or position. The
  // place reported is the bracket that opens level 128.
  if (b.too_deep())
    return std::unexpected(
        at_byte(data, opening_at_depth(data, kMaxDepth + 1), "recursion limit exceeded"));
  if (!ok || !b.result()) {
    // The reader counts the character it stopped at.
    const std::size_t pos = b.error_position() == 0 ? 0 : b.error_position() - 1;
    // For [1,] the reader stops at position 4, so pos is 3, the offset of the closing bracket,
    // which is shown as 1:4.
    return std::unexpected(at_byte(data, pos, b.message().empty() ? "syntax error" : b.message()));
  }
  return std::move(*b.result());
}

std::string encode_json(const Value& v, bool pretty) {
  JsonWriter w(pretty);
  write_data(v, w);
  return w.take();
}

const NativeFuncData& json_function() { return json_rec; }

}  // namespace morvane::library
