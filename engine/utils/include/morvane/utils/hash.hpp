#pragma once
// The engine's one deterministic 128-bit hash (SipHash-1-3, 128-bit output, zero key)
// and the wrappers that keep such a hash beside a large value.

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::utils {

// Low half is the first finalisation half, high half the second.
struct Hash128 {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  friend constexpr bool operator==(Hash128, Hash128) = default;
  friend constexpr auto operator<=>(Hash128, Hash128) = default;
};

// The compiler's signed 128-bit integer; `__extension__` keeps -Wpedantic quiet.
__extension__ typedef __int128 Int128;

class StableHasher {
 public:
  void write(const void* data, std::size_t len);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

  void write_u8(std::uint8_t v) { write_small(v, 1); }
  void write_i8(std::int8_t v) { write_u8(static_cast<std::uint8_t>(v)); }
  void write_u16(std::uint16_t v);
  void write_i16(std::int16_t v) { write_u16(static_cast<std::uint16_t>(v)); }
  void write_u32(std::uint32_t v);
  void write_i32(std::int32_t v) { write_u32(static_cast<std::uint32_t>(v)); }
  void write_u64(std::uint64_t v) {
    // Short path for every length, count and variant index: merge with the tail and
    // absorb exactly one block. Inline: element hashes write a hundred of these each.
    length_ += 8;
    if (ntail_ == 0) {
      absorb(v);
      return;
    }
    const unsigned shift = 8 * ntail_;
    absorb(tail_ | (v << shift));
    tail_ = v >> (64 - shift);
  }
  void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
  // Low half first, each half little-endian.
  void write_u128(Hash128 v) {
    write_u64(v.lo);
    write_u64(v.hi);
  }
  // Two's complement, 16 bytes little-endian.
  void write_i128(Int128 v) {
    __extension__ typedef unsigned __int128 U128;
    const auto bits = static_cast<U128>(v);
    write_u128({static_cast<std::uint64_t>(bits), static_cast<std::uint64_t>(bits >> 64)});
  }
  // Always 8 bytes, whatever the word size: hashes must agree across platforms.
  void write_usize(std::uint64_t v) { write_u64(v); }
  void write_isize(std::int64_t v) { write_i64(v); }
  // No length: the 0xFF terminator cannot occur inside UTF-8.
  void write_str(std::string_view text);

  // The high half of the 128-bit digest of what was written so far.
  std::uint64_t finish() const { return finish128().hi; }
  Hash128 finish128() const;

  // The same state: what is written next ends in the same digest.
  friend bool operator==(const StableHasher&, const StableHasher&) = default;

 private:
  // One SipHash compression round over a block of eight bytes.
  void absorb(std::uint64_t m) {
    v3_ ^= m;
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
    v0_ ^= m;
  }
  void write_small(std::uint64_t v, unsigned bytes);

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL ^ 0xee;  // 128-bit output mode
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t length_ = 0;
  std::uint64_t tail_ = 0;
  unsigned ntail_ = 0;
};

// Hash streams of plain values. Types of the engine add overloads of `hash_value`
// in their own namespace (found by argument-dependent lookup) or a member `hash`.
inline void hash_value(StableHasher& h, bool v) { h.write_u8(v ? 1 : 0); }
inline void hash_value(StableHasher& h, std::uint8_t v) { h.write_u8(v); }
inline void hash_value(StableHasher& h, std::int8_t v) { h.write_i8(v); }
inline void hash_value(StableHasher& h, std::uint16_t v) { h.write_u16(v); }
inline void hash_value(StableHasher& h, std::int16_t v) { h.write_i16(v); }
inline void hash_value(StableHasher& h, std::uint32_t v) { h.write_u32(v); }
inline void hash_value(StableHasher& h, std::int32_t v) { h.write_i32(v); }
inline void hash_value(StableHasher& h, unsigned long v) { h.write_u64(v); }
inline void hash_value(StableHasher& h, long v) { h.write_i64(v); }
inline void hash_value(StableHasher& h, unsigned long long v) { h.write_u64(v); }
inline void hash_value(StableHasher& h, long long v) { h.write_i64(v); }
void hash_value(StableHasher& h, double v);
inline void hash_value(StableHasher& h, std::string_view v) { h.write_str(v); }
inline void hash_value(StableHasher& h, const std::string& v) { h.write_str(v); }
inline void hash_value(StableHasher& h, Hash128 v) { h.write_u128(v); }

template <class T>
concept MemberHashable = requires(const T& v, StableHasher& h) {
  v.hash(h);
};

template <MemberHashable T>
void hash_value(StableHasher& h, const T& v) {
  v.hash(h);
}

template <class T>
void hash_value(StableHasher& h, const std::optional<T>& v) {
  h.write_usize(v ? 1 : 0);
  if (v) hash_value(h, *v);
}

template <class T>
void hash_value(StableHasher& h, const std::vector<T>& v) {
  h.write_usize(v.size());
  for (const auto& item : v) hash_value(h, item);
}

template <class T>
Hash128 hash128(const T& value) {
  StableHasher h;
  hash_value(h, value);
  return h.finish128();
}

// One 128-bit hash read and written atomically; 0 means "not computed yet". A cell is
// only ever set to the one hash of what it stands for (threads that race store the same
// number) or cleared while its owner holds it alone, so two words published by a flag
// do: a reader that sees the flag sees both words. A 16-byte atomic would be a locked
// library call on every read, and copies of hashed entries read it all the time.
class HashLock {
 public:
  HashLock() = default;
  // Never throws: vectors of hashed entries then move them rather than copy.
  HashLock(const HashLock& other) noexcept { set(other.get()); }
  HashLock& operator=(const HashLock& other) noexcept {
    set(other.get());
    return *this;
  }
  Hash128 get() const noexcept {
    if (ready_.load(std::memory_order_acquire) == 0) return {};
    return Hash128{lo_.load(std::memory_order_relaxed), hi_.load(std::memory_order_relaxed)};
  }
  void set(Hash128 v) const noexcept {
    if (v == Hash128{}) {
      ready_.store(0, std::memory_order_release);
      lo_.store(0, std::memory_order_relaxed);
      hi_.store(0, std::memory_order_relaxed);
      return;
    }
    lo_.store(v.lo, std::memory_order_relaxed);
    hi_.store(v.hi, std::memory_order_relaxed);
    ready_.store(1, std::memory_order_release);
  }
  void reset() noexcept { set({}); }

 private:
  mutable std::atomic<std::uint64_t> lo_{0};
  mutable std::atomic<std::uint64_t> hi_{0};
  mutable std::atomic<std::uint8_t> ready_{0};
};

// A value whose hash is computed on first use and then stands for it.
template <class T>
class LazyHash {
 public:
  explicit LazyHash(T value) : value_(std::move(value)) {}
  const T& get() const { return value_; }
  const T* operator->() const { return &value_; }
  const T& operator*() const { return value_; }

  Hash128 hash128() const {
    Hash128 h = lock_.get();
    if (h == Hash128{}) {
      // Two threads may both compute it; they store the same number.
      h = morvane::utils::hash128(value_);
      lock_.set(h);
    }
    return h;
  }
  void hash(StableHasher& h) const { h.write_u128(hash128()); }

 private:
  HashLock lock_;
  T value_;
};

// A value whose hash was fixed when the wrapper was made (e.g. from its source bytes).
template <class T>
class ManuallyHash {
 public:
  ManuallyHash(T value, Hash128 hash) : hash_(hash), value_(std::move(value)) {}
  const T& get() const { return value_; }
  const T* operator->() const { return &value_; }
  const T& operator*() const { return value_; }
  Hash128 hash128() const { return hash_; }
  void hash(StableHasher& h) const { h.write_u128(hash_); }

 private:
  Hash128 hash_;
  T value_;
};

}  // namespace morvane::utils
