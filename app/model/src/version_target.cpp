/*
 * Converts comparison targets to and from a small JSON text, and holds the time, text and hash
 * helpers that go with them. The text is an object with one key naming the kind, whose value is an
 * object holding the payload, if the kind has one. Encoding, decoding and hashing all ask the same
 * function which field a kind uses, so a new kind must be added there and to the name table.
 */
#include "quarnel/app/version_target.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "quarnel/app/page_value.hpp"

namespace quarnel::app::model {

namespace {

using Kind = CompareTarget::Kind;

// Indexed by the numeric value of the kind in both directions, so the order must match the enum.
// Stored texts contain these names; renaming one makes older texts unreadable.
constexpr std::array<std::string_view, 8> kCaseNames = {
    "lastRead", "uncommitted", "lastChange", "branch", "since", "commit", "request", "sinceReview"};

std::string_view case_name(Kind kind) { return kCaseNames[static_cast<std::size_t>(kind)]; }

enum class Payload { none, text, moment, number };

// Tells which single field of a target has meaning for a kind; the other fields are neither stored
// nor hashed.
Payload payload_of(Kind kind) {
  switch (kind) {
    case Kind::branch:
    case Kind::commit:
      return Payload::text;
    case Kind::since:
      return Payload::moment;
    case Kind::request:
    case Kind::since_review:
      return Payload::number;
    case Kind::last_read:
    case Kind::uncommitted:
    case Kind::last_change:
      return Payload::none;
  }
  return Payload::none;
}

void mix(std::size_t& seed, std::size_t value) {
  // The seed is shifted into itself, so the result depends on the order in which values are mixed.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

constexpr std::int64_t kOriginMicroseconds = 978307200LL * 1000000;

// Seconds from the origin above, with a fraction: a time 1.5 s after the origin gives 1.5, one
// before it a negative number.
double moment_of(WallTime time) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  // Subtracting before converting keeps the fraction exact to the microsecond.
  return static_cast<double>(us - kOriginMicroseconds) / 1e6;
}

WallTime wall_time_of(double moment) {
  // The clamp keeps the conversion defined for any stored number: about 290 years either
  // way, the clock's range in nanoseconds.
  const double us = std::round(moment * 1e6);
  const double limit = 9.0e15;
  // NaN would pass through the clamp, as it compares false with both bounds, and converting it to
  // an integer is undefined. It becomes 0, the origin itself.
  const double bounded = std::isnan(us) ? 0 : std::clamp(us, -limit, limit);
  return WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::microseconds(static_cast<std::int64_t>(bounded) + kOriginMicroseconds)));
}

// A branch named main becomes {"branch":{"_0":"main"}}, and a kind without payload
// {"lastRead":{}}.
std::string encode_compare_target(const CompareTarget& t) {
  page_bridge::PageValue inner = page_bridge::PageValue::object();
  switch (payload_of(t.kind)) {
    case Payload::none:
      break;
    case Payload::text:
      inner["_0"] = t.name;
      break;
    case Payload::moment:
      inner["_0"] = t.moment;
      break;
    case Payload::number:
      inner["_0"] = t.number;
      break;
  }
  page_bridge::PageValue outer = page_bridge::PageValue::object();
  outer[std::string(case_name(t.kind))] = std::move(inner);
  // Compact output on one line. With the replace handler, a name that is not valid UTF-8 gets
  // replacement characters; the default would throw.
  return outer.dump(-1, ' ', false, page_bridge::PageValue::error_handler_t::replace);
}

std::optional<CompareTarget> decode_compare_target(std::string_view text) {
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
  // the next check.
  const auto j = page_bridge::PageValue::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  // Exactly one known kind must be present. Unknown keys beside it are ignored, and two known ones
  // make the text ambiguous.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < kCaseNames.size(); ++i) {
    if (!j.contains(kCaseNames[i])) continue;
    if (found) return std::nullopt;  // two cases at once
    found = i;
  }
  if (!found) return std::nullopt;
  const auto& inner = j.at(kCaseNames[*found]);
  if (!inner.is_object()) return std::nullopt;
  CompareTarget t;
  t.kind = static_cast<Kind>(*found);
  const auto payload = payload_of(t.kind);
  // For these kinds the inner value must still be an object, but its contents are not looked at.
  if (payload == Payload::none) return t;
  const auto value = inner.find("_0");
  if (value == inner.end()) return std::nullopt;
  switch (payload) {
    case Payload::none:
      break;
    case Payload::text:
      if (!value->is_string()) return std::nullopt;
      t.name = value->get<std::string>();
      break;
    case Payload::moment:
      if (!value->is_number()) return std::nullopt;
      t.moment = value->get<double>();
      if (!std::isfinite(t.moment)) return std::nullopt;
      break;
    case Payload::number:
      // The parser stores whole numbers without a minus sign as unsigned, so the upper bound is
      // checked before the cast to signed. Negative ones take the next branch, and a fraction such
      // as 3.0 is refused.
      if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
          return std::nullopt;
        t.number = static_cast<std::int64_t>(value->get<std::uint64_t>());
      } else if (value->is_number_integer()) {
        t.number = value->get<std::int64_t>();
      } else {
        return std::nullopt;
      }
      break;
  }
  return t;
}

// Counts UTF-8 code points, not bytes, and never cuts one in half: with count 1, a leading
// two-byte letter is returned whole. Text shorter than the count comes back complete.
std::string leading_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0, seen = 0;
  while (i < text.size() && seen < count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++seen;
  }
  return std::string(text.substr(0, i));
}

// Hashes the kind and only the field it uses, so leftovers in other fields do not change the hash.
std::size_t hash_value(const CompareTarget& t) {
  std::size_t seed = 0;
  mix(seed, static_cast<std::size_t>(t.kind));
  switch (payload_of(t.kind)) {
    case Payload::none:
      break;
    case Payload::text:
      mix(seed, std::hash<std::string>{}(t.name));
      break;
    case Payload::moment:
      mix(seed, std::hash<double>{}(t.moment));
      break;
    case Payload::number:
      mix(seed, std::hash<std::int64_t>{}(t.number));
      break;
  }
  return seed;
}

std::string_view raw_value(CompareOnReopen choice) {
  return choice == CompareOnReopen::keep ? "keep" : "fresh";
}

// Reads back what raw_value writes. Any other text gives no value, which leaves the default to the
// caller.
std::optional<CompareOnReopen> compare_on_reopen(std::string_view stored) {
  if (stored == "fresh") return CompareOnReopen::fresh;
  if (stored == "keep") return CompareOnReopen::keep;
  return std::nullopt;
}

}  // namespace quarnel::app::model
