// Artifacts and marker tags: their kinds as documents and the layout name them, and the
// constructors the layout wraps the parts of lists, outlines and notes in.

#include <array>

#include "morvane/library/diag.hpp"
#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/pdf/pdf_caps.hpp"

namespace morvane::library {

namespace {

// Translates artifact kinds, file relationships and marker kinds between enum values and the words
// documents use, and wraps content in artifact and marker elements. The word arrays are the shared
// base: name_of indexes them by enum value, and the casts search them and turn the index back into
// the enum. Wrapping goes through marker_tag or artifact, which carry the body's span over to the
// new element. The capability tables at the end declare which of the module's elements are tagged
// or locatable.
Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// The position is the enum's numeric value, so the order must follow ArtifactKind: PageNumber is 3
// and entry 3 is "page-number". A new kind needs an entry here and in kArtifactDocs. If the size
// is raised without one, the code still compiles and the last name is empty.
constexpr std::array<std::string_view, 12> kArtifactNames = {
    "header", "footer", "watermark",        "page-number", "line-number", "redaction",
    "bates",  "page",   "pagination-other", "layout",      "background",  "other"};
constexpr std::array<const char*, 12> kArtifactDocs = {
    "Repeats at the top of each page.",
    "Repeats at the bottom of each page.",
    "Text or graphics in the background or foreground of all pages.",
    "Page numbers.",
    "Line or paragraph numbers.",
    "A placeholder for an area whose content was removed from another rendition of the "
    "document.",
    "Bates numbering.",
    "Not part of the document but of the page it is printed on, such as cut marks or colour "
    "bars.",
    "An artifact of pagination not covered by the other kinds, one that would not appear if "
    "the document were a web page.",
    "Purely cosmetic content or a typographical flourish that adds nothing to the content.",
    "The background of a page or of a graphical element. Written only for PDF 2.0; earlier "
    "versions get \"other\" instead.",
    "Any other artifact."};

// Indexed by AttachedFileRelationship, with kRelationshipDocs in the same order: Alternative is 2
// and gives "alternative".
constexpr std::array<std::string_view, 4> kRelationshipNames = {"source", "data", "alternative",
                                                                "supplement"};
constexpr std::array<const char*, 4> kRelationshipDocs = {
    "The PDF document was created from this file.",
    "The file was used to derive a visual presentation in the PDF.",
    "An alternative representation of the document.", "Additional resources for the document."};

// Indexed by PdfMarkerTagKind::Kind. There is no parallel docs array because these words are not
// offered to documents.
constexpr std::array<std::string_view, 8> kMarkerNames = {
    "outline-body",   "bibliography",     "bib-entry",       "list-item-label",
    "list-item-body", "terms-item-label", "terms-item-body", "label"};

// The variant whose word the value is, compared byte for byte.
template <std::size_t N>
std::optional<std::size_t> word_index(const Value& v,
                                      const std::array<std::string_view, N>& words) {
  const Str* s = v.get_if<Str>();
  // A value that is not a string gives the same empty result as an unknown word, so callers need a
  // single failure path for both.
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i)
    if (s->text.view() == words[i]) return i;
  return std::nullopt;
}

// Joins one entry per word into a single description. Both arrays share N, so a names array and a
// docs array of different lengths do not compile together.
template <std::size_t N>
CastInfo words_info(const std::array<std::string_view, N>& words,
                    const std::array<const char*, N>& docs) {
  CastInfo info;
  for (std::size_t i = 0; i < N; ++i)
    info = info + CastInfo::of_value(str_value(words[i]), docs[i]);
  return info;
}

}  // namespace

