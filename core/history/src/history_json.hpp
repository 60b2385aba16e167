#pragma once
// The stored JSON of the reading history: a small pull reader that knows the three record
// shapes (a record may come as an object or, positionally, as an array), and the compact
// writer. The reader tells a member named twice inside a record, which a DOM would merge,
// and never recurses on the input: the records are at most three levels deep and every
// skipped value is walked with an explicit stack.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/history/reading_history.hpp"

namespace quarnel::history::json {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool ok() const { return ok_; }
  bool fail() { return ok_ = false; }
  // The next byte after white space, or 0 at the end.
  char peek();
  bool consume(char c);
  bool string(std::string& out);
  bool u64(std::uint64_t& out);
  bool null();
  bool skip_value();
  // Only white space is left.
  bool at_end();
  std::size_t position() const { return pos_; }
  std::string_view text() const { return text_; }

 private:
  void skip_ws();
  bool literal(std::string_view word);
  bool number();

  std::string_view text_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The version member alone; none when the text is not such a record.
std::optional<std::uint32_t> read_version(std::string_view text);

std::optional<Visits> read_visits(std::string_view text);
std::optional<Reviews> read_reviews(std::string_view text);
std::optional<Snapshot> read_snapshot(std::string_view text);

// The compact forms; a string that is not valid UTF-8 cannot be written and gives a Format
// error that says so.
std::expected<std::string, HistoryError> write(const Visits& v);
std::expected<std::string, HistoryError> write(const Reviews& r);
std::expected<std::string, HistoryError> write(const Snapshot& s);

// Appends `s` as a JSON string; false when it is not valid UTF-8.
bool append_string(std::string& out, std::string_view s);

}  // namespace quarnel::history::json
