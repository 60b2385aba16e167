#pragma once
// Locations as script values, and where a located element lies on the page. A location
// names one placed instance of an element; scripts only ever see "location(..)" and ask
// it for its page, position and page numbering.

#include <cstdint>
#include <string>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/axes.hpp"

namespace morvane::library {

struct NativeFuncData;

// The location as a dynamic value of the type `location`.
struct LocationValue {
  Location location;
  void debug(std::string& out) const;
  std::string repr() const { return "location(..)"; }
  friend bool operator==(const LocationValue& a, const LocationValue& b) {
    return a.location == b.location;
  }
  void hash(DynHasher& h) const { h.write_u128(location.v); }
  static const TypeRecord& type_record();
};

// A second, reproducible location derived from `l`, for elements that need several.
Location location_variant(Location l, std::uint64_t n);

template <>
struct Cast<Location> {
  static Value into(Location l) { return into_dyn(LocationValue{l}); }
  static bool castable(const Value& v) { return dyn_cast<LocationValue>(v) != nullptr; }
  static HintedStrResult<Location> from(const Value& v) {
    if (const auto* l = dyn_cast<LocationValue>(v)) return l->location;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&LocationValue::type_record()}); }
};

// Where an element lies in a paged document: its page, counted from 1, and the point on it.
struct PagedPosition {
  std::uint64_t page = 1;
  Point point;
  friend bool operator==(const PagedPosition&, const PagedPosition&) = default;
  void hash(utils::StableHasher& h) const {
    h.write_usize(page);
    utils::hash_value(h, point.x.to_raw());
    utils::hash_value(h, point.y.to_raw());
  }
};

// The dictionary scripts see: "page", "x", "y", in this order.
Dict paged_position_dict(const PagedPosition& p);
// Back from such a dictionary; the em part of a length is dropped.
HintedStrResult<PagedPosition> paged_position_from_value(const Value& v);

// The function `here`.
const NativeFuncData& here_function();

}  // namespace morvane::library
