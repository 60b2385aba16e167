// Value hashing: the item feed per variant, the same for every hasher.

#include <gtest/gtest.h>

#include <cmath>

#include "../src/feed.hpp"
#include "fake_world.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/label.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

// Records every item with its kind, so two feeds compare item by item.
struct Recorder {
  // In the order they were fed. Order is part of the comparison, so the same items in another
  // order count as a different feed.
  std::vector<std::string> items;
  // Keeps the kind beside the value, so a u32 of 5 ("u32:5") and an i64 of 5 ("i64:5") do not
  // compare equal although the digits match.
  void put(const char* kind, const std::string& v) { items.push_back(std::string(kind) + ":" + v); }
  void write(const void* data, std::size_t len) {
    put("bytes", std::string(static_cast<const char*>(data), len));
  }
  // to_string takes the byte as an integer, so 1 is recorded as "u8:1" and not as a character.
  void write_u8(std::uint8_t v) { put("u8", std::to_string(v)); }
  void write_u16(std::uint16_t v) { put("u16", std::to_string(v)); }
  void write_u32(std::uint32_t v) { put("u32", std::to_string(v)); }
  void write_i32(std::int32_t v) { put("i32", std::to_string(v)); }
  void write_u64(std::uint64_t v) { put("u64", std::to_string(v)); }
  void write_i64(std::int64_t v) { put("i64", std::to_string(v)); }
  void write_u128(utils::Hash128 v) {
    put("u128", std::to_string(v.lo) + "/" + std::to_string(v.hi));
  }
  void write_i128(utils::Int128 v) { put("i128", std::to_string(static_cast<std::int64_t>(v))); }
  void write_usize(std::uint64_t v) { put("usize", std::to_string(v)); }
  void write_isize(std::int64_t v) { put("isize", std::to_string(v)); }
  void write_str(std::string_view s) { put("str", std::string(s)); }
};

// Feeds the value straight into the recorder, with the hasher type known at compile time.
std::vector<std::string> direct(const Value& v) {
  Recorder r;
  feed::value(r, v);
  return r.items;
}
// Feeds the same value through the DynHasher interface. The wrapper passes each call on to `r`, so
// the items are read from there afterwards.
std::vector<std::string> erased(const Value& v) {
  Recorder r;
  ErasedHasher<Recorder> e(r);
  hash_value(static_cast<DynHasher&>(e), v);
  return r.items;
}

struct Probe {
  int n;
  void debug(std::string& out) const { out += "Probe"; }
  std::string repr() const { return "probe"; }
  void hash(DynHasher& h) const { h.write_i64(n); }
  friend bool operator==(const Probe&, const Probe&) = default;
  static const TypeRecord& type_record() {
    static const TypeRecord r{"probe", "probe", "Probe", "",      "", "Probe", {},
                              nullptr, nullptr, {},      nullptr, {}, {}};
    return r;
  }
};

// One value per variant, in the union's order. The test below uses the position in this list as
// the expected variant index, so a new variant must be inserted at its own index, not appended at
// will.
std::vector<Value> one_of_each() {
  Symbol sym;
  sym.single = "x";
  Args args(node(1, 2), {Arg{node(1, 3), SharedString("k"), I(1), node(1, 4)},
                         Arg{node(1, 5), std::nullopt, S("v"), node(1, 6)}});
  Module m;
  m.name = SharedString("m");
  Func f;
  f.span = node(1, 9);
  Styles styles;
  styles.list.push_back(Style{Content::empty().elem(), 0, I(3), node(1, 7), {}});
  return {Value(),
          Value(AutoValue{}),
          B(true),
          I(-5),
          F(0.5),
          Value(Length{1, 2}),
          Deg(45),
          Pct(50),
          RelOf(50, 1, 2),
          FrOf(1),
          Value(Color{}),
          Value(Gradient{}),
          Value(Tiling{}),
          Value(sym),
          Ver({1, 2}),
          S("text"),
          Value(Bytes::from("abc")),
          Value(*label_construct("intro")),
          Date(2024, 5, 6),
          Dec(-150, 2),
          Dur(3, 4),
          Text("t"),
          Value(styles),
          Arr({I(1), Arr({S("a")})}),
          DictOf({{"a", I(1)}, {"b", Arr({})}}),
          Value(f),
          Value(args),
          Value(type_of(I(1))),
          Value(m),
          into_dyn(Probe{7})};
}

TEST(ValueHash, SameItemsForTheStableAndTheErasedHasher) {
  const auto values = one_of_each();
  ASSERT_EQ(values.size(), 30u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto a = direct(values[i]);
    // A difference here means a value's hash would depend on which way it was hashed.
    EXPECT_EQ(a, erased(values[i])) << i;
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], "isize:" + std::to_string(i));  // the variant index leads
  }
}

