// The writer's refusals as source diagnostics: each with its fixed message, span and
// hints, the violations of the selected standards prefixed by the standards that flag
// them.

#include "conformance.hpp"

#include "morvane/library/foundations/repr.hpp"

namespace morvane::pdf {

namespace {

using library::Span;
using pdfw::PdfVersion;

// Builds an error from plain strings. Both arguments are taken by value, so callers can pass
// temporaries and their text is moved on; an empty hint list is fine and adds no hints.
library::SourceDiagnostic diagnostic(Span span, std::string message,
                                     std::vector<std::string> hints) {
  std::vector<library::SharedString> h;
  for (auto& hint : hints) h.emplace_back(std::move(hint));
  return library::SourceDiagnostic::error(span, library::SharedString(std::move(message)))
      .with_hints(std::move(h));
}

// Finds the font instance a writer font was built from, by comparing it with each built font in
// `gc.fonts`. The answer points into that vector, so it must not be held across an insertion
// there. Null means that no font was given or that none in the list matches.
const library::text::FontInstance* font_of(const GlobalContext& gc,
                                           const std::optional<pdfw::Font>& font) {
  if (font)
    for (const auto& [instance, built] : gc.fonts)
      if (built == *font) return &instance;
  return nullptr;
}

// The highest PDF version a PDF/A level allows. The comparisons rest on the order of the
// enumerators: levels up to A1b give 1.4, later ones up to A3u give 1.7, and whatever comes after
// gives 2.0. A level added to the enum must keep that order or get its own test here.
PdfVersion highest(pdfw::PdfALevel l) {
  if (l <= pdfw::PdfALevel::A1b) return PdfVersion::Pdf14;
  if (l <= pdfw::PdfALevel::A3u) return PdfVersion::Pdf17;
  return PdfVersion::Pdf20;
}

std::string version(PdfVersion v) { return std::string(pdfw::version_name(v)); }

// The hints that lead from the export's version to `required` within what the
// selected standards allow.
std::vector<std::string> version_hints(PdfVersion required, const pdfw::Validators& flagged,
                                       const pdfw::PdfConformance& c) {
  // Without a standard nothing limits the version, so there is nothing to advise. Past this line
  // at least one of the two branches below sets both `most` and `limiting`.
  if (!c.pdfa() && !c.ua1()) return {};
  // The standard that sets the highest allowed version; PDF/A wins a tie.
  std::string limiting;
  PdfVersion most = PdfVersion::Pdf20;
  if (c.pdfa()) {
    most = highest(*c.pdfa());
    limiting = std::string(pdfw::pdfa_name(*c.pdfa()));
  }
  // The strict comparison lets PDF/UA-1 take over only when it is the tighter limit. Beside
  // PDF/A-2b both allow 1.7 and PDF/A stays named; beside a level that allows 2.0, PDF/UA-1 lowers
  // the limit to 1.7; beside PDF/A-1b the limit stays 1.4.
  if (c.ua1() && (!c.pdfa() || PdfVersion::Pdf17 < most)) {
    most = PdfVersion::Pdf17;
    limiting = "PDF/UA-1";
  }
  // If 1.5 is required and PDF/A-2b selected, the limit is 1.7 and the hint offers that range. If
  // 1.7 is required, the range shrinks to one version and the next line names it alone.
  if (required < most)
    return {"select a version between " + version(required) + " and " + version(most)};
  if (required == most) return {"set the version to " + version(required)};
  // Here the required version lies above the limit, as with 1.5 under PDF/A-1b, which stops at
  // 1.4. No choice of version helps, so the hints name the standard in the way.
  return {
      "PDF version must be at least " + version(required) + " to satisfy " + to_and_list(flagged),
      "remove or replace the " + limiting + " standard, as it prevents PDF versions beyond " +
          version(most)};
}

}  // namespace

std::string to_comma_list(const pdfw::Validators& v) {
  std::string out;
  if (v.pdfa) out = pdfw::pdfa_name(*v.pdfa);
  // The separator is written only when a PDF/A name stands before it, so PDF/UA-1 alone gets no
  // leading comma.
  if (v.ua1) out += out.empty() ? "PDF/UA-1" : ", PDF/UA-1";
  return out;
}

// The same names joined for use inside a sentence, as in the last hints of `version_hints`;
// `to_comma_list` serves the message prefix.
std::string to_and_list(const pdfw::Validators& v) {
  std::string out;
  if (v.pdfa) out = pdfw::pdfa_name(*v.pdfa);
  if (v.ua1) out += out.empty() ? "PDF/UA-1" : " and PDF/UA-1";
  return out;
}

library::SourceDiagnostic convert_error(const GlobalContext& gc, const pdfw::Violation& v,
                                        const pdfw::PdfConformance& conformance) {
  using K = pdfw::ViolationKind;
  // The prefix names the standards this violation breaks, which come from the violation itself and
  // not from `conformance`: for two of them it reads "PDF/A-2b, PDF/UA-1 error: ".
  const std::string p = to_comma_list(v.validators) + " error: ";
  // The writer carries a location only as a raw number, turned back into a span here. Violations
  // that concern the document as a whole use `none` instead, even if a location were present.
  const Span at = v.location ? Span::from_raw(*v.location) : Span::detached();
  const Span none = Span::detached();
  switch (v.kind) {
    case K::StringTooLong:
      return diagnostic(none, p + "a PDF string is longer than 32767 characters",
                        {"ensure title and author names are short enough"});
    case K::PostScript:
      return diagnostic(at, p + "the PDF contains PostScript code",
                        {"conic gradients are not supported in this PDF standard"});
    case K::NotdefGlyph:
      return diagnostic(at,
                        p + "the text `" + library::repr_str(v.text) +
                            "` could not be displayed with " + display_font(font_of(gc, v.font)),
                        {"try using a different font"});
    case K::NoLanguage:
      return diagnostic(none, p + "missing document language",
                        {"set the language of the document"});
    case K::NoTitle:
      return diagnostic(none, p + "missing document title",
                        {"set the title with `set document(title: [...])`"});
    case K::NoDate:
      return diagnostic(none, p + "missing document date", {"set the date of the document"});
    case K::Transparency: {
      static const std::string kOther =
          "try exporting with a different standard that supports transparency";
      // `at_image` is consulted only once a location is known; without one the message speaks of
      // the PDF as a whole.
      if (!v.location) return diagnostic(none, p + "the PDF contains transparency", {kOther});
      if (v.at_image)
        return diagnostic(at, p + "the image contains transparency",
                          {kOther, "or convert the image to a non-transparent one",
                           "you might have to convert SVGs into non-transparent bitmap images"});
      return diagnostic(at, p + "the used fill or stroke has transparency",
                        {kOther, "or don't use colors with transparency in this export mode"});
    }
    case K::Interpolation:
      if (!v.location)
        return diagnostic(none, p + "an image in the PDF has smooth scaling",
                          {"set the `scaling` attribute of all images to `pixelated`"});
      return diagnostic(at, p + "the image has smooth scaling",
                        {"set the `scaling` attribute to `pixelated`"});
    case K::EmbeddedFile:
      return diagnostic(at, p + "document contains an attached file",
                        {"file attachments are not supported in this export mode"});
    case K::EmbeddedFileNoDate:
      return diagnostic(at, p + "document date is missing",
                        {"the document must have a date when attaching files",
                         "`set document(date: none)` must not be used in this case"});
    case K::EmbeddedFileNoDesc:
      return diagnostic(at, p + "the file description is missing", {});
    case K::EmbeddedFileNoMime:
      return diagnostic(at, p + "the file mime type is missing", {});
    case K::NotTagged:
      return diagnostic(none, p + "missing document tags", {"please report this as a bug"});
    case K::EmbeddedPdf:
      return diagnostic(at, "embedding PDFs is currently not supported in this export mode",
                        {"try converting the PDF to an SVG before embedding it"});
    // The message names the version being exported, while the hints depend on the version the
    // feature needs and on the limit of the selected standards.
    case K::NeedsVersion: {
      const std::string in = version(conformance.version());
      std::string message;
      // Holds for annotations and table headers; only headers and footers raise it. With PDF/UA-1
      // alone, their 1.7 equals the limit and the single hint is to set that version.
      PdfVersion required = PdfVersion::Pdf15;
      switch (v.feature) {
        case pdfw::VersionFeature::Annotations:
          message =
              "links and other annotations cannot be navigated accessibly in " + in + " files";
          break;
        case pdfw::VersionFeature::HeadersFooters:
          message = "headers and footers cannot be made accessible in " + in + " files";
          required = PdfVersion::Pdf17;
          break;
        case pdfw::VersionFeature::TableHeaders:
          message = "table header cell cannot be accessibly tagged in " + in + " files";
          break;
      }
      std::vector<library::SharedString> hints;
      for (auto& h : version_hints(required, v.validators, conformance))
        hints.emplace_back(std::move(h));
      return library::SourceDiagnostic::error(at, library::SharedString(p + message))
          .with_hints(std::move(hints));
    }
  }
  // Every case above returns, so this is reached only by a kind that has no case.
  return diagnostic(none, p + "the PDF violates the selected standard", {});
}

Diagnostics refusal(const pdfw::Error& e, const GlobalContext& gc) {
  using K = pdfw::ErrorKind;
  const Span at = e.location ? Span::from_raw(*e.location) : Span::detached();
  const Span none = Span::detached();
  static const std::string kBug = "please report this as a bug";
  static const std::string kLater = "set the PDF version to PDF 1.5 or later";
  const auto one = [](library::SourceDiagnostic d) { return Diagnostics({std::move(d)}); };
  switch (e.kind) {
    case K::Conformance: {
      Diagnostics out;
      // Keeps the writer's order of violations; an empty list gives an empty result.
      for (const auto& v : e.violations)
        out.push_back(convert_error(gc, v, gc.options.conformance));
      return out;
    }
    case K::Font:
      return one(diagnostic(
          none, "failed to process " + display_font(font_of(gc, e.font)) + " (" + e.message + ")",
          {"make sure the font is valid", "the used font might be unsupported by Morvane"}));
    case K::Limit:
      switch (e.limit) {
        case pdfw::LimitKind::Float:
          return one(diagnostic(
              none, "a PDF floating point number is larger than the allowed limit", {kLater}));
        case pdfw::LimitKind::Array:
          return one(diagnostic(
              none, "a PDF array is longer than 8191 elements",
              {kLater, "this can happen if you have a very long text in a single line"}));
        case pdfw::LimitKind::Dict:
          return one(
              diagnostic(none, "a PDF dictionary has more than 4095 entries",
                         {kLater, "alternatively, try reducing the complexity of your document"}));
      }
      break;
    case K::DuplicateDestination:
      return one(diagnostic(none, "duplicate named destination", {kBug}));
    case K::Image:
      return one(diagnostic(at, "failed to process image (" + e.message + ")", {}));
    case K::EmbeddedPdfInvalidPage:
      return one(diagnostic(at, "invalid page number for PDF file", {kBug}));
    // Compares nothing itself: the writer has already refused the file, and both versions only
    // fill in the hints.
    case K::EmbeddedPdfVersion: {
      const std::string target = version(gc.options.conformance.version());
      const std::string has = version(e.version);
      return one(diagnostic(
          at, "the version of the PDF is too high",
          {"the current export target is " + target + ", while the PDF has version " + has,
           "raise the export target to " + has + " or higher",
           "or preprocess the PDF to convert it to a lower version"}));
    }
    case K::Image16Bit:
      return one(diagnostic(at, "16 bit images are not supported in this export mode",
                            {"convert the image to 8 bit instead"}));
    case K::InvalidPageSize:
      break;
  }
  // An invalid page size is reported as a broken invariant of the export, not as a mistake in the
  // document.
  return internal("invalid page size");
}

}  // namespace morvane::pdf
