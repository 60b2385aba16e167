/*
 * Reads delimited text into an array of rows and registers this as a native function. csv_call
 * takes the source and the two options, loads the bytes and passes them to decode_csv. There a
 * Records object cuts off one record per call, and each becomes an array of strings or, with a
 * header, a dictionary. All records must have the same number of fields and valid UTF-8; the first
 * that does not ends the reading with an error placed at its first byte.
 */
#include "morvane/library/loading/csv.hpp"

#include <limits>
#include <string>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

using K = Value::Kind;

// A type of its own, so that Cast can apply rules to it that other strings do not have.
struct Delimiter {
  char byte = ',';
};

enum class RowType : std::uint8_t { Array, Dict };

}  // namespace

// The casts stand between two unnamed namespaces because a template can only be specialised in a
// namespace that encloses it.
template <>
struct Cast<Delimiter> {
  static Value into(Delimiter d) { return Value(Str{SharedString(std::string(1, d.byte))}); }
  // Only asks for a string; whether it is a fitting character is decided in from.
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<Delimiter> from(const Value& v) {
    auto c = Cast<char32_t>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    // An ASCII byte never occurs inside a multi-byte UTF-8 character, so splitting at it cannot
    // cut one in half. It also makes the cast to char lossless.
    if (*c >= 128) return std::unexpected(HintedString("delimiter must be an ASCII character"));
    return Delimiter{static_cast<char>(*c)};
  }
  static CastInfo info() { return CastInfo::of(K::Str); }
};

template <>
struct Cast<RowType> {
  static Value into(RowType r) {
    return Value(Type{&builtin_type(r == RowType::Array ? K::Array : K::Dict)});
  }
  static bool castable(const Value& v) { return v.kind() == K::Type; }
  static HintedStrResult<RowType> from(const Value& v) {
    const Type* t = v.get_if<Type>();
    if (t == nullptr) return std::unexpected(info().error(v));
    // Types are told apart by the address of their record, not by name.
    if (t->record == &builtin_type(K::Array)) return RowType::Array;
    if (t->record == &builtin_type(K::Dict)) return RowType::Dict;
    return std::unexpected(HintedString("expected `array` or `dictionary`"));
  }
  static CastInfo info() { return CastInfo::of(K::Type); }
};

namespace {

constexpr std::size_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// ByteSpan holds 32-bit offsets; a larger one is pinned to the maximum instead of wrapping to a
// wrong place near the start.
std::uint32_t saturate(std::size_t n) {
  return n > kU32Max ? static_cast<std::uint32_t>(kU32Max) : static_cast<std::uint32_t>(n);
}

// Splits records one at a time: a double quote opens a quoted field where a field
// begins, a doubled one inside stands for itself, and a line feed, a carriage return or
// both end a record. Blank lines hold no record.
class Records {
 public:
  Records(std::string_view data, char delimiter) : data_(data), delimiter_(delimiter) {}

