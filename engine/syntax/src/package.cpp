/*
 * Turns package references, versions and version bounds into structs and back into text, and
 * checks a package manifest against the reference it was requested by. PackageRef::from_str peels
 * its text from the left and hands the tail to PackageVersion::from_str, which shares dot
 * splitting and number parsing with VersionBound::from_str. The first failure ends a parse and
 * comes back as a message in std::expected. PackageManifest::validate compares name and version,
 * then tests the compiler bound through version_meets.
 */
#include "morvane/syntax/package.hpp"

#include <charconv>

#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::syntax {
namespace {

// Empty pieces are kept: "1..2" gives "1", "" and "2", and empty input gives one empty piece, so
// the result always has an element. The views point into text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// An unsigned 32-bit decimal: an optional "+", then one or more ASCII digits.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  // One plus is dropped here and from_chars accepts none, so "+7" gives 7 while "++7" fails.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first non-digit without an error, so the end check is what rejects
  // "12a". A value above 4294967295 sets ec instead.
  if (ec != std::errc() || end != s.data() + s.size() || s.front() == '-') return std::nullopt;
  return value;
}

}  // namespace

std::expected<PackageVersion, std::string> PackageVersion::from_str(std::string_view text) {
  const auto pieces = split_dots(text);
  std::uint32_t parts[3] = {};
  static constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  for (std::size_t i = 0; i < 3; ++i) {
    // An absent piece and an empty one get the same message: "1.2" and "1.2." both report a
    // missing patch version.
    if (i >= pieces.size() || pieces[i].empty())
      return std::unexpected("version number is missing " + std::string(kNames[i]) + " version");
    const auto n = parse_u32(pieces[i]);
    if (!n)
      return std::unexpected("`" + std::string(pieces[i]) + "` is not a valid " +
                             std::string(kNames[i]) + " version");
    parts[i] = *n;
  }
  // Tested after the three parts, so "1.x.3.4" complains about the minor version and not about the
  // extra component.
  if (pieces.size() > 3)
    return std::unexpected("version number has unexpected fourth component: `" +
                           std::string(pieces[3]) + "`");
  return PackageVersion{parts[0], parts[1], parts[2]};
}

std::string PackageVersion::str() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Minor and patch may be left off, but only from the right, so a patch is never set without a
// minor. A trailing dot is not an omission: "1." has an empty second piece, which parse_u32
// rejects.
std::expected<VersionBound, std::string> VersionBound::from_str(std::string_view text) {
  const auto pieces = split_dots(text);
  static constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  std::optional<std::uint32_t> parts[3];
  for (std::size_t i = 0; i < 3 && i < pieces.size(); ++i) {
    parts[i] = parse_u32(pieces[i]);
    if (!parts[i])
      return std::unexpected("`" + std::string(pieces[i]) + "` is not a valid " +
                             std::string(kNames[i]) + " version bound");
  }
  if (pieces.size() > 3)
    return std::unexpected("version bound has unexpected fourth component: `" +
                           std::string(pieces[3]) + "`");
  // The first piece always exists and a bad one has already returned, so parts[0] holds a value
  // here.
  return VersionBound{*parts[0], parts[1], parts[2]};
}

std::string VersionBound::str() const {
  std::string out = std::to_string(major);
  if (minor) out += "." + std::to_string(*minor);
  if (patch) out += "." + std::to_string(*patch);
  return out;
}

std::expected<PackageRef, std::string> PackageRef::from_str(std::string_view text) {
  if (!text.starts_with('@')) return std::unexpected("package specification must start with '@'");
  std::string_view rest = text.substr(1);
  // A missing slash yields npos, which the clamp turns into the whole rest. "@foo" therefore has
  // namespace "foo" and fails later on the missing name. The colon below works the same way.
  const std::size_t slash = std::min(rest.find('/'), rest.size());
  const std::string_view ns = rest.substr(0, slash);
  if (ns.empty()) return std::unexpected("package specification is missing namespace");
  if (!is_ident(ns))
    return std::unexpected("`" + std::string(ns) + "` is not a valid package namespace");
  rest.remove_prefix(slash);
  if (rest.starts_with('/')) rest.remove_prefix(1);
  const std::size_t colon = std::min(rest.find(':'), rest.size());
  const std::string_view name = rest.substr(0, colon);
  if (name.empty()) return std::unexpected("package specification is missing name");
  if (!is_ident(name))
    return std::unexpected("`" + std::string(name) + "` is not a valid package name");
  rest.remove_prefix(colon);
  if (rest.starts_with(':')) rest.remove_prefix(1);
  if (rest.empty()) return std::unexpected("package specification is missing version");
  auto version = PackageVersion::from_str(rest);
  if (!version) return std::unexpected(version.error());
  return PackageRef{std::string(ns), std::string(name), *version};
}

std::string PackageRef::str() const { return "@" + namespace_ + "/" + name + ":" + version.str(); }

void PackageRef::hash(utils::StableHasher& h) const {
  h.write_str(namespace_);
  h.write_str(name);
  h.write_u32(version.major);
  h.write_u32(version.minor);
  h.write_u32(version.patch);
}

// Compares from major down, and the first difference decides: 2.0.0 meets bound 1.5, 1.4.9 does
// not. A part left out of the bound accepts any value, so 1.0.0 meets bound 1.
bool version_meets(std::uint32_t major, std::uint32_t minor, std::uint32_t patch,
                   const VersionBound& bound) {
  if (major != bound.major) return major > bound.major;
  if (!bound.minor) return true;
  if (minor != *bound.minor) return minor > *bound.minor;
  if (!bound.patch) return true;
  return patch >= *bound.patch;
}

std::expected<void, std::string> PackageManifest::validate(const PackageRef& ref) const {
  return validate(ref, utils::version());
}

std::expected<void, std::string> PackageManifest::validate(const PackageRef& ref,
                                                           const utils::MorvaneVersion& v) const {
  // The namespace of ref takes no part in the comparison; name and version must match exactly.
  if (package.name != ref.name)
    return std::unexpected("package manifest contains mismatched name `" + package.name + "`");
  if (!(package.version == ref.version))
    return std::unexpected("package manifest contains mismatched version " + package.version.str());
  if (package.compiler) {
    if (!version_meets(v.major, v.minor, v.patch, *package.compiler))
      return std::unexpected("package requires Morvane " + package.compiler->str() +
                             " or newer (current version is " + v.str() + ")");
  }
  return {};
}

}  // namespace morvane::syntax
