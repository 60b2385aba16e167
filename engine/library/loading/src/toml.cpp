/*
 * Converts between TOML text and the library's values, with encoding offered in the scope of the
 * loading function. Decoding checks UTF-8, parses to a syntax tree and rebuilds that tree
 * recursively as dictionaries, arrays and scalars. Encoding handles a table in two passes, plain
 * entries first and subtables after, because a TOML header claims the lines that follow it. Values
 * that get no header of their own go through a streaming writer that holds a key back until it
 * knows whether its value exists.
 */
#include "morvane/library/loading/toml.hpp"

#include <cmath>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/data_form.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/syntax/toml.hpp"

namespace morvane::library {

namespace {

using K = Value::Kind;
namespace tt = syntax::toml;

// The text encode_toml returns for a failure, whatever made the writer stop; encode_call sets it
// in brackets after its own message.
constexpr std::string_view kNone = "unsupported None value";

Value to_value(const tt::Node& n);

Dict to_dict(const tt::Table& t) {
  Dict d;
  if (t.entries.empty()) return d;
  auto& entries = d.make_mut().entries;
  for (const auto& [k, v] : t.entries) entries.insert(k, to_value(v));
  return d;
}

Value to_value(const tt::Node& n) {
  if (const auto* s = std::get_if<std::string>(&n.v)) return Value(Str{SharedString(*s)});
  if (const auto* i = std::get_if<std::int64_t>(&n.v)) return Value(*i);
  if (const auto* f = std::get_if<double>(&n.v)) return Value(*f);
  if (const auto* b = std::get_if<bool>(&n.v)) return Value(*b);
  if (const auto* dt = std::get_if<tt::DateTime>(&n.v)) {
    // A date-time travels as its text in a dictionary with one reserved key, and data_map_value
    // decides what that dictionary becomes.
    Dict d;
    d.make_mut().entries.insert("$__toml_private_datetime", Value(Str{SharedString(dt->text)}));
    return data_map_value(std::move(d));
  }
  if (const auto* a = std::get_if<tt::Array>(&n.v)) {
    std::vector<Value> items;
    items.reserve(a->items.size());
    for (const auto& item : a->items) items.push_back(to_value(item));
    return Value(Array{utils::CowVec<Value>(std::move(items))});
  }
  // A table is the one alternative left, and std::get would throw for another. Nested tables pass
  // through data_map_value; the root, built in decode_toml, does not.
  return data_map_value(to_dict(std::get<tt::Table>(n.v)));
}

bool bare_key(std::string_view k) {
  // An empty key is legal in TOML only in quotes, so it must fail here although no character of it
  // is wrong.
  if (k.empty()) return false;
  for (const char c : k) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void quote(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and the control character test
    // below would catch them. As unsigned values they fall through, and UTF-8 text is copied
    // unchanged.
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
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void write_key(std::string& out, std::string_view k) {
  if (bare_key(k)) {
    out += k;
  } else {
    quote(out, k);
  }
}

// A value written in place: arrays and inline tables. A none as an inline table's entry
// leaves the entry out; anywhere else it has no TOML form. Pretty spreads the outermost
// array over lines.
class InlineWriter final : public DataWriter {
 public:
  InlineWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  bool null() override {
    // Dropping the waiting key is enough to omit the entry, since lead has written neither
    // separator nor key yet. Without a waiting key the none sits in an array, and false makes
    // write_table give up.
    if (pending_key_) {
      pending_key_.reset();
      return true;
    }
    return false;
  }
  bool boolean(bool b) override { return scalar(b ? "true" : "false"); }
  bool integer(std::int64_t i) override { return scalar(std::to_string(i)); }
  bool real(double f) override {
    lead();
    if (std::isnan(f)) {
      out_ += "nan";
    } else if (std::isinf(f)) {
      out_ += f < 0 ? "-inf" : "inf";
    } else {
      append_data_float(out_, f, false);
    }
    return true;
  }
  bool text(std::string_view s) override {
    lead();
    quote(out_, s);
    return true;
  }
  bool bytes(std::string_view b) override { return text(b); }
  bool begin_seq(std::size_t) override {
    // lead has to run before the push, because the separator and key belong to the enclosing
    // level.
    lead();
    out_ += '[';
    levels_.push_back(Level{false, true});
    return true;
  }
  bool end_seq() override {
    const Level l = levels_.back();
    levels_.pop_back();
    // After the pop the size is the depth this array had, so only an outermost one gets the
    // closing comma and line break. Pretty [1, 2] puts "1," and "2," on lines of their own; an
    // empty array stays [].
    if (spread(levels_.size()) && !l.first) out_ += ",\n";
    out_ += ']';
    return true;
  }
  bool begin_map(std::size_t) override {
    lead();
    out_ += '{';
    levels_.push_back(Level{true, true});
    return true;
  }
  bool key(std::string_view k) override {
    // Only stored here: lead writes it together with the value, or null discards it.
    pending_key_ = std::string(k);
    return true;
  }
  bool end_map() override {
    const Level l = levels_.back();
    levels_.pop_back();
    // A map whose entries were all none still has first set and closes as {}.
    out_ += l.first ? "}" : " }";
    return true;
  }

 private:
  struct Level {
    bool map;
    bool first;
  };
  // depth counts the collections open around the one asked about. An array within an inline table
  // is at depth 1 or more and stays on one line.
  bool spread(std::size_t depth) const { return pretty_ && depth == 0; }
  bool scalar(std::string_view s) {
    lead();
    out_ += s;
    return true;
  }
  // The separator, and the key a map's entry waits with until its value is known.
  void lead() {
    // With nothing open, the value directly follows the "key = " that write_table has written.
    if (levels_.empty()) return;
    Level& l = levels_.back();
    if (l.map) {
      out_ += l.first ? " " : ", ";
      // The dereference relies on key having been called before the value. The reset after it lets
      // null tell a none in an array from one in a map.
      write_key(out_, *pending_key_);
      out_ += " = ";
      pending_key_.reset();
    } else if (spread(levels_.size() - 1)) {
      out_ += l.first ? "\n    " : ",\n    ";
    } else if (!l.first) {
      out_ += ", ";
    }
    l.first = false;
  }

  std::string& out_;
  bool pretty_;
  std::vector<Level> levels_;
  std::optional<std::string> pending_key_;
};

// Tables nested deeper than this are written inline, which needs no recursion.
constexpr std::size_t kMaxTableDepth = 64;

bool write_table(std::string& out, const Dict& d, std::string& path, std::size_t depth,
                 bool pretty) {
  if (!d.p) return true;
  std::vector<std::pair<std::string_view, const Dict*>> tables;
  for (const auto& [k, v] : d.p->entries) {
    if (v.kind() == K::None) continue;
    // Subtables wait until the plain entries are out, since a line written after [a] would belong
    // to a. At depth 64 a dictionary is no longer set aside and is written inline.
    if (const Dict* sub = v.get_if<Dict>(); sub && depth < kMaxTableDepth) {
      tables.emplace_back(k, sub);
      continue;
    }
    write_key(out, k);
    out += " = ";
    InlineWriter w(out, pretty);
    if (!write_data(v, w)) return false;
    out += '\n';
  }
  for (const auto& [k, sub] : tables) {
    // path is shared through the recursion. From path a, the key "b c" gives the header [a."b c"],
    // and cutting back to mark restores a for the next sibling.
    const std::size_t mark = path.size();
    if (!path.empty()) path += '.';
    write_key(path, k);
    // A blank line separates a header from what precedes it, but the output never starts with one.
    if (!out.empty()) out += '\n';
    out += '[';
    out += path;
    out += "]\n";
    if (!write_table(out, *sub, path, depth + 1, pretty)) return false;
    path.resize(mark);
  }
  return true;
}

SourceResult<Value> toml_call(Engine& engine, Args& args) {
  auto source = expect_spanned<DataSource>(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, source->v, source->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto value = decode_toml(loaded->data.view());
  if (!value) return std::unexpected(report_load_error(*loaded, value.error()));
  return std::move(*value);
}

SourceResult<Value> encode_call(Engine&, Args& args) {
  auto value = expect_spanned<Dict>(args, "value");
  if (!value) return std::unexpected(std::move(value.error()));
  auto pretty = named<bool>(args, "pretty");
  if (!pretty) return std::unexpected(std::move(pretty.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  // The fallback has to agree with true_default, which the parameter table declares as the
  // default.
  auto text = encode_toml(value->v, pretty->value_or(true));
  if (!text) {
    // encode_toml knows no source positions, so the error is placed on the argument as a whole.
    return std::unexpected(Diagnostics{SourceDiagnostic::error(
        value->span, SharedString("failed to encode value as TOML (" + text.error() + ")"))});
  }
  return Value(Str{SharedString(*text)});
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo any_info() { return CastInfo::any(); }
CastInfo dict_info() { return CastInfo::of(K::Dict); }
CastInfo bool_info() { return CastInfo::of(K::Bool); }
CastInfo str_info() { return CastInfo::of(K::Str); }
std::optional<Value> true_default() { return Value(true); }

const ParamInfo toml_params[] = {
    ParamInfo{"source", "A path to a TOML file or raw TOML bytes.", &source_info, nullptr, true,
              false, false, true},
};
const ParamInfo encode_params[] = {
    ParamInfo{"value",
              "Value to be encoded.\n\nTOML documents contain a table, so only dictionaries are "
              "suitable.",
              &dict_info, nullptr, true, false, false, true},
    ParamInfo{"pretty", "Whether to pretty-print the resulting TOML.", &bool_info, &true_default,
              false, true, false, false},
};

const NativeFuncData encode_rec{"encode",
                                "Encode TOML",
                                "Encodes structured data into a TOML string.",
                                {},
                                std::span<const ParamInfo>(encode_params),
                                &str_info,
                                encode_call};

// Reached through the last field of toml_rec, this makes encode a member of the loading function.
Scope toml_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(encode_rec);
  return s;
}

const NativeFuncData toml_rec{"toml",
                              "TOML",
                              "Reads structured data from a TOML file.",
                              {},
                              std::span<const ParamInfo>(toml_params),
                              &any_info,
                              toml_call,
                              &toml_scope};

}  // namespace

std::expected<Value, LoadError> decode_toml(std::string_view data) {
  // Runs before the parser, so malformed bytes are reported with the position the check found and
  // not as a syntax error.
  if (auto bad = utf8_check(data)) return std::unexpected(std::move(*bad));
  auto table = tt::parse(data);
  if (!table) {
    const auto& e = table.error();
    LoadError err{ReportTextPos{}, SharedString("failed to parse TOML (" + e.message + ")")};
    // An error without a range keeps the default position set above.
    if (e.has_range) err.position = ReportTextPos{ReportTextPos::Range{ByteSpan{e.start, e.end}}};
    return std::unexpected(std::move(err));
  }
  // The root stays a dictionary, whatever its one key.
  return Value(to_dict(*table));
}

std::expected<std::string, std::string> encode_toml(const Dict& d, bool pretty) {
  std::string out;
  std::string path;
  // The text written so far is dropped on failure, so a caller gets a whole document or only the
  // error.
  if (!write_table(out, d, path, 0, pretty)) return std::unexpected(std::string(kNone));
  return out;
}

const NativeFuncData& toml_function() { return toml_rec; }

}  // namespace morvane::library
