#pragma once
// Turning a link to a location into something an output file can point at: the anchor
// of the target in its document, and a relative URI when the target lives in another
// document of the output. The early resolver asks through recorded questions, so the
// compile loop sees whether anchors settled; the late one reads the final document and
// never fails.

#include <optional>
#include <string>

#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/introspection/introspector.hpp"

namespace morvane::library {

struct ResolvedLink {
  struct SameDocument {
    SharedString anchor;
  };
  struct CrossDocument {
    SharedString from_path;
    SharedString to_path;
    SharedString anchor;
  };
  std::variant<SameDocument, CrossDocument> v;

  // "#anchor", or the target's path relative to the linking document's directory,
  // percent-encoded byte by byte, with "#anchor" unless the anchor is empty. A linking
  // document at "/" has no directory: "containing document has invalid path".
  StrResult<std::string> into_relative_uri() const;
};

struct EarlyLinkResolver {
  Location location{};
  Span span = Span::detached();

  // "failed to determine link anchor", "link destination is not within a document",
  // "failed to resolve cross-link".
  StrResult<ResolvedLink> resolve(Engine& engine, Location target) const;
};

struct LateLinkResolver {
  const Introspector* introspector = nullptr;
  std::optional<SharedString> current_path;

  std::optional<ResolvedLink> resolve(Location target) const;
};

// The anchor assigned to a location, asked on behalf of the link at `span`.
struct LinkAnchorIntrospection {
  using Answer = std::optional<SharedString>;
  static constexpr const char* kName = "LinkAnchorIntrospection";
  Location location{};
  Span span = Span::detached();

  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const {
    return introspector_link_anchor(i, location);
  }
  // "link anchor assigned to the destination {name} did not stabilize" with the six
  // anchors observed.
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) {
    h.write_usize(a ? 1 : 0);
    if (a) h.write_str(a->view());
  }
  friend bool operator==(const LinkAnchorIntrospection&, const LinkAnchorIntrospection&) = default;
  void hash(utils::StableHasher& h) const {
    h.write_u64(span.into_raw());
    h.write_u128(location.v);
  }
  void debug(std::string& out) const;
};

// The relative form of `to` seen from the directory `dir`; both are absolute paths.
std::string relative_virtual_path(std::string_view dir, std::string_view to);
// Every byte but letters, digits and "-./_~" as "%XX".
std::string percent_encode_path(std::string_view path);

}  // namespace morvane::library
