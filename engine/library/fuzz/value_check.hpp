/*
 * Turns the input into a small stack program whose opcodes push values or build new ones from
 * those on top, then exercises the values left on the stack. decode draws its bytes through
 * Reader, and check_values applies the unary operations to each value and the binary ones to
 * ordered pairs. Most results are thrown away, because those calls only have to return; the
 * equality operators and repr are the ones whose answers count.
 */
#pragma once
// Decodes bytes into values and runs every operator on them: nothing may crash, `!=`
// must be the negation of `==`, and representation always answers. Shared by the
// libFuzzer target and the corpus replay test.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundations.hpp"
#include "text.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/utils/scalar.hpp"

namespace morvane::library::fuzz {

// A forward cursor over bytes it does not own, so the buffer must outlive it. Reads past the end
// give zeros, which lets decode finish a half-read value without checking lengths.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t word() {
    std::uint64_t v = 0;
    // The first byte is the lowest, whatever the platform; bytes 1 and 2 at the end of the input
    // give 513.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{byte()} << (8 * i);
    return v;
  }
  double number() {
    // Mostly small readable numbers, sometimes any bit pattern (NaN and the infinities too).
    const std::uint8_t mode = byte();
    // Quarter steps from -32 to 31.75; a byte of 130 gives 0.5.
    if (mode < 200) return (static_cast<int>(byte()) - 128) / 4.0;
    return std::bit_cast<double>(word());
  }
  std::string text() {
    const std::size_t n = byte() % 24;
    std::string s;
    // Stops at the end of the input instead of padding with zero bytes. The bytes are arbitrary
    // and need not be valid UTF-8.
    for (std::size_t i = 0; i < n && !done(); ++i) s += static_cast<char>(byte());
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline std::vector<Value> decode(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  std::vector<Value> stack;
  // Takes up to n values off the top and keeps their order: from x, y, z a request for two returns
  // y, z and leaves x. A short stack gives fewer values, an empty one none.
  auto pop_n = [&](std::size_t n) {
    n = std::min(n, stack.size());
    std::vector<Value> out(std::make_move_iterator(stack.end() - static_cast<std::ptrdiff_t>(n)),
                           std::make_move_iterator(stack.end()));
    // The moved-from slots must go, or later opcodes would work on emptied values.
    stack.resize(stack.size() - n);
    return out;
  };
  // Each pass consumes at least the opcode byte and adds at most one value, so the loop ends and
  // the stack never exceeds 64.
  while (!r.done() && stack.size() < 64) {
    switch (r.byte() % 24) {
      case 0:
        stack.emplace_back();
        break;
      case 1:
        stack.emplace_back(AutoValue{});
        break;
      case 2:
        stack.emplace_back(r.byte() % 2 == 1);
        break;
      case 3:
        stack.emplace_back(static_cast<std::int64_t>(r.word()));
        break;
      case 4:
        // Sign extension gives -128 to 127, so a byte of 255 is -1; small integers would be rare
        // among the full words of the case above.
        stack.emplace_back(static_cast<std::int64_t>(static_cast<std::int8_t>(r.byte())));
        break;
      case 5:
        stack.emplace_back(r.number());
        break;
      case 6:
        // Braces evaluate left to right, so the numbers are read in member order. Parentheses
        // would not promise that, and one input could then decode differently.
        stack.emplace_back(
            Length{utils::Scalar(r.number()).get(), utils::Scalar(r.number()).get()});
        break;
      case 7:
        stack.emplace_back(Angle{utils::Scalar(r.number()).get()});
        break;
      case 8:
        stack.emplace_back(Ratio{utils::Scalar(r.number()).get()});
        break;
      case 9:
        stack.emplace_back(
            Rel{Ratio{utils::Scalar(r.number()).get()},
                Length{utils::Scalar(r.number()).get(), utils::Scalar(r.number()).get()}});
        break;
      case 10:
        stack.emplace_back(Fr{utils::Scalar(r.number()).get()});
        break;
      case 11:
        stack.emplace_back(Str{SharedString(r.text())});
        break;
      case 12:
        // A refused label pushes nothing.
        if (auto l = label_construct(r.text())) stack.emplace_back(*l);
        break;
      case 13:
        // The items may be containers themselves, so repeated opcodes build nested values.
        stack.emplace_back(Array{utils::CowVec<Value>(pop_n(r.byte() % 5))});
        break;
      case 14: {
        Dict d;
        auto items = pop_n(r.byte() % 5);
        // Keys come from a to d only, so the items of one dictionary can collide on a key.
        for (auto& v : items)
          d.make_mut().entries.insert(std::string(1, static_cast<char>('a' + r.byte() % 4)),
                                      std::move(v));
        stack.emplace_back(std::move(d));
        break;
      }
      case 15: {
        Decimal d;
        d.lo = static_cast<std::uint32_t>(r.word());
        // The upper words are often left zero, which mixes small coefficients with ones that use
        // all 96 bits.
        d.mid = r.byte() % 2 ? static_cast<std::uint32_t>(r.word()) : 0;
        d.hi = r.byte() % 4 == 0 ? static_cast<std::uint32_t>(r.word()) : 0;
        d.scale = r.byte() % 29;
        d.negative = r.byte() % 2 == 1;
        stack.emplace_back(d);
        break;
      }
      case 16: {
        // The seconds are read first because their sign decides that of the nanoseconds: -3
        // seconds with a remainder of 5 gives -5.
        const auto s = static_cast<std::int64_t>(r.word());
        stack.emplace_back(Duration{
            s, static_cast<std::int32_t>((s < 0 ? -1 : 1) *
                                         static_cast<std::int32_t>(r.word() % 1000000000))});
        break;
      }
      case 17:
        stack.emplace_back(Version{utils::CowVec<std::uint32_t>({r.byte(), r.byte()})});
        break;
      case 18:
        stack.emplace_back(Bytes::from(r.text()));
        break;
      case 19:
        stack.emplace_back(Content::make(TextElem{Str{SharedString(r.text())}}));
        break;
      case 20:
        // Replaces the top value, so the stack does not grow; repeating the opcode takes the type
        // of a type.
        if (!stack.empty()) stack.back() = Value(type_of(stack.back()));
        break;
      case 21: {
        std::vector<Arg> args;
        // Arguments are positional or all share the name n, so a list can hold the same name
        // twice.
        for (auto& v : pop_n(r.byte() % 4)) {
          args.push_back(Arg{
              Span{}, r.byte() % 2 ? std::optional<SharedString>(SharedString("n")) : std::nullopt,
              std::move(v), Span{}});
        }
        stack.emplace_back(Args(Span::detached(), std::move(args)));
        break;
      }
      case 22: {
        Datetime d;
        // Date and time are chosen independently, so either may be absent. Days stop at 28, which
        // exists in every month.
        if (r.byte() % 2) {
          d.year = static_cast<std::int16_t>(r.word());
          d.month = 1 + r.byte() % 12;
          d.day = 1 + r.byte() % 28;
        }
        if (r.byte() % 2) {
          d.hour = r.byte() % 24;
          d.minute = r.byte() % 60;
          d.second = r.byte() % 60;
        }
        stack.emplace_back(d);
        break;
      }
      default: {
        // A block of content joined from what is on the stack.
        auto items = pop_n(2);
        // The operands have left the stack whether or not the join succeeds; a lone value is
        // dropped.
        if (items.size() == 2) {
          if (auto j = ops::join(items[0], items[1])) stack.push_back(std::move(*j));
        }
        break;
      }
    }
  }
  return stack;
}

// Repetition by a large count is legal and only slow; the fuzzer skips it.
inline bool cheap(const Value& a, const Value& b) {
  auto big = [](const Value& v) {
    const std::int64_t* i = v.get_if<std::int64_t>();
    return i != nullptr && (*i > 64 || *i < -64);
  };
  // A large integer matters only beside a string, array or content: 65 with a string is skipped,
  // while 64 with a string or 65 with a float still runs.
  return !(big(a) || big(b)) ||
         (a.kind() != Value::Kind::Str && b.kind() != Value::Kind::Str &&
          a.kind() != Value::Kind::Array && b.kind() != Value::Kind::Array &&
          a.kind() != Value::Kind::Content && b.kind() != Value::Kind::Content);
}

inline bool check_values(const std::uint8_t* data, std::size_t size) {
  const std::vector<Value> values = decode(data, size);
  bool ok = true;
  WarningSink sink = WarningSink::none();
  for (const Value& v : values) {
    // Failures accumulate instead of returning, so the remaining operators still run on this
    // input.
    ok &= !repr(v).empty();
    (void)debug(v);
    (void)display(v);
    (void)value_hash128(v);
    (void)ops::pos(v);
    (void)ops::neg(v);
    (void)ops::not_(v);
    // The names are tried on values of every kind, so absent fields are looked up too; a and n
    // match names that decode gives to entries and arguments.
    for (const char* name : {"em", "abs", "ratio", "length", "minor", "a", "n", "text", "x"})
      (void)field(v, name, sink);
  }
  // Pairs grow with the square of the count, so twelve values bound them at 144, both orders and
  // each value with itself included.
  const std::size_t n = std::min<std::size_t>(values.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const Value &a = values[i], &b = values[j];
      const bool eq = ops::equal(a, b);
      // The result is read without a test, so equality must give a boolean for every pair of
      // kinds.
      ok &= *ops::eq(a, b).get_if<bool>() == eq;
      ok &= *ops::neq(a, b).get_if<bool>() == !eq;
      // The C++ operator has to agree with the language's own equality.
      ok &= (a != b) == !eq;
      // A refusal is a legal answer here. Multiplication stays out of the list because it needs
      // the cost test first.
      for (auto op : {ops::add, ops::sub, ops::div, ops::and_, ops::or_, ops::lt, ops::leq, ops::gt,
                      ops::geq, ops::in_, ops::not_in, ops::join}) {
        (void)op(a, b);
      }
      if (cheap(a, b)) (void)ops::mul(a, b);
      (void)ops::compare(a, b);
    }
  }
  return ok;
}

}  // namespace morvane::library::fuzz
