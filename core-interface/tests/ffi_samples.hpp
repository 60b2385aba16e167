#pragma once
// Sample values for the codec tests: Sampler<T>::make(k) gives the k-th sample of a type
// (empty lists, absent optionals and zeros at k = 0; full lists, present optionals,
// non-ASCII text and integer extremes above). The generated tables add the declared types.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/ffi/wire.hpp"

namespace quarnel::ffi::samples {

template <class T>
struct Sampler;

template <class T>
struct IntSampler {
  static constexpr int variants = 4;
  static T make(int k) {
    const T v[] = {0, std::numeric_limits<T>::max(), std::numeric_limits<T>::min(),
                   static_cast<T>(7)};
    return v[k % 4];
  }
};
template <>
struct Sampler<std::uint8_t> : IntSampler<std::uint8_t> {};
template <>
struct Sampler<std::int32_t> : IntSampler<std::int32_t> {};
template <>
struct Sampler<std::uint32_t> : IntSampler<std::uint32_t> {};
template <>
struct Sampler<std::int64_t> : IntSampler<std::int64_t> {};
template <>
struct Sampler<std::uint64_t> : IntSampler<std::uint64_t> {};

template <>
struct Sampler<bool> {
  static constexpr int variants = 2;
  static bool make(int k) { return k % 2 == 1; }
};
template <>
struct Sampler<double> {
  static constexpr int variants = 4;
  static double make(int k) {
    const double v[] = {0.0, -0.0, 1.5e300, -std::numeric_limits<double>::infinity()};
    return v[k % 4];
  }
};
template <>
struct Sampler<std::string> {
  static constexpr int variants = 3;
  static std::string make(int k) {
    const char* v[] = {"", "Grüße, 世界 ✓ 🙂", "a"};
    return v[k % 3];
  }
};
template <>
struct Sampler<Bytes> {
  static constexpr int variants = 2;
  static Bytes make(int k) { return k % 2 ? Bytes{0, 255, 1, 0x80} : Bytes{}; }
};
template <class T>
struct Sampler<std::optional<T>> {
  static constexpr int variants = 2;
  static std::optional<T> make(int k) {
    if (k % 2 == 0) return std::nullopt;
    return Sampler<T>::make(k / 2 + 1);
  }
};
template <class T>
struct Sampler<std::vector<T>> {
  static constexpr int variants = 2;
  static std::vector<T> make(int k) {
    if (k % 2 == 0) return {};
    return {Sampler<T>::make(k), Sampler<T>::make(k + 1)};
  }
};
template <>
struct Sampler<std::map<std::string, std::string>> {
  static constexpr int variants = 2;
  static std::map<std::string, std::string> make(int k) {
    if (k % 2 == 0) return {};
    return {{"a", "1"}, {"ü", "二"}, {"", ""}};
  }
};

// What the tests need of one declared type, with the type erased.
struct Probe {
  std::string name;
  std::vector<Bytes> encodings;                 // of its samples
  std::function<bool()> values_round_trip;      // decode(encode(v)) == v for every sample
  std::function<Bytes(const Bytes&)> reencode;  // strict decode of the whole input, encode again
  std::function<void(const Bytes&)> decode;     // strict decode alone
};

inline Bytes bytes_of(CoreBuffer b) {
  Bytes out(b.data, b.data + b.len);
  if (b.capacity != 0) std::free(b.data);
  return out;
}

template <class T>
Probe probe(const char* name) {
  constexpr int n = Sampler<T>::variants + 2;
  Probe p;
  p.name = name;
  for (int k = 0; k < n; ++k) p.encodings.push_back(bytes_of(encode(Sampler<T>::make(k))));
  p.values_round_trip = [] {
    for (int k = 0; k < n; ++k) {
      const T v = Sampler<T>::make(k);
      const Bytes e = bytes_of(encode(v));
      if (!(decode<T>(e.data(), e.size()) == v)) return false;
    }
    return true;
  };
  p.reencode = [](const Bytes& in) { return bytes_of(encode(decode<T>(in.data(), in.size()))); };
  p.decode = [](const Bytes& in) { (void)decode<T>(in.data(), in.size()); };
  return p;
}

}  // namespace quarnel::ffi::samples
