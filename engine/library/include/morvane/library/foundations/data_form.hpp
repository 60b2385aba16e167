#pragma once
// Values as data: the form each value kind takes when a data format writes it (maps,
// sequences, strings and numbers), and reading data maps back.

#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// What the walk over a value hands to a format's writer, in document order. A writer
// that fails (TOML has no none) returns false and the walk stops there.
class DataWriter {
 public:
  virtual ~DataWriter() = default;
  virtual bool null() = 0;
  virtual bool boolean(bool b) = 0;
  virtual bool integer(std::int64_t i) = 0;
  virtual bool real(double f) = 0;
  virtual bool text(std::string_view s) = 0;
  // Only CBOR keeps bytes as bytes; the other formats get their representation as text.
  virtual bool bytes(std::string_view b) = 0;
  virtual bool begin_seq(std::size_t n) = 0;
  virtual bool end_seq() = 0;
  virtual bool begin_map(std::size_t n) = 0;
  virtual bool key(std::string_view k) = 0;
  virtual bool end_map() = 0;
  // True when the writer takes bytes as bytes.
  virtual bool keeps_bytes() const { return false; }
};

// Walks `v` without recursion (scripts nest values far deeper than a stack allows);
// false when the writer refused an item.
bool write_data(const Value& v, DataWriter& w);

// The shortest digits that read back to `f` (finite): fixed notation with a fraction
// when the decimal exponent lies in -5..15, else "1e+16" (`plus_exponent`) or "1e16".
void append_data_float(std::string& out, double f, bool plus_exponent);

// A map read from data: the date or time it stands for when it is the one-entry form
// data readers give date-times, else the dictionary.
Value data_map_value(Dict d);

}  // namespace morvane::library
