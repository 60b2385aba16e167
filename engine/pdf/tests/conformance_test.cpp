// The refusals of the writer as the export words them: prefixes from the standards that
// flag a violation, the lists of standards, and the hints that name PDF versions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conformance.hpp"

namespace morvane::pdf {
namespace {

using pdfw::PdfALevel;
using pdfw::PdfVersion;
using pdfw::Validators;
using pdfw::ViolationKind;

// Checks the exact wording that `convert_error` and `refusal` give to the writer's errors. The
// tests build violations and errors by hand instead of provoking them in a real export, pass them
// in with the context of a default-built `Export`, and compare the result as text. Most
// comparisons go through `text_of`, which joins a message and its hints, so an added, dropped or
// reordered hint fails a case just as a changed message does.
struct Export {
  layout::PagedDocument document;
  PdfOptions options = PdfOptions::defaults();
  pdfw::Document writer{pdfw::Settings{}};
  // Members are initialised in declaration order, and `gc` is built from the three above it, so it
  // has to stay below them.
  GlobalContext gc{document, options, writer, {}, {}, {}, {}, false, {}, std::nullopt};
};

// Each hint goes on a line of its own after the message, in stored order. A diagnostic without
// hints yields the bare message, as the missing mime type case expects.
std::string text_of(const library::SourceDiagnostic& d) {
  std::string out(d.message.view());
  for (const auto& h : d.hints) out += "\n  hint: " + std::string(h.text.view());
  return out;
}

// A combination that `build` refuses fails the test but does not end it: gtest's ASSERT macros
// need a function returning void, so this one uses EXPECT and falls back to a default conformance
// rather than dereference an empty result.
pdfw::PdfConformance conformance(PdfVersion v, std::optional<PdfALevel> a, bool ua1) {
  auto c = pdfw::PdfConformance::build(v, a, ua1);
  EXPECT_TRUE(c);
  return c ? *c : pdfw::PdfConformance{};
}

TEST(Conformance, ListsOfValidators) {
  // The first field is the optional PDF/A level and the second the PDF/UA-1 flag; `{{}, true}`
  // therefore means PDF/UA-1 with no level.
  const Validators both{PdfALevel::A2a, true}, level{PdfALevel::A2b, false}, ua{{}, true};
  EXPECT_EQ(to_comma_list(both), "PDF/A-2a, PDF/UA-1");
  EXPECT_EQ(to_and_list(both), "PDF/A-2a and PDF/UA-1");
  EXPECT_EQ(to_comma_list(level), "PDF/A-2b");
  EXPECT_EQ(to_and_list(ua), "PDF/UA-1");
  // No validators give an empty list, not a placeholder. Messages prefixed with such a list then
  // start with a bare " error:", leading space included, as the cases without validators below
  // expect.
  EXPECT_EQ(to_comma_list({}), "");
  EXPECT_EQ(to_and_list({}), "");
}

TEST(Conformance, ViolationMessages) {
  Export e;
  // This conformance names no standard, so the prefixes expected below can only come from each
  // violation's own `validators`.
  const auto c17 = conformance(PdfVersion::Pdf17, std::nullopt, false);
  struct Case {
    pdfw::Violation v;
    std::string want;
  };
  // Transparency has three wordings: without a location the PDF as a whole is blamed, with a
  // location the fill or stroke, and with `at_image` also set the image, which gains two hints.
  // The embedded PDF case expects no standard prefix although a validator flagged it.
  const std::vector<Case> cases = {
      {{.kind = ViolationKind::NoDate, .validators = {PdfALevel::A2b, false}},
       "PDF/A-2b error: missing document date\n  hint: set the date of the document"},
      {{.kind = ViolationKind::NotTagged, .validators = {PdfALevel::A2a, true}},
       "PDF/A-2a, PDF/UA-1 error: missing document tags\n  hint: please report this as a bug"},
      {{.kind = ViolationKind::NoTitle},
       " error: missing document title\n  hint: set the title with `set document(title: [...])`"},
      {{.kind = ViolationKind::Transparency, .validators = {PdfALevel::A1b, false}},
       "PDF/A-1b error: the PDF contains transparency\n  hint: try exporting with a different "
       "standard that supports transparency"},
      {{.kind = ViolationKind::Transparency,
        .validators = {PdfALevel::A1b, false},
        .location = 7,
        .at_image = true},
       "PDF/A-1b error: the image contains transparency\n  hint: try exporting with a different "
       "standard that supports transparency\n  hint: or convert the image to a non-transparent "
       "one\n  hint: you might have to convert SVGs into non-transparent bitmap images"},
      {{.kind = ViolationKind::Transparency, .validators = {PdfALevel::A1a, false}, .location = 7},
       "PDF/A-1a error: the used fill or stroke has transparency\n  hint: try exporting with a "
       "different standard that supports transparency\n  hint: or don't use colors with "
       "transparency in this export mode"},
      {{.kind = ViolationKind::NotdefGlyph, .validators = {PdfALevel::A2b, false}, .text = "ab"},
       "PDF/A-2b error: the text `\"ab\"` could not be displayed with a font\n  hint: try using "
       "a different font"},
      {{.kind = ViolationKind::Interpolation, .validators = {PdfALevel::A3b, false}},
       "PDF/A-3b error: an image in the PDF has smooth scaling\n  hint: set the `scaling` "
       "attribute of all images to `pixelated`"},
      {{.kind = ViolationKind::EmbeddedFileNoMime, .validators = {PdfALevel::A3b, false}},
       "PDF/A-3b error: the file mime type is missing"},
      {{.kind = ViolationKind::EmbeddedPdf, .validators = {PdfALevel::A2b, false}},
       "embedding PDFs is currently not supported in this export mode\n  hint: try converting "
       "the PDF to an SVG before embedding it"},
      {{.kind = ViolationKind::PostScript, .validators = {PdfALevel::A1b, false}},
       "PDF/A-1b error: the PDF contains PostScript code\n  hint: conic gradients are not "
       "supported in this PDF standard"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(convert_error(e.gc, c.v, c17)), c.want);
}

TEST(Conformance, VersionHints) {
  Export e;
  using F = pdfw::VersionFeature;
  // `flagged` is kept apart from `conformance` because they may differ: the PDF 1.6 case exports
  // to PDF/A-2a and PDF/UA-1, but only PDF/UA-1 objects, so only it is in the prefix.
  struct Case {
    pdfw::PdfConformance conformance;
    F feature;
    Validators flagged;
    std::string want;
  };
  // The hint depends on the versions still open. Annotations under PDF/UA-1 leave 1.5 to 1.7, so a
  // range is offered; headers and footers need 1.7, which is also the ceiling, so that one version
  // is named. PDF/A-1 stops at 1.4, below what the feature needs, so the hint is to drop that
  // level. With no standard there is no hint.
  const std::vector<Case> cases = {
      {conformance(PdfVersion::Pdf14, std::nullopt, true),
       F::Annotations,
       {{}, true},
       "PDF/UA-1 error: links and other annotations cannot be navigated accessibly in PDF 1.4 "
       "files\n  hint: select a version between PDF 1.5 and PDF 1.7"},
      {conformance(PdfVersion::Pdf14, PdfALevel::A1b, false),
       F::HeadersFooters,
       {PdfALevel::A1b, false},
       "PDF/A-1b error: headers and footers cannot be made accessible in PDF 1.4 files\n"
       "  hint: PDF version must be at least PDF 1.7 to satisfy PDF/A-1b\n"
       "  hint: remove or replace the PDF/A-1b standard, as it prevents PDF versions beyond "
       "PDF 1.4"},
      {conformance(PdfVersion::Pdf14, PdfALevel::A1a, true),
       F::TableHeaders,
       {PdfALevel::A1a, true},
       "PDF/A-1a, PDF/UA-1 error: table header cell cannot be accessibly tagged in PDF 1.4 "
       "files\n  hint: PDF version must be at least PDF 1.5 to satisfy PDF/A-1a and PDF/UA-1\n"
       "  hint: remove or replace the PDF/A-1a standard, as it prevents PDF versions beyond "
       "PDF 1.4"},
      // PDF/A-2a and PDF/UA-1 both stop at PDF 1.7: the level is named.
      {conformance(PdfVersion::Pdf16, PdfALevel::A2a, true),
       F::HeadersFooters,
       {{}, true},
       "PDF/UA-1 error: headers and footers cannot be made accessible in PDF 1.6 files\n"
       "  hint: set the version to PDF 1.7"},
      {conformance(PdfVersion::Pdf14, std::nullopt, false),
       F::Annotations,
       {},
       " error: links and other annotations cannot be navigated accessibly in PDF 1.4 files"},
  };
  for (const auto& c : cases) {
    // The kind is the same for every case; `feature` picks the subject of the message.
    pdfw::Violation v{
        .kind = ViolationKind::NeedsVersion, .validators = c.flagged, .feature = c.feature};
    EXPECT_EQ(text_of(convert_error(e.gc, v, c.conformance)), c.want);
  }
}

TEST(Conformance, OtherRefusalsOneErrorEach) {
  Export e;
  using K = pdfw::ErrorKind;
  struct Case {
    pdfw::Error error;
    std::string want;
  };
  // These errors carry no validators, and their messages have no standard prefix. In the version
  // case, `version` is the embedded file's 2.0; the export target of 1.7 in the text is not set by
  // the case.
  const std::vector<Case> cases = {
      {{.kind = K::Font, .message = "bad table"},
       "failed to process a font (bad table)\n  hint: make sure the font is valid\n  hint: the "
       "used font might be unsupported by Morvane"},
      {{.kind = K::Limit, .limit = pdfw::LimitKind::Array},
       "a PDF array is longer than 8191 elements\n  hint: set the PDF version to PDF 1.5 or "
       "later\n  hint: this can happen if you have a very long text in a single line"},
      {{.kind = K::EmbeddedPdfVersion, .version = PdfVersion::Pdf20},
       "the version of the PDF is too high\n  hint: the current export target is PDF 1.7, while "
       "the PDF has version PDF 2.0\n  hint: raise the export target to PDF 2.0 or higher\n"
       "  hint: or preprocess the PDF to convert it to a lower version"},
      {{.kind = K::Image16Bit},
       "16 bit images are not supported in this export mode\n  hint: convert the image to 8 bit "
       "instead"},
      {{.kind = K::DuplicateDestination},
       "duplicate named destination\n  hint: please report this as a bug"},
  };
  for (const auto& c : cases) {
    const auto d = refusal(c.error, e.gc);
    // Asserted rather than expected, since `d[0]` below would read past the end of an empty
    // result. A failure here also skips the remaining cases.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(text_of(d[0]), c.want);
  }
  // Violations become one error each, in the order reported.
  pdfw::Error many{.kind = K::Conformance};
  // The two violations have different validators, so the check on the second shows both that order
  // is kept and that each error takes its own prefix: "PDF/UA-1", not a list merged with PDF/A-2b.
  many.violations = {{.kind = ViolationKind::NoDate, .validators = {PdfALevel::A2b, false}},
                     {.kind = ViolationKind::NoTitle, .validators = {{}, true}}};
  const auto d = refusal(many, e.gc);
  ASSERT_EQ(d.size(), 2u);
  // Only the message is compared here; the hint for a missing title is covered in the violation
  // cases above.
  EXPECT_EQ(d[1].message.view(), "PDF/UA-1 error: missing document title");
}

}  // namespace
}  // namespace morvane::pdf
