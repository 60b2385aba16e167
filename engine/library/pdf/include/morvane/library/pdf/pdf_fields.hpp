#pragma once
// The field types of the pdf module's elements: the kinds of artifacts and marker tags,
// how an attached file relates to the document, and the attachment's path with the name
// it resolved to.

#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/path.hpp"

namespace morvane::library::pdf {

// In the order documents list them; the numbering is also what is stored.
enum class ArtifactKind : std::uint8_t {
  Header,
  Footer,
  Watermark,
  PageNumber,
  LineNumber,
  Redaction,
  Bates,
  Page,
  PaginationOther,
  Layout,
  Background,
  Other
};
std::string_view name_of(ArtifactKind k);

enum class AttachedFileRelationship : std::uint8_t { Source, Data, Alternative, Supplement };
std::string_view name_of(AttachedFileRelationship r);

// Which part of a list, term list, outline, footnote or bibliography the layout marked.
struct PdfMarkerTagKind {
  enum class Kind : std::uint8_t {
    OutlineBody,
    Bibliography,
    BibEntry,
    ListItemLabel,
    ListItemBody,
    TermsItemLabel,
    TermsItemBody,
    Label
  };
  Kind kind = Kind::Label;
  // A bibliography only: whether its entries carry labels.
  bool labelled = false;
  friend bool operator==(const PdfMarkerTagKind& a, const PdfMarkerTagKind& b) {
    return a.kind == b.kind && (a.kind != Kind::Bibliography || a.labelled == b.labelled);
  }
};
std::string_view name_of(PdfMarkerTagKind k);

// An attached file's bytes, equal when the bytes are.
struct FileData {
  Bytes bytes;
  friend bool operator==(const FileData& a, const FileData& b) {
    return a.bytes.p == b.bytes.p || a.bytes.view() == b.bytes.view();
  }
};
inline void hash_value(utils::StableHasher& h, const FileData& d) {
  h.write_u128(d.bytes.content_hash());
}
void debug_value(std::string& out, const FileData& d);

inline void hash_value(utils::StableHasher& h, ArtifactKind k) {
  h.write_u8(static_cast<std::uint8_t>(k));
}
inline void hash_value(utils::StableHasher& h, AttachedFileRelationship r) {
  h.write_u8(static_cast<std::uint8_t>(r));
}
inline void hash_value(utils::StableHasher& h, const PdfMarkerTagKind& k) {
  h.write_u8(static_cast<std::uint8_t>(k.kind));
  if (k.kind == PdfMarkerTagKind::Kind::Bibliography) h.write_u8(k.labelled ? 1 : 0);
}
void debug_value(std::string& out, ArtifactKind k);
void debug_value(std::string& out, AttachedFileRelationship r);
void debug_value(std::string& out, const PdfMarkerTagKind& k);

}  // namespace morvane::library::pdf

namespace morvane::library {

template <>
struct Cast<pdf::ArtifactKind> {
  static Value into(pdf::ArtifactKind k);
  static bool castable(const Value& v);
  static HintedStrResult<pdf::ArtifactKind> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<pdf::AttachedFileRelationship> {
  static Value into(pdf::AttachedFileRelationship r);
  static bool castable(const Value& v);
  static HintedStrResult<pdf::AttachedFileRelationship> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<pdf::FileData> {
  static Value into(const pdf::FileData& d) { return Value(d.bytes); }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Bytes; }
  static HintedStrResult<pdf::FileData> from(const Value& v) {
    if (const Bytes* b = v.get_if<Bytes>()) return pdf::FileData{*b};
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Bytes); }
};
// Never given by markup: as a style value it is its name.
template <>
struct Cast<pdf::PdfMarkerTagKind> {
  static Value into(const pdf::PdfMarkerTagKind& k);
  static bool castable(const Value& v);
  static HintedStrResult<pdf::PdfMarkerTagKind> from(const Value& v);
  static CastInfo info();
};

// The attachment's path: the document's argument, and the path inside the project it
// resolved to, without the leading slash.
template <>
struct Cast<Derived<PathOrStr, Str>> {
  static Value into(const Derived<PathOrStr, Str>& d) { return Cast<PathOrStr>::into(d.source); }
  // Never cast from a value: the element's constructor resolves the path itself.
  static bool castable(const Value&) { return false; }
  static HintedStrResult<Derived<PathOrStr, Str>> from(const Value& v) {
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<PathOrStr>::info(); }
};
inline void hash_value(utils::StableHasher& h, const Derived<PathOrStr, Str>& d) {
  ErasedHasher<utils::StableHasher> erased(h);
  d.source.hash(erased);
  h.write_str(d.derived.text.view());
}

namespace gen {
using pdf::debug_value;
void debug_value(std::string& out, const Derived<PathOrStr, Str>& d);
}  // namespace gen

}  // namespace morvane::library