  // The next record's fields into `fields`, false at the end; `start` is its first byte.
  bool next(std::vector<std::string>& fields, std::size_t& start) {
    while (pos_ < data_.size() && (data_[pos_] == '\n' || data_[pos_] == '\r')) ++pos_;
    // Line breaks have been skipped by now, so a final newline does not produce an extra empty
    // record, and start points at real content.
    if (pos_ >= data_.size()) return false;
    start = pos_;
    std::size_t used = 0;
    // Hands out the next string, reusing those of the previous record with their capacity. Growing
    // the vector can move its strings, so cur has to be set anew from each call.
    const auto field = [&]() -> std::string& {
      if (used == fields.size()) fields.emplace_back();
      fields[used].clear();
      return fields[used++];
    };
    std::string* cur = &field();
    bool at_field_start = true;
    while (pos_ < data_.size()) {
      const char c = data_[pos_];
      // A quote is special only as the first byte of a field; in a"b it is ordinary text.
      if (at_field_start && c == '"') {
        at_field_start = false;
        ++pos_;
        // Only quotes are searched for, so delimiters and line breaks inside count as text. For
        // "a""b" the passes append a, then one quote for the doubled pair, then b, and the field
        // is a"b.
        while (pos_ < data_.size()) {
          const std::size_t quote = data_.find('"', pos_);
          // Without a closing quote the field takes the rest of the data; this is not an error.
          if (quote == std::string_view::npos) {
            cur->append(data_.substr(pos_));
            pos_ = data_.size();
            break;
          }
          cur->append(data_.substr(pos_, quote - pos_));
          pos_ = quote + 1;
          if (pos_ < data_.size() && data_[pos_] == '"') {
            *cur += '"';
            ++pos_;
            continue;
          }
          break;
        }
        // Back to the outer loop with at_field_start false: text after the closing quote joins the
        // same field, so "a"b reads as ab.
        continue;
      }
      at_field_start = false;
      if (c == delimiter_) {
        ++pos_;
        // The new field exists as soon as the delimiter is seen, so a line "a," has two fields,
        // the second empty.
        cur = &field();
        at_field_start = true;
        continue;
      }
      if (c == '\n' || c == '\r') {
        ++pos_;
        // A carriage return and line feed pair ends one record, not two.
        if (c == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        break;
      }
      // The plain run up to the next byte that means something.
      std::size_t end = pos_ + 1;
      // The byte at pos_ is already known to be plain, so the run is never empty and the outer
      // loop moves on.
      while (end < data_.size() && data_[end] != delimiter_ && data_[end] != '\n' &&
             data_[end] != '\r')
        ++end;
      cur->append(data_.substr(pos_, end - pos_));
      pos_ = end;
    }
    // Drops strings left over from a longer record before.
    fields.resize(used);
    return true;
  }

 private:
  std::string_view data_;
  char delimiter_;
  std::size_t pos_ = 0;
};

// An empty span at the start of the record: errors point to the record, not to the field at fault.
LoadError csv_error(std::string detail, std::size_t record_start) {
  const auto at = saturate(record_start);
  return LoadError{ReportTextPos{ReportTextPos::Range{ByteSpan{at, at}}},
                   SharedString("failed to parse CSV (" + detail + ")")};
}

bool all_utf8(const std::vector<std::string>& fields) {
  for (const auto& f : fields)
    if (!utils::valid_utf8(f)) return false;
  return true;
}

SourceResult<Value> csv_call(Engine& engine, Args& args) {
  auto source = expect_spanned<DataSource>(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  auto delimiter = named<Delimiter>(args, "delimiter");
  if (!delimiter) return std::unexpected(std::move(delimiter.error()));
  auto row_type = named<RowType>(args, "row-type");
  if (!row_type) return std::unexpected(std::move(row_type.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, source->v, source->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // The fallbacks here repeat delimiter_default and row_type_default below; the two places must
  // change together.
  auto rows = decode_csv(loaded->data.view(), delimiter->value_or(Delimiter{}).byte,
                         row_type->value_or(RowType::Array) == RowType::Dict);
  if (!rows) return std::unexpected(report_load_error(*loaded, rows.error()));
  return Value(std::move(*rows));
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo delimiter_info() { return Cast<Delimiter>::info(); }
CastInfo row_type_info() { return Cast<RowType>::info(); }
CastInfo array_info() { return CastInfo::of(K::Array); }
std::optional<Value> delimiter_default() { return Cast<Delimiter>::into(Delimiter{}); }
std::optional<Value> row_type_default() { return Cast<RowType>::into(RowType::Array); }

const ParamInfo csv_params[] = {
    ParamInfo{"source", "A path to a CSV file or raw CSV bytes.", &source_info, nullptr, true,
              false, false, true},
    ParamInfo{"delimiter",
              "The delimiter that separates columns in the CSV file. Must be a single ASCII "
              "character.",
              &delimiter_info, &delimiter_default, false, true, false, false},
    ParamInfo{"row-type",
              "How to represent the file's rows.\n\nIf set to `array`, each row is represented as "
              "a plain array of strings. If set to `dictionary`, each row is represented as a "
              "dictionary mapping from header keys to strings. This option only makes sense when "
              "a header row is present in the CSV file.",
              &row_type_info, &row_type_default, false, true, false, false},
};

const NativeFuncData csv_rec{"csv",
                             "CSV",
                             "Reads structured data from a CSV file.\n\nThe CSV file will be read "
                             "and parsed into a 2-dimensional array of strings: each row becomes "
                             "an array of strings. Header rows are not stripped.",
                             {},
                             std::span<const ParamInfo>(csv_params),
                             &array_info,
                             csv_call};

}  // namespace

std::expected<Array, LoadError> decode_csv(std::string_view data, char delimiter, bool dict_rows) {
  Records records(data, delimiter);
  std::vector<std::string> fields;
  std::vector<std::string> header;
  std::size_t start = 0;
  // The width every record must have: that of the header, or else of the first row.
  std::optional<std::size_t> expected;
  std::size_t line_offset = 1;
  if (dict_rows) {
    // Empty data has no header record; keys stays empty, the loop below finds nothing and the
    // result is an empty array.
    if (records.next(header, start)) {
      if (!all_utf8(header)) return std::unexpected(csv_error("file is not valid UTF-8", start));
      expected = header.size();
    }
    line_offset = 2;
  }
  // Every row shares the header's key buffers.
  const std::vector<utils::SlimString> keys(header.begin(), header.end());
  Array out;
  for (std::size_t i = 0; records.next(fields, start); ++i) {
    const std::size_t line = i + line_offset;
    if (!expected) expected = fields.size();
    if (fields.size() != *expected)
      return std::unexpected(csv_error("found " + std::to_string(fields.size()) + " instead of " +
                                           std::to_string(*expected) + " fields in line " +
                                           std::to_string(line),
                                       start));
    if (!all_utf8(fields)) return std::unexpected(csv_error("file is not valid UTF-8", start));
    if (dict_rows) {
      Dict row;
      // The width check above has already made both sizes equal, so every key gets a value.
      const std::size_t n = std::min(keys.size(), fields.size());
      if (n > 0) {
        auto& entries = row.make_mut().entries;
        entries.reserve(n);
        for (std::size_t k = 0; k < n; ++k)
          entries.insert(keys[k], Value(Str{SharedString(fields[k])}));
      }
      out.items.push_back(Value(std::move(row)));
    } else {
      std::vector<Value> row;
      row.reserve(fields.size());
      for (const auto& f : fields) row.emplace_back(Str{SharedString(f)});
      out.items.push_back(Value(Array{utils::CowVec<Value>(std::move(row))}));
    }
  }
  return out;
}

const NativeFuncData& csv_function() { return csv_rec; }

}  // namespace morvane::library
