#pragma once
// The field types of the image element beyond the format types: its loaded source, its
// ICC profile with the profile's bytes, and the hashes the element's table needs.

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/library/visualize/image/format.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::library::image {

// A profile as the user gave it, with the bytes it loaded to. As a value it is the
// source; in a style property it travels whole (see `IccCarrier`), so that reading it
// back from the styles still has the bytes.
struct IccSource {
  DataSource source;
  Bytes bytes;
  friend bool operator==(const IccSource& a, const IccSource& b) {
    return a.source == b.source && (a.bytes.p == b.bytes.p || a.bytes.view() == b.bytes.view());
  }
  void hash(utils::StableHasher& h) const;
};

// The style property's value of a loaded profile.
struct IccCarrier {
  IccSource icc;
  void debug(std::string& out) const { out += repr(); }
  std::string repr() const;
  friend bool operator==(const IccCarrier&, const IccCarrier&) = default;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
};

// The debug forms of the field types: their script values written out.
using morvane::library::debug_value;

inline void hash_value(utils::StableHasher& h, ImageFit f) {
  h.write_u8(static_cast<std::uint8_t>(f));
}
inline void hash_value(utils::StableHasher& h, ImageScaling s) {
  h.write_u8(static_cast<std::uint8_t>(s));
}

}  // namespace morvane::library::image

namespace morvane::library {

template <>
struct Cast<Derived<DataSource, Loaded>> {
  static Value into(const Derived<DataSource, Loaded>& d) {
    return Cast<DataSource>::into(d.source);
  }
  // Never cast from a value: the element's constructor loads the source itself.
  static bool castable(const Value&) { return false; }
  static HintedStrResult<Derived<DataSource, Loaded>> from(const Value& v) {
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<DataSource>::info(); }
};

template <>
struct Cast<image::IccSource> {
  static Value into(const image::IccSource& s) { return Cast<DataSource>::into(s.source); }
  // Only the carrier a set rule stores: a bare path has no bytes yet.
  static bool castable(const Value& v) { return dyn_cast<image::IccCarrier>(v) != nullptr; }
  static HintedStrResult<image::IccSource> from(const Value& v) {
    if (const auto* c = dyn_cast<image::IccCarrier>(v)) return c->icc;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<DataSource>::info(); }
};

inline void hash_value(utils::StableHasher& h, const Derived<DataSource, Loaded>& d) {
  ErasedHasher<utils::StableHasher> erased(h);
  d.source.hash(erased);
  d.derived.hash(h);
}

inline void hash_value(utils::StableHasher& h, const NonZero<std::uint64_t>& n) {
  h.write_u64(n.v);
}

}  // namespace morvane::library
