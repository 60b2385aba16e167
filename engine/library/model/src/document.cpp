// The document element: its field casts, the show-set of a constructed document, and
// the metadata record filled from set rules.

#include "morvane/library/model/document.hpp"

#include <array>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/document.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/document_caps.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::library {

namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// A word's index is the number of its PagedFormat: paged_of casts the index to the enum, and
// word() and into() index by the enum. "png" at index 1 becomes the format with value 1 and prints
// as "png" again, so the order here, in kPagedDocs and in the enum has to change together.
constexpr std::array<const char*, 3> kPagedWords = {"pdf", "png", "svg"};
constexpr std::array<const char*, 3> kPagedDocs = {"A PDF document.", "A PNG image per page.",
                                                   "An SVG image per page."};
constexpr const char* kHtmlDoc = "An HTML document.";

// Exact, case-sensitive match; a value that is not a string and an unknown word both give nullopt,
// which callers turn into a cast error.
std::optional<PagedFormat> paged_of(const Value& v) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kPagedWords.size(); ++i)
    if (s->text.view() == kPagedWords[i]) return static_cast<PagedFormat>(i);
  return std::nullopt;
}
bool is_html(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && s->text.view() == "html";
}

std::vector<std::string> strings_of(const OneOrMultiple<Str>& list) {
  std::vector<std::string> out;
  out.reserve(list.items.size());
  for (const Str& s : list.items) out.emplace_back(s.text.view());
  return out;
}

// Absent content stays absent instead of becoming an empty string, so a title of none and an empty
// title remain distinct.
std::optional<std::string> plain_of(const std::optional<Content>& c) {
  if (!c) return std::nullopt;
  return plain_text(*c);
}

}  // namespace

// An unset path reads as the empty string, so the cast, the hash and the debug form below need no
// check of their own.
std::string DocumentPath::text() const {
  return path ? std::string(path->vpath().get_without_slash()) : std::string();
}
Value Cast<DocumentPath>::into(const DocumentPath& p) { return str_value(p.text()); }
HintedStrResult<DocumentPath> Cast<DocumentPath>::from(const Value& v) {
  auto p = BundlePath::from_value(v);
  if (!p) return std::unexpected(std::move(p.error()));
  return DocumentPath{std::move(*p)};
}

bool Cast<AssetData>::castable(const Value& v) {
  return Cast<Str>::castable(v) || v.kind() == Value::Kind::Bytes;
}
// Bytes are taken as they are; a string becomes the bytes of its text. After the cast nothing
// records which of the two was given.
HintedStrResult<AssetData> Cast<AssetData>::from(const Value& v) {
  if (const Bytes* b = v.get_if<Bytes>()) return AssetData{*b};
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return AssetData{Bytes::from(std::string(s->text.view()))};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<AssetData>::info() {
  return CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Bytes);
}
// Hashes the contents alone, so a string and a bytes value holding the same bytes hash alike.
void hash_value(utils::StableHasher& h, const AssetData& d) {
  h.write_u128(d.bytes.content_hash());
}
void debug_value(std::string& out, const AssetData& d) {
  out += "bytes(" + std::to_string(d.bytes.size()) + ")";
}

// Fails for whatever asset it is given: the error sits at the asset's span and the hint names the
// target to enable.
SourceResult<Content> asset_unsupported_rule(const Content& elem, Engine&, const StyleChain&) {
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(
                       elem.span(), SharedString("assets are only supported in the bundle target"))
                       .with_hint(SharedString("try enabling the bundle target"))}));
}

// The html flag decides first; paged has a meaning only while html is false.
std::string_view DocumentFormat::word() const {
  return html ? "html" : kPagedWords[static_cast<std::size_t>(paged)];
}

Value Cast<PagedFormat>::into(PagedFormat f) {
  return str_value(kPagedWords[static_cast<std::size_t>(f)]);
}
bool Cast<PagedFormat>::castable(const Value& v) { return paged_of(v).has_value(); }
HintedStrResult<PagedFormat> Cast<PagedFormat>::from(const Value& v) {
  if (auto f = paged_of(v)) return *f;
  return std::unexpected(info().error(v));
}
CastInfo Cast<PagedFormat>::info() {
  CastInfo info;
  for (std::size_t i = 0; i < kPagedWords.size(); ++i)
    info = info + CastInfo::of_value(str_value(kPagedWords[i]), kPagedDocs[i]);
  return info;
}

Value Cast<DocumentFormat>::into(const DocumentFormat& f) { return str_value(f.word()); }
bool Cast<DocumentFormat>::castable(const Value& v) { return is_html(v) || paged_of(v); }
HintedStrResult<DocumentFormat> Cast<DocumentFormat>::from(const Value& v) {
  // Pdf only fills the field here, since word() does not look at paged once html is true.
  if (is_html(v)) return DocumentFormat{true, PagedFormat::Pdf};
  if (auto f = paged_of(v)) return DocumentFormat{false, *f};
  return std::unexpected(info().error(v));
}
CastInfo Cast<DocumentFormat>::info() {
  return Cast<PagedFormat>::info() + CastInfo::of_value(str_value("html"), kHtmlDoc);
}