TEST(ValueHash, ItemsOfCollections) {
  // The length is fed even when it is 0, after the variant index.
  EXPECT_EQ(direct(Arr({})), (std::vector<std::string>{"isize:23", "usize:0"}));
  EXPECT_EQ(direct(DictOf({})), (std::vector<std::string>{"isize:24", "usize:0"}));
  // Arguments feed the span of the call before their count, so equal arguments from different
  // calls give different items.
  EXPECT_EQ(direct(Value(Args(node(1, 2), {}))),
            (std::vector<std::string>{"isize:26", "u64:" + std::to_string(node(1, 2).into_raw()),
                                      "usize:0"}));
  // Variant 24, one entry, the key, then the value with its own variant index: 3 for an integer,
  // followed by 1.
  EXPECT_EQ(direct(DictOf({{"a", I(1)}})),
            (std::vector<std::string>{"isize:24", "usize:1", "str:a", "isize:3", "i64:1"}));
  // Elements are fed in full one after another: true is index 2 and a byte, none is index 0 with
  // nothing after it.
  EXPECT_EQ(direct(Arr({B(true), Value()})),
            (std::vector<std::string>{"isize:23", "usize:2", "isize:2", "u8:1", "isize:0"}));
  const Args args(node(1, 2), {Arg{node(1, 3), SharedString("k"), I(1), node(1, 4)}});
  // Each argument feeds its span, a marker for the name (1 when there is one) with the name
  // itself, the value, and last the value's span.
  EXPECT_EQ(direct(Value(args)),
            (std::vector<std::string>{"isize:26", "u64:" + std::to_string(node(1, 2).into_raw()),
                                      "usize:1", "u64:" + std::to_string(node(1, 3).into_raw()),
                                      "isize:1", "str:k", "isize:3", "i64:1",
                                      "u64:" + std::to_string(node(1, 4).into_raw())}));
}

TEST(ValueHash, Distinctions) {
  auto h = [](const Value& v) { return value_hash128(v); };
  EXPECT_NE(h(Value()), h(Value(AutoValue{})));
  // Equal as numbers, yet the variant index differs: 3 for the integer, 4 for the float.
  EXPECT_NE(h(I(1)), h(F(1.0)));
  // Zero and negative zero compare equal in C++ but must hash apart.
  EXPECT_NE(h(F(0.0)), h(F(-0.0)));
  // A NaN does not equal itself, yet the same NaN has to hash alike; the next line shows that
  // another payload counts as another value.
  EXPECT_EQ(h(F(std::nan(""))), h(F(std::nan(""))));
  EXPECT_NE(h(F(std::nan("1"))), h(F(std::nan("2"))));
  // Insertion order counts: the same two entries in reverse give another hash.
  EXPECT_NE(h(DictOf({{"a", I(1)}, {"b", I(2)}})), h(DictOf({{"b", I(2)}, {"a", I(1)}})));
  // Both are one, written as 1 and 1.00; the scale takes part in the hash.
  EXPECT_NE(h(Dec(1, 0)), h(Dec(100, 2)));
  EXPECT_EQ(h(Value(*label_construct("a long label name here"))),
            h(Value(*label_construct("a long label name here"))));
  // Both are empty with length 0, so only the leading index, 23 or 24, tells them apart.
  EXPECT_NE(h(Arr({})), h(DictOf({})));
  EXPECT_NE(h(Arr({})), h(Value(Args{})));
  // Dynamic values feed their type first.
  const auto probe = direct(into_dyn(Probe{7}));
  // Three items: the variant index, the type, then what Probe::hash writes.
  ASSERT_EQ(probe.size(), 3u);
  EXPECT_EQ(probe[2], "i64:7");
}

TEST(ValueHash, BytesContentHashComputedOnce) {
  const Value b(Bytes::from("some bytes"));
  // The counter is read first and compared as a difference, so hashes computed by earlier tests do
  // not matter.
  const std::uint64_t before = bytes_hash_computations();
  const auto first = value_hash128(b);
  // The copy must reuse the hash already computed for the original, hence a single computation for
  // both calls.
  const Value copy = b;
  const auto second = value_hash128(copy);
  EXPECT_EQ(first, second);
  EXPECT_EQ(bytes_hash_computations() - before, 1u);
  // Equal content in another buffer hashes alike.
  EXPECT_EQ(value_hash128(Value(Bytes::from("some bytes"))), first);
}

}  // namespace
}  // namespace morvane::library
