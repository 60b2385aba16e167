/*
 * Defines six questions about one location, each pairing a way to get its answer with a way to
 * hash it. The base template carries the location and span with their equality, hash and debug
 * text; each derived struct adds a name and the answer side. There, introspect reads through the
 * tracked handle, hash_answer feeds the answer to a hasher, and diagnose turns a history of
 * answers into a diagnostic.
 */
#pragma once
// What a location knows once the document is laid out: its page, its position, the
// page's numbering and supplement, its document and path. Each is a recorded question;
// the location type's methods `page`, `position` and `page-numbering` ask three of them.

#include <optional>
#include <string>

#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/model/numbering.hpp"

namespace morvane::library {

// Self is still incomplete when this base is instantiated, so the answer type is passed in as A
// instead of being read from Self. Self::kName works in debug because a member body is
// instantiated only on use.
template <class Self, class A>
struct LocationQuestion {
  using Answer = A;
  Location location{};
  Span span = Span::detached();
  friend bool operator==(const LocationQuestion&, const LocationQuestion&) = default;
  // The span counts here as in equality, so one location asked about from two spans makes two
  // distinct questions.
  void hash(utils::StableHasher& h) const {
    h.write_u128(location.v);
    h.write_u64(span.into_raw());
  }
  void debug(std::string& out) const {
    out += Self::kName;
    // Only the low 16 bits are printed: a low word of 0x12345 shows as 9029. Different locations
    // can therefore print alike.
    out += "(Location(" + std::to_string(location.v.lo & 0xFFFF) + "), " +
           std::to_string(span.into_raw()) + ")";
  }
};

struct PageIntrospection : LocationQuestion<PageIntrospection, std::uint64_t> {
  static constexpr const char* kName = "PageIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) { h.write_usize(a); }
};

struct PositionIntrospection : LocationQuestion<PositionIntrospection, PagedPosition> {
  static constexpr const char* kName = "PositionIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) { a.hash(h); }
};

struct PageNumberingIntrospection
    : LocationQuestion<PageNumberingIntrospection, std::optional<Numbering>> {
  static constexpr const char* kName = "PageNumberingIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a);
};

struct PageSupplementIntrospection : LocationQuestion<PageSupplementIntrospection, Content> {
  static constexpr const char* kName = "PageSupplementIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) { h.write_u128(a.hash128()); }
};

struct PathIntrospection : LocationQuestion<PathIntrospection, std::optional<SharedString>> {
  static constexpr const char* kName = "PathIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  // The leading 0 or 1 keeps a missing path apart from an empty one, which writes 1 and then the
  // empty string.
  static void hash_answer(utils::StableHasher& h, const Answer& a) {
    h.write_usize(a ? 1 : 0);
    if (a) h.write_str(a->view());
  }
};

struct DocumentIntrospection : LocationQuestion<DocumentIntrospection, std::optional<Location>> {
  static constexpr const char* kName = "DocumentIntrospection";
  Answer introspect(Engine&, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) {
    h.write_usize(a ? 1 : 0);
    if (a) h.write_u128(a->v);
  }
};

// The location type's methods.
Scope location_methods_scope();

}  // namespace morvane::library