void hash_value(utils::StableHasher& h, const DocumentPath& p) { h.write_str(p.text()); }
// Hashing the word rather than the two fields keeps the unused paged value of an HTML format out
// of the hash.
void hash_value(utils::StableHasher& h, const DocumentFormat& f) { h.write_str(f.word()); }
void hash_value(utils::StableHasher& h, const OneOrMultiple<Str>& list) {
  // The count goes in before the strings, so lists of different lengths feed the hasher
  // differently from the start.
  h.write_usize(list.items.size());
  for (const Str& s : list.items) h.write_str(s.text.view());
}
void hash_value(utils::StableHasher& h, const Datetime& d) {
  utils::hash_value(h, d.year);
  for (const auto& part : {d.month, d.day, d.hour, d.minute, d.second}) utils::hash_value(h, part);
  h.write_u32(d.nanosecond);
}
void debug_value(std::string& out, const Datetime& d) { out += repr(Value(d)); }
void debug_value(std::string& out, const DocumentPath& p) {
  out += repr(Cast<DocumentPath>::into(p));
}
void debug_value(std::string& out, const DocumentFormat& f) { out += f.word(); }
void debug_value(std::string& out, const OneOrMultiple<Str>& list) {
  out += repr(Cast<OneOrMultiple<Str>>::into(list));
}

// Turns the fields set on a document element into styles for the same fields. A field left unset
// adds no style, so a value from an outer set rule stays visible; a field set to none or auto is
// set, and does add one. Each value goes through the cast of its field type, the form a style
// holds.
Styles document_show_set(const Content& elem, const StyleChain&) {
  const DocumentElem& d = elem.elem_data<DocumentElem>();
  Styles out;
  const auto push = [&](std::uint8_t field, Value v) {
    out.list.push_back(Style{DocumentElem::elem(), field, std::move(v), Span::detached(), {}});
  };
  if (d.format) push(DocumentElem::k_format, Cast<Smart<DocumentFormat>>::into(*d.format));
  if (d.title) push(DocumentElem::k_title, Cast<std::optional<Content>>::into(*d.title));
  if (d.author) push(DocumentElem::k_author, Cast<OneOrMultiple<Str>>::into(*d.author));
  if (d.description)
    push(DocumentElem::k_description, Cast<std::optional<Content>>::into(*d.description));
  if (d.keywords) push(DocumentElem::k_keywords, Cast<OneOrMultiple<Str>>::into(*d.keywords));
  if (d.date) push(DocumentElem::k_date, Cast<Smart<std::optional<Datetime>>>::into(*d.date));
  return out;
}

// Overwrites a field only when the chain has a rule for it, so what the record already holds
// survives a chain that is silent. The DocumentElem{} made for each read has no fields of its own,
// which makes its getter answer from the chain. A rule that sets the title to none clears a title
// stored earlier.
void DocumentInfo::populate(const StyleChain& styles) {
  const Element e = DocumentElem::elem();
  if (styles.get(e, DocumentElem::k_title)) title = plain_of(DocumentElem{}.get_title(styles));
  if (styles.get(e, DocumentElem::k_author)) author = strings_of(DocumentElem{}.get_author(styles));
  if (styles.get(e, DocumentElem::k_description))
    description = plain_of(DocumentElem{}.get_description(styles));
  if (styles.get(e, DocumentElem::k_keywords))
    keywords = strings_of(DocumentElem{}.get_keywords(styles));
}

// The first chain that sets a language or region decides; once either is stored, later calls
// return at once. A chain with only the region "GB" gives lang "en" and region "GB". A chain with
// neither leaves both empty, so a later call can still fill them.
void DocumentInfo::populate_locale(const StyleChain& styles) {
  if (lang || region) return;
  const Element e = TextElem::elem();
  const bool has_lang = styles.get(e, TextElem::k_lang).has_value();
  const bool has_region = styles.get(e, TextElem::k_region).has_value();
  if (!has_lang && !has_region) return;
  lang = has_lang ? std::string(TextElem::get_lang(styles).as_str()) : std::string("en");
  if (has_region) {
    // A region rule can hold no region; then only lang is stored, and that is enough to stop later
    // calls.
    if (const auto r = TextElem::get_region(styles)) region = std::string(r->as_str());
  }
}

template <>
const ShowSet& capability_of<ShowSet, DocumentElem>() {
  // A function-local static is built on the first call and lives until exit, so callers can keep
  // the reference. The other capability functions work the same way.
  static const ShowSet cap{&document_show_set};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, DocumentElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, AssetElem>() {
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library
