// Which standards forbid what: one row per kind of violation, naming the PDF/A levels
// and whether PDF/UA-1 forbids it too. A violation no selected standard forbids is not
// recorded, so a document without standards never fails here.

#include <algorithm>

#include "state.hpp"

namespace morvane::pdfw {

namespace {

using L = PdfALevel;
using K = ViolationKind;

bool accessible(L l) { return l == L::A1a || l == L::A2a || l == L::A3a; }
bool part1(L l) { return l == L::A1a || l == L::A1b; }
bool before4(L l) { return l < L::A4; }
bool from3(L l) { return l >= L::A3a; }

struct Rule {
  bool (*pdfa)(L);
  bool ua1;
};

bool any(L) { return true; }
bool none(L) { return false; }

Rule rule(K kind) {
  switch (kind) {
    case K::StringTooLong:
      return {before4, false};
    case K::PostScript:
      return {part1, false};
    case K::NotdefGlyph:
      return {any, true};
    case K::NoLanguage:
      return {accessible, true};
    case K::NoTitle:
      return {none, true};
    case K::NoDate:
      return {any, false};
    case K::Transparency:
      return {part1, false};
    case K::Interpolation:
      return {any, false};
    case K::EmbeddedFile:
      return {[](L l) { return !from3(l); }, false};
    case K::EmbeddedFileNoDate:
    case K::EmbeddedFileNoDesc:
    case K::EmbeddedFileNoMime:
      return {from3, false};
    case K::NotTagged:
      return {accessible, true};
    case K::EmbeddedPdf:
      return {any, false};
    case K::NeedsVersion:
      return {accessible, true};
  }
  return {none, false};
}

}  // namespace

Validators flagged_by(const PdfConformance& c, ViolationKind kind) {
  const Rule r = rule(kind);
  Validators v;
  if (c.pdfa() && r.pdfa(*c.pdfa())) v.pdfa = c.pdfa();
  v.ua1 = c.ua1() && r.ua1;
  return v;
}

void Document::Impl::flag(Violation v) {
  v.validators = flagged_by(settings.conformance, v.kind);
  if (v.validators.empty()) return;
  // One report per kind and place: a translucent fill drawn a thousand times is one fault.
  const bool seen = std::any_of(violations.begin(), violations.end(), [&](const Violation& o) {
    return o.kind == v.kind && o.location == v.location && o.feature == v.feature &&
           o.text == v.text;
  });
  if (seen || violations.size() >= kMaxViolations) return;
  violations.push_back(std::move(v));
}

void Document::Impl::check_document() {
  const auto& m = metadata;
  const auto long_text = [](const std::string& t) { return t.size() > 32767; };
  const auto long_opt = [&](const std::optional<std::string>& t) { return t && long_text(*t); };
  // The tree's strings are held to the same limit: headings carry their text as their
  // title, figures and formulas their alternative text, links theirs as contents.
  const bool long_tag_string =
      tags && (long_opt(tags->lang) ||
               std::any_of(tags->nodes.begin(), tags->nodes.end(), [&](const TagNode& n) {
                 return long_opt(n.title) || long_opt(n.alt) || long_opt(n.lang);
               }));
  const bool long_link_text = std::any_of(
      links.begin(), links.end(), [&](const PendingLink& l) { return long_opt(l.link.contents); });
  if (long_opt(m.title) || std::any_of(m.authors.begin(), m.authors.end(), long_text) ||
      long_tag_string || long_link_text)
    flag({.kind = K::StringTooLong});
  if (!m.language || m.language->empty()) flag({.kind = K::NoLanguage});
  if (!m.title) flag({.kind = K::NoTitle});
  if (!m.creation_date) flag({.kind = K::NoDate});
  if (!tags) flag({.kind = K::NotTagged});
  for (const auto& f : attached) {
    flag({.kind = K::EmbeddedFile, .location = f.location});
    if (!m.creation_date) flag({.kind = K::EmbeddedFileNoDate, .location = f.location});
    if (!f.description) flag({.kind = K::EmbeddedFileNoDesc, .location = f.location});
    if (!f.mime) flag({.kind = K::EmbeddedFileNoMime, .location = f.location});
  }
  // Tagged annotations need StructParent, which PDF 1.4 lacks.
  if (tags && !links.empty() && settings.conformance.version() < PdfVersion::Pdf15) {
    flag({.kind = K::NeedsVersion, .feature = VersionFeature::Annotations});
  }
  // Header cells name the cells they head through attributes PDF 1.4 lacks.
  if (tags && settings.conformance.version() < PdfVersion::Pdf15 &&
      std::any_of(tags->nodes.begin(), tags->nodes.end(),
                  [](const TagNode& n) { return n.role == "TH"; }))
    flag({.kind = K::NeedsVersion, .feature = VersionFeature::TableHeaders});
}

}  // namespace morvane::pdfw
