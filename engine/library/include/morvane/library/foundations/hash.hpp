#pragma once
// Feeding values into hashers. Every hasher receives the same items for a value: the
// variant index, then the payload (value.cpp lists them). The stable hasher turns them
// into bytes directly; a dynamic object's own hash receives them through `DynHasher`,
// which forwards to whichever hasher the caller holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane/utils/hash.hpp"

namespace morvane::library {

class Value;

// A hasher behind a table of operations, with the item set of `utils::StableHasher`.
class DynHasher {
 public:
  virtual ~DynHasher() = default;
  virtual void write(const void* data, std::size_t len) = 0;
  virtual void write_u8(std::uint8_t v) = 0;
  virtual void write_u16(std::uint16_t v) = 0;
  virtual void write_u32(std::uint32_t v) = 0;
  virtual void write_i32(std::int32_t v) = 0;
  virtual void write_u64(std::uint64_t v) = 0;
  virtual void write_i64(std::int64_t v) = 0;
  virtual void write_u128(utils::Hash128 v) = 0;
  virtual void write_i128(utils::Int128 v) = 0;
  virtual void write_usize(std::uint64_t v) = 0;
  virtual void write_isize(std::int64_t v) = 0;
  virtual void write_str(std::string_view text) = 0;
};

// Any hasher with those items, lent as a `DynHasher`.
template <class H>
class ErasedHasher final : public DynHasher {
 public:
  explicit ErasedHasher(H& h) : h_(h) {}
  void write(const void* data, std::size_t len) override { h_.write(data, len); }
  void write_u8(std::uint8_t v) override { h_.write_u8(v); }
  void write_u16(std::uint16_t v) override { h_.write_u16(v); }
  void write_u32(std::uint32_t v) override { h_.write_u32(v); }
  void write_i32(std::int32_t v) override { h_.write_i32(v); }
  void write_u64(std::uint64_t v) override { h_.write_u64(v); }
  void write_i64(std::int64_t v) override { h_.write_i64(v); }
  void write_u128(utils::Hash128 v) override { h_.write_u128(v); }
  void write_i128(utils::Int128 v) override { h_.write_i128(v); }
  void write_usize(std::uint64_t v) override { h_.write_usize(v); }
  void write_isize(std::int64_t v) override { h_.write_isize(v); }
  void write_str(std::string_view text) override { h_.write_str(text); }

 private:
  H& h_;
};

// The value's items fed to the stable hasher, and to any hasher lent as a `DynHasher`.
void hash_value(utils::StableHasher& h, const Value& v);
void hash_value(DynHasher& h, const Value& v);
utils::Hash128 value_hash128(const Value& v);

// How often a bytes value's content hash was computed in this process (each buffer once).
std::uint64_t bytes_hash_computations();

}  // namespace morvane::library
