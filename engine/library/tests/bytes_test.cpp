// Bytes values: positions, slices, concatenation and conversion.

#include "morvane/library/foundations/bytes.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {
namespace {

Value ints(std::initializer_list<std::int64_t> xs) {
  std::vector<Value> items;
  for (auto x : xs) items.emplace_back(x);
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

// Prints bytes as decimal numbers. Reading them as unsigned char makes 0xFF print as 255 rather
// than a negative number, and the comma is left out only while the text is still empty.
std::string show(const StrResult<Bytes>& r) {
  if (!r) return "error: " + std::string(r.error().view());
  std::string out;
  for (unsigned char c : r->view()) out += (out.empty() ? "" : ",") + std::to_string(c);
  return "(" + out + ")";
}

TEST(Bytes, SliceTable) {
  const Bytes b = Bytes::from("\x01\x02\x03");
  struct Case {
    std::int64_t start;
    // Either may be absent. When both are given the end wins, as the fourth row shows, whereas the
    // array method reports an error.
    std::optional<std::int64_t> end, count;
    std::string expected;
  };
  // A count is added to the start, so start 2 with count 5 asks for end 7, and 7 is the index
  // reported. An end before the start gives an empty slice.
  const Case cases[] = {
      {1, std::nullopt, std::nullopt, "(2,3)"},
      {-2, std::nullopt, 1, "(2)"},
      {2, 1, std::nullopt, "()"},
      {1, 2, 5, "(2)"},
      {4, std::nullopt, std::nullopt, "error: byte index out of bounds (index: 4, len: 3)"},
      {0, 5, std::nullopt, "error: byte index out of bounds (index: 5, len: 3)"},
      {2, std::nullopt, 5, "error: byte index out of bounds (index: 7, len: 3)"},
      {std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt,
       "error: byte index out of bounds (index: -9223372036854775808, len: 3)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(bytes_slice(b, c.start, c.end, c.count)), c.expected) << c.start;
}

TEST(Bytes, AtAndDefaults) {
  const Bytes b = Bytes::from("\x01\x02\x03");
  EXPECT_EQ(*bytes_at(b, -1, std::nullopt)->get_if<std::int64_t>(), 3);
  // The byte reads back as an unsigned number, 255 and not -1.
  EXPECT_EQ(*bytes_at(Bytes::from("\xFF"), 0, std::nullopt)->get_if<std::int64_t>(), 255);
  auto miss = bytes_at(b, 3, std::nullopt);
  ASSERT_FALSE(miss);
  EXPECT_EQ(miss.error().view(),
            "byte index out of bounds (index: 3, len: 3) and no default value was specified");
  // A none value is a real default, unlike nullopt above, so the miss returns none instead of
  // failing.
  EXPECT_EQ(bytes_at(b, 3, Value())->kind(), Value::Kind::None);
  EXPECT_EQ(bytes_at(b, -4, Value(true))->kind(), Value::Kind::Bool);
  EXPECT_EQ(bytes_len(b), 3);
}

TEST(Bytes, ConversionTable) {
  struct Case {
    Value value;
    std::string expected;
  };
  // 256 and -1 are the nearest integers outside a byte and must be refused, not cut down to 0 and
  // 255. In a mixed array the error describes the item, while a value of the wrong kind gets the
  // full list of accepted types.
  const Case cases[] = {
      {Value(Str{"Hello"}), "(72,101,108,108,111)"},
      {ints({123, 160, 22, 0}), "(123,160,22,0)"},
      {ints({}), "()"},
      {ints({256}), "error: number must be between 0 and 255"},
      {ints({-1}), "error: number must be between 0 and 255"},
      {Value(Array{utils::CowVec<Value>({Value(std::int64_t{1}), Value(Str{"a"})})}),
       "error: expected integer, found string"},
      {Value(std::int64_t{1}), "error: expected string, array, or bytes, found integer"},
  };
  for (const auto& c : cases) {
    auto r = to_bytes_cast(c.value);
    // The cast's error type carries its text in message(), unlike the one show takes, so failures
    // are formatted here.
    EXPECT_EQ(r ? show(*r) : "error: " + std::string(r.error().message().view()), c.expected);
  }
  const Bytes same = Bytes::from("xyz");
  auto again = to_bytes_cast(Value(same));
  ASSERT_TRUE(again);
  // Equal pointers show that casting bytes to bytes hands back the same record without copying.
  EXPECT_EQ(again->p, same.p);
}

TEST(Bytes, ConcatenationEqualityAndText) {
  const Bytes a = Bytes::from("ab");
  const Bytes empty;
  // Adding to or from an empty value returns the other operand's record, so no new one is made.
  EXPECT_EQ(bytes_add(empty, a)->p, a.p);
  EXPECT_EQ(bytes_add(a, empty)->p, a.p);
  // Shares the record with a, so an append made in place would show up here.
  const Bytes held = a;
  EXPECT_EQ(show(bytes_add(a, Bytes::from("c"))), "(97,98,99)");
  EXPECT_EQ(held.view(), "ab");
  // The two values come from different sources and are compared by content.
  EXPECT_TRUE(ops::equal(Value(*to_bytes_cast(Value(Str{"abc"}))),
                         Value(*to_bytes_cast(ints({97, 98, 99})))));
  EXPECT_EQ(repr(Value(Bytes::from("\x01\x02\x03\x04"))), "bytes(4)");
  EXPECT_EQ(repr(Value(Bytes{})), "bytes(0)");
  EXPECT_EQ(bytes_to_str(Bytes::from("hi"))->text.view(), "hi");
  // The byte 0xFF never occurs in valid UTF-8.
  EXPECT_EQ(bytes_to_str(Bytes::from("\xFF")).error().view(), "bytes are not valid UTF-8");
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

TEST(Bytes, LinesAreKeptPerContent) {
  const Bytes a = Bytes::from("one\ntwo\r\nthree");
  const Bytes b = Bytes::from(std::string("one\ntwo\r\nthree"));  // another record, same content
  auto la = bytes_lines(a);
  auto lb = bytes_lines(b);
  ASSERT_TRUE(la);
  ASSERT_TRUE(lb);
  EXPECT_EQ(la->len_lines(), 3u);
  EXPECT_EQ(la->text().data(), lb->text().data());  // one shared table
  EXPECT_EQ(la->byte_to_line_column(9), (std::pair<std::uint32_t, std::uint32_t>{2, 0}));
  const Bytes bad = Bytes::from("ok\n\xff");
  auto first = bytes_lines(bad);
  // Equal content in a separate value must give the same failure as the first request.
  auto again = bytes_lines(Bytes::from("ok\n\xff"));
  ASSERT_FALSE(first);
  ASSERT_FALSE(again);
  EXPECT_EQ(std::string(first.error().view()), "bytes are not valid UTF-8");
  EXPECT_EQ(first.error(), again.error());
}

}  // namespace
}  // namespace morvane::library