namespace pdf {

// The index is not range checked, so k must be one of the declared enumerators.
std::string_view name_of(ArtifactKind k) { return kArtifactNames[static_cast<std::size_t>(k)]; }
std::string_view name_of(AttachedFileRelationship r) {
  return kRelationshipNames[static_cast<std::size_t>(r)];
}
// The labelled flag is not part of the name: both forms of bibliography give "bibliography".
std::string_view name_of(PdfMarkerTagKind k) {
  return kMarkerNames[static_cast<std::size_t>(k.kind)];
}

void debug_value(std::string& out, ArtifactKind k) { out += name_of(k); }
void debug_value(std::string& out, AttachedFileRelationship r) { out += name_of(r); }
// Writes the size and not the contents, so a file of 5 bytes shows as Bytes(5) and large
// attachments stay short in output.
void debug_value(std::string& out, const FileData& d) {
  out += "Bytes(";
  out += std::to_string(d.bytes.size());
  out += ')';
}
void debug_value(std::string& out, const PdfMarkerTagKind& k) {
  out += name_of(k);
  // Only a bibliography's flag counts in equality and hashing, so only there is it shown, as in
  // "bibliography(true)".
  if (k.kind == PdfMarkerTagKind::Kind::Bibliography) out += k.labelled ? "(true)" : "(false)";
}

// The error is placed at the span of the whole call, whatever arguments were given. They are not
// read at all.
SourceResult<Content> marker_tag_construct(Engine&, Args& args) {
  return std::unexpected(at_span(HintedString("cannot be constructed manually"), args.span()));
}

SourceResult<Styles> marker_tag_set(Engine&, Args& args) {
  // No argument is taken before this, so whatever the set rule was given is left over and reported
  // by finish. An empty call gives empty styles.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Styles{};
}

Content marker_tag(PdfMarkerTagKind kind, Content body) {
  // The span has to be read before body is moved into the tag. It is then put on the new element,
  // so that messages about the tag point at the content it wraps.
  const Span span = body.span();
  PdfMarkerTag tag;
  tag.body = std::move(body);
  tag.kind = kind;
  Content made = Content::make(std::move(tag));
  made.set_span(span);
  return made;
}

using MK = PdfMarkerTagKind::Kind;
Content outline_body(Content body) { return marker_tag({MK::OutlineBody}, std::move(body)); }
// The one wrapper that passes a flag. The others leave labelled at its default of false.
Content bibliography(bool labelled, Content body) {
  return marker_tag({MK::Bibliography, labelled}, std::move(body));
}
Content bib_entry(Content body) { return marker_tag({MK::BibEntry}, std::move(body)); }
Content list_item_label(Content body) { return marker_tag({MK::ListItemLabel}, std::move(body)); }
Content list_item_body(Content body) { return marker_tag({MK::ListItemBody}, std::move(body)); }
Content terms_item_label(Content body) { return marker_tag({MK::TermsItemLabel}, std::move(body)); }
Content terms_item_body(Content body) { return marker_tag({MK::TermsItemBody}, std::move(body)); }
Content label(Content body) { return marker_tag({MK::Label}, std::move(body)); }

Content artifact(Content body, ArtifactKind kind) {
  // Same order as in marker_tag: take the span first, then move the body.
  const Span span = body.span();
  ArtifactElem a;
  a.kind = kind;
  a.body = std::move(body);
  Content made = Content::make(std::move(a));
  made.set_span(span);
  return made;
}

}  // namespace pdf

Value Cast<pdf::ArtifactKind>::into(pdf::ArtifactKind k) { return str_value(pdf::name_of(k)); }
bool Cast<pdf::ArtifactKind>::castable(const Value& v) {
  return word_index(v, kArtifactNames).has_value();
}
HintedStrResult<pdf::ArtifactKind> Cast<pdf::ArtifactKind>::from(const Value& v) {
  // The cast from index to enum is valid because the array order equals the enum order: "footer"
  // is found at 1, which is ArtifactKind::Footer.
  if (auto i = word_index(v, kArtifactNames)) return static_cast<pdf::ArtifactKind>(*i);
  // The error is built from the full list of accepted words, so the same info serves both the
  // description and the failure message.
  return std::unexpected(info().error(v));
}
CastInfo Cast<pdf::ArtifactKind>::info() { return words_info(kArtifactNames, kArtifactDocs); }

Value Cast<pdf::AttachedFileRelationship>::into(pdf::AttachedFileRelationship r) {
  return str_value(pdf::name_of(r));
}
bool Cast<pdf::AttachedFileRelationship>::castable(const Value& v) {
  return word_index(v, kRelationshipNames).has_value();
}
HintedStrResult<pdf::AttachedFileRelationship> Cast<pdf::AttachedFileRelationship>::from(
    const Value& v) {
  if (auto i = word_index(v, kRelationshipNames))
    return static_cast<pdf::AttachedFileRelationship>(*i);
  return std::unexpected(info().error(v));
}
CastInfo Cast<pdf::AttachedFileRelationship>::info() {
  return words_info(kRelationshipNames, kRelationshipDocs);
}

// Gives the name alone, so the labelled flag does not appear in the value.
Value Cast<pdf::PdfMarkerTagKind>::into(const pdf::PdfMarkerTagKind& k) {
  return str_value(pdf::name_of(k));
}
bool Cast<pdf::PdfMarkerTagKind>::castable(const Value& v) {
  return word_index(v, kMarkerNames).has_value();
}
HintedStrResult<pdf::PdfMarkerTagKind> Cast<pdf::PdfMarkerTagKind>::from(const Value& v) {
  // Only the kind comes from the word. "bibliography" therefore gives a kind whose labelled is
  // false.
  if (auto i = word_index(v, kMarkerNames))
    return pdf::PdfMarkerTagKind{static_cast<pdf::PdfMarkerTagKind::Kind>(*i)};
  return std::unexpected(info().error(v));
}
// Describes the value as any string instead of listing the words, although castable and from
// accept just the eight names.
CastInfo Cast<pdf::PdfMarkerTagKind>::info() { return CastInfo::of(Value::Kind::Str); }

namespace gen {
// Shows the path as the document gave it. The resolved name is left out here, while hash_value for
// the same type covers both.
void debug_value(std::string& out, const Derived<PathOrStr, Str>& d) {
  debug_value(out, Cast<PathOrStr>::into(d.source));
}
}  // namespace gen

// Each specialisation hands out one function-local static. It is made on the first call and its
// address stays the same for the rest of the program, so callers may keep the reference.
template <>
const Tagged& capability_of<Tagged, pdf::ArtifactElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, pdf::PdfMarkerTag>() {
  static const Tagged cap;
  return cap;
}
// Attachments are registered as locatable, while artifacts and marker tags are registered as
// tagged.
template <>
const Locatable& capability_of<Locatable, pdf::AttachElem>() {
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library
