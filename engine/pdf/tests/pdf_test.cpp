// The export on hand-built documents: options and metadata, pages and their boxes and
// labels, navigation, paints, shapes, fonts, images and links; checked on the bytes and
// by qpdf and poppler where a reader shows the fault.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include "../src/colors.hpp"
#include "../src/context.hpp"
#include "../src/navigation.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/memo/evict.hpp"
#include "support.hpp"

namespace pdf_test {
namespace {

namespace pdfw = morvane::pdfw;
namespace utils = morvane::utils;

using library::Frame;
using library::FrameItem;
using library::Point;
using library::Size;

// Most tests build on this rather than the plain defaults: tagging brings in the structure tree,
// refuses a page range and keeps unchanged pages from being replayed. Compression stays on, so a
// test that searches for operators or dictionary entries must also set `readable_output`.
pdf::PdfOptions untagged() {
  auto o = pdf::PdfOptions::defaults();
  o.tagging = false;
  return o;
}

// A failed export is recorded here with its first message, and an empty vector is returned so the
// caller runs on. Checks that some text is absent then pass on the empty output, so this recorded
// failure is what marks the test as failed.
std::vector<std::uint8_t> export_ok(const layout::PagedDocument& doc,
                                    const pdf::PdfOptions& options) {
  auto bytes = pdf::pdf(doc, options);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error()[0].message.view());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// A result that holds bytes has no error to index, so it maps to a fixed text. A test that expects
// a certain message then fails with a readable comparison instead of an invalid access.
std::string first_error(const library::SourceResult<std::vector<std::uint8_t>>& r) {
  if (r) return "(no error)";
  return std::string(r.error()[0].message.view());
}

// Without qpdf this returns quietly instead of skipping, so the byte checks around it still count.
// `qpdf --check` exits with a nonzero status for warnings as well as errors, so a file that qpdf
// merely has to repair fails too.
void expect_valid(const std::vector<std::uint8_t>& bytes) {
  if (!have("qpdf")) return;
  const auto r = run("qpdf --check " + write_temp(bytes).string());
  EXPECT_EQ(r.status, 0) << r.output;
}

// ---- Options and metadata ----

TEST(Options, DefaultsAreCompressedTaggedPdf17WithTheCreator) {
  const auto bytes = export_ok(document({page(100, 100)}), pdf::PdfOptions::defaults());
  const std::string text = text_of(bytes);
  EXPECT_TRUE(text.starts_with("%PDF-1.7"));
  EXPECT_NE(text.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(text.find("/MarkInfo"), std::string::npos);
  EXPECT_NE(text.find("/StructTreeRoot"), std::string::npos);
  // The same document without tagging is the control: the two markers must come from the option
  // and not from something written into each file.
  const std::string plain = text_of(export_ok(document({page(100, 100)}), untagged()));
  EXPECT_EQ(plain.find("/MarkInfo"), std::string::npos);
  EXPECT_EQ(plain.find("/StructTreeRoot"), std::string::npos);
  expect_valid(bytes);
  if (!have("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const auto info = run("pdfinfo " + write_temp(bytes).string());
  EXPECT_NE(info.output.find("Creator:         Morvane "), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Tagged:          yes"), std::string::npos);
  // With neither a document date nor a given creation time, `creation_date` yields nothing, and
  // the file must then carry no date at all rather than the time of the run.
  EXPECT_EQ(info.output.find("CreationDate"), std::string::npos);
}

TEST(Options, CreatorChoicesAndReadableOutput) {
  struct Case {
    pdf::Creator creator;
    bool readable;
    const char* expected;  // the creator line, or none
  };
  // The creator is either left out or written exactly as given. The two cases also differ in
  // `readable`, so the compressed and the uncompressed form both go through the checks below.
  const Case cases[] = {
      {{pdf::Creator::None{}}, false, nullptr},
      {{std::string("Quarnel Studio")}, true, "Creator:         Quarnel Studio"},
  };
  for (const auto& c : cases) {
    auto o = untagged();
    o.creator = c.creator;
    o.readable_output = c.readable;
    const auto bytes = export_ok(document({page(100, 100)}), o);
    // Comparing two booleans tests both directions at once: the filter name must be missing when
    // output is readable and present when it is not.
    EXPECT_EQ(text_of(bytes).find("/FlateDecode") == std::string::npos, c.readable);
    expect_valid(bytes);
    // `continue` and not a skip, so a machine without pdfinfo still runs the byte checks of the
    // remaining case.
    if (!have("pdfinfo")) continue;
    const auto info = run("pdfinfo " + write_temp(bytes).string()).output;
    if (c.expected)
      EXPECT_NE(info.find(c.expected), std::string::npos) << info;
    else
      EXPECT_EQ(info.find("Creator:"), std::string::npos) << info;
  }
}

TEST(Options, TaggingWithAPageRangeFailsWithoutBytes) {
  auto o = pdf::PdfOptions::defaults();
  // Ranges count pages from one and include both ends, so this selects just the second page. That
  // page exists, so the refusal comes from combining the range with tagging and not from an empty
  // selection.
  o.exported_pages = library::PageRanges{{{2, 2}}};
  const auto r = pdf::pdf(document({page(100, 100), page(100, 100)}), o);
  EXPECT_EQ(first_error(r), "cannot enable tagged PDF and export a page range");
}

TEST(Options, CancelledBeforeAPageFails) {
  // The flag is set before the export starts, so the outcome does not depend on timing. The
  // options hold a pointer to it, so the flag has to outlive the `pdf::pdf` call.
  std::atomic<bool> stop{true};
  auto o = untagged();
  o.cancellation = &stop;
  EXPECT_EQ(first_error(pdf::pdf(document({page(100, 100)}), o)), "compilation was cancelled");
}

TEST(Metadata, CreationDateRules) {
  using TS = pdf::ExportTimestamp;
  const library::Datetime full{2024, 5, 6, 7, 8, 9};
  const TS utc{full, {pdf::ExportTimeZone::Utc{}}};
  // Each out-of-range part is chosen to show clamping: year 12000 becomes 9999, month 13 becomes
  // 12, day 40 becomes 31, and the offset of -30 hours and 75 minutes becomes -23 and 59. The
  // values are held at the nearest limit, not carried over into the next unit.
  const TS local{library::Datetime{12000, 13, 40, 1, 2, 3}, {pdf::ExportTimeZone::Local{-30, 75}}};
  // Document date none wins over a given creation time.
  EXPECT_FALSE(pdf::creation_date(std::nullopt, true, utc));
  // The second argument tells an explicit "none" (true) from a date the document simply did not
  // set (false). Unset falls back to the timestamp, and here there is no timestamp to fall back
  // to.
  EXPECT_FALSE(pdf::creation_date(std::nullopt, false, std::nullopt));
  // Only a time of day, or a negative year: no date.
  EXPECT_FALSE(pdf::creation_date(library::Datetime{std::nullopt, {}, {}, 1, 2, 3}, false, utc));
  EXPECT_FALSE(pdf::creation_date(library::Datetime{-1, 1, 1, {}, {}, {}}, false, utc));
  // With the document date unset, the timestamp is used. UTC gives an explicit offset of 0 hours,
  // which is not the same as the missing offset expected further down for a document's own date.
  const auto a = pdf::creation_date(std::nullopt, false, utc);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->year, 2024);
  EXPECT_EQ(*a->hour, 7);
  EXPECT_EQ(*a->offset_hour, 0);
  const auto b = pdf::creation_date(std::nullopt, false, local);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->year, 9999);
  EXPECT_EQ(*b->month, 12);
  EXPECT_EQ(*b->day, 31);
  EXPECT_EQ(*b->offset_hour, -23);
  EXPECT_EQ(b->offset_minute, 59);
  // A document's own date carries no offset and no time when it has none.
  const auto c = pdf::creation_date(library::Datetime{2020, 2, 3, {}, {}, {}}, false, utc);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->offset_hour);
  EXPECT_FALSE(c->hour);
}

TEST(Metadata, LanguageAndDirection) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  struct Case {
    std::optional<std::string> lang;
    const char* expected_lang;
  };
  // A document without a language is still written with one, "en". The reading direction is
  // written just for the right-to-left language, so its absence is checked for the default case as
  // well.
  for (const Case& c : {Case{std::nullopt, "(en)"}, Case{std::string("ar"), "(ar)"}}) {
    library::DocumentInfo info;
    info.lang = c.lang;
    info.title = "Title";
    auto o = untagged();
    o.readable_output = true;
    const auto text = text_of(export_ok(document({page(100, 100)}, info), o));
    EXPECT_NE(text.find("/Lang " + std::string(c.expected_lang)), std::string::npos) << text;
    // An empty optional compares unequal to one that holds a value, so the case without a language
    // gives false here without being dereferenced.
    const bool rtl = c.lang == std::optional<std::string>("ar");
    EXPECT_EQ(text.find("/Direction /R2L") != std::string::npos, rtl);
  }
}

// ---- Pages ----

TEST(Pages, SizesBleedAndTrimBox) {
  struct Case {
    double w, h;
    library::Sides<Abs> bleed;
    const char* media;  // as written in readable output
    std::optional<const char*> trim;
  };
  // Bleed is added to the page: 5pt on the left makes the media box 100 + 5 = 105 wide, while the
  // trim box marks the original page from x = 5 to 105. Without bleed the two boxes would be
  // equal, and no trim box is written. A page of 1pt by 1pt is raised to 3 by 3.
  const Case cases[] = {
      {100, 50, {}, "/MediaBox [0 0 100 50]", std::nullopt},
      {100, 50, {Abs::pt(5), {}, {}, {}}, "/MediaBox [0 0 105 50]", "/TrimBox [5 0 105 50]"},
      {1, 1, {}, "/MediaBox [0 0 3 3]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = page(c.w, c.h);
    p.bleed = c.bleed;
    auto o = untagged();
    o.readable_output = true;
    const auto bytes = export_ok(document({p}), o);
    const auto text = text_of(bytes);
    EXPECT_NE(text.find(c.media), std::string::npos) << c.media << "\n" << text.substr(0, 2000);
    if (c.trim)
      EXPECT_NE(text.find(*c.trim), std::string::npos) << text.substr(0, 2000);
    else
      EXPECT_EQ(text.find("/TrimBox"), std::string::npos);
    expect_valid(bytes);
  }
}

TEST(Pages, BleedGrowsTheFillAndMovesTheContent) {
  auto p = page(100, 100);
  // 10pt on all four sides makes each axis 10 + 100 + 10 = 120. That is the size expected both for
  // the media box and for the path of the fill.
  p.bleed = library::Sides<Abs>::splat(Abs::pt(10));
  p.fill = library::Smart<std::optional<library::Paint>>::custom(
      library::Paint::solid(library::make_color(library::ProcessColor::luma(0.5))));
  library::Shape dot;
  dot.geometry = library::Geometry::rect({Abs::pt(1), Abs::pt(1)});
  dot.fill = library::Paint::solid(library::make_color(library::ProcessColor::luma(0)));
  p.frame.push({}, FrameItem{library::ShapeItem{dot, library::Span::detached()}});
  auto o = untagged();
  o.readable_output = true;
  const auto text = text_of(export_ok(document({p}), o));
  EXPECT_NE(text.find("/MediaBox [0 0 120 120]"), std::string::npos);
  // The fill covers the page with its bleed from the origin; the content starts 10pt in.
  EXPECT_NE(text.find("0 0 m\n120 0 l\n120 120 l\n0 120 l\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 0 0 1 10 10 cm"), std::string::npos) << text;
}

// A float ends near 3.4e38, so a width of 1e40 has no finite single-precision value. The export
// has to stop with a diagnostic instead of writing an infinite box. Just part of the message is
// matched, so the rest of its wording can change freely.
TEST(Pages, APageBeyondSinglePrecisionIsAnInternalError) {
  layout::Page p;
  p.frame = library::Frame::hard({Abs::pt(1e40), Abs::pt(10)});  // beyond single precision
  const auto r = pdf::pdf(document({p}), untagged());
  EXPECT_NE(first_error(r).find("invalid page size"), std::string::npos) << first_error(r);
}

TEST(Pages, ZeroPagesAndAnEmptyFrame) {
  // A document with no pages is still expected to export and to pass the check, so the page tree
  // has to be well formed when it is empty.
  const auto none = export_ok(document({}), untagged());
  expect_valid(none);
  const auto empty = export_ok(document({page(50, 50)}), untagged());
  expect_valid(empty);
}

TEST(Pages, SelectionKeepsTwoOfFiveWithTheirNumbersAsLabels) {
  std::vector<layout::Page> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(page(100, 100));
  auto o = untagged();
  // The kept pages become the first and second page of the file but keep their document numbers.
  // `/St` gives the first number of a label range, and since 2 and 4 do not follow each other,
  // each page needs a range of its own.
  o.exported_pages = library::PageRanges{{{2, 2}, {4, 4}}};
  o.readable_output = true;
  const auto bytes = export_ok(document(pages), o);
  expect_valid(bytes);
  const auto text = text_of(bytes);
  EXPECT_NE(text.find("/St 2"), std::string::npos) << text;
  EXPECT_NE(text.find("/St 4"), std::string::npos);
  if (!have("pdfinfo")) GTEST_SKIP();
  EXPECT_NE(run("pdfinfo " + write_temp(bytes).string()).output.find("Pages:           2"),
            std::string::npos);
}

// The selection test above writes labels for pages built the same way, so it is leaving pages out
// that makes them necessary. When the whole document is exported without numberings, the label
// entry is left out entirely.
TEST(Pages, AnUnnumberedPageHasNoLabel) {
  auto o = untagged();
  o.readable_output = true;
  const auto text = text_of(export_ok(document({page(100, 100)}), o));
  EXPECT_EQ(text.find("/PageLabels"), std::string::npos);
}

TEST(Pages, LabelsFromNumberings) {
  // A label is expected in one of two forms: a style with a start number, which the reader formats
  // itself, or a finished text in `prefix` with neither style nor start.
  struct Case {
    const char* pattern;
    std::uint64_t number;
    std::optional<pdfw::LabelStyle> style;
    std::optional<std::string> prefix;
    std::optional<std::uint32_t> start;
  };
  using S = pdfw::LabelStyle;
  // "A-1" on a single number uses just its first counter, so 7 gives upper-case letters starting
  // at 7. "(i)" has text around its counter and is written out as "(vii)". Letters use the
  // reader's style up to 26 and become literal text from 27 on, because PDF letter labels continue
  // by repeating a letter (aa, bb), which differs from aa, ab.
  const Case cases[] = {
      {"1", 7, S::Decimal, std::nullopt, 7},
      {"A-1", 7, S::UpperLetters, std::nullopt, 7},
      {"(i)", 7, std::nullopt, std::string("(vii)"), std::nullopt},
      {"a", 27, std::nullopt, std::string("aa"), std::nullopt},
      {"a", 26, S::LowerLetters, std::nullopt, 26},
  };
  for (const auto& c : cases) {
    const auto label = pdf::generate_label(numbering(c.pattern), c.number);
    ASSERT_TRUE(label) << c.pattern;
    EXPECT_EQ(label->style, c.style) << c.pattern;
    EXPECT_EQ(label->prefix, c.prefix) << c.pattern;
    EXPECT_EQ(label->start, c.start) << c.pattern;
  }
}

// ---- Navigation ----

TEST(Navigation, OutlineTreeKeepsHeadingsUnderTheirRealAncestors) {
  using E = pdf::OutlineEntry;
  // Each case: entries, and the tree as "index(children)" text.
  struct Case {
    std::vector<E> entries;
    const char* tree;
  };
  // An entry is a level and whether it is shown. In the first case levels 3 and 2 both hang under
  // entry 0, since level 2 is not deeper than the level 3 before it. In the second the hidden
  // level 2 vanishes and its child moves up to entry 0. In the third the real parent of entry 2 is
  // the hidden entry 1, so it lands at the top and is not adopted by entry 0.
  const Case cases[] = {
      {{{1, true}, {3, true}, {2, true}}, "0(1 2)"},
      {{{1, true}, {2, false}, {3, true}}, "0(2)"},
      {{{1, true}, {1, false}, {2, true}}, "0 2"},
  };
  // The lambda gets itself as an argument because it cannot name itself, and the return type is
  // spelled out because a recursive call cannot wait for it to be deduced. Numbers are indices
  // into the input, so skipped entries leave gaps: a tree of entry 0 with child 2 prints as
  // "0(2)".
  const auto print = [](const auto& self,
                        const std::vector<pdf::OutlineNode>& nodes) -> std::string {
    std::string out;
    for (const auto& n : nodes) {
      if (!out.empty()) out += ' ';
      out += std::to_string(n.entry);
      if (!n.children.empty()) out += "(" + self(self, n.children) + ")";
    }
    return out;
  };
  for (const auto& c : cases) EXPECT_EQ(print(print, pdf::outline_tree(c.entries)), c.tree);
}

TEST(Navigation, BookmarkTitles) {
  pdf::HeadingFacts h;
  h.body = "Results";
  EXPECT_EQ(pdf::outline_title(h), "Results");
  // The number is joined to the body with a single space. The check before it shows that an
  // unnumbered heading gets no leading space.
  h.numbers = "1.2";
  EXPECT_EQ(pdf::outline_title(h), "1.2 Results");
}

TEST(Navigation, PositionsBecomeDestinationsClampedAtTheTop) {
  pdf::PageIndexMap map;
  // Positions count pages from one, while this table is indexed from zero and holds the page's
  // index in the file. Page 1 was left out, so page 2 becomes PDF page 0.
  map.pdf_index = {std::nullopt, 0};
  // A destination sits 10pt above its target so that the target does not touch the edge of the
  // window. For y = 4 that would be -6, which is held at 0; for y = 40 it is 30. The x coordinate
  // is passed on unchanged.
  const auto near_top = pdf::pos_to_xyz(map, {2, {Abs::pt(3), Abs::pt(4)}});
  ASSERT_TRUE(near_top);
  EXPECT_EQ(near_top->page, 0u);
  EXPECT_FLOAT_EQ(near_top->point.y, 0);
  EXPECT_FLOAT_EQ(near_top->point.x, 3);
  EXPECT_FLOAT_EQ(pdf::pos_to_xyz(map, {2, {Abs::pt(3), Abs::pt(40)}})->point.y, 30);
  // A page left out of the export gives no destination.
  EXPECT_FALSE(pdf::pos_to_xyz(map, {1, {}}));
  // Page 9 lies past the end of the table. It has to give the same empty answer as a page that was
  // left out, without the table being read out of bounds.
  EXPECT_FALSE(pdf::pos_to_xyz(map, {9, {}}));
}

// ---- Paints and strokes ----

TEST(Paints, SolidColoursKeepTheirSpaceAndAlpha) {
  using K = pdf::SolidColor::Kind;
  // An alpha of 128/255 falls exactly on a byte, so it must come back as 128 without rounding
  // drift. It is kept beside the colour bytes and does not change the red channel, which stays at
  // 255.
  const auto rgba = pdf::convert_solid_color(library::make_color(
      library::ProcessColor::of(library::ColorVariant::Rgb, 1, 0, 0, 128.0f / 255.0f)));
  EXPECT_EQ(rgba.kind, K::Rgb);
  EXPECT_EQ(rgba.alpha, 128);
  EXPECT_EQ(rgba.bytes[0], 255);
  const auto cmyk = pdf::convert_solid_color(
      library::make_color(library::ProcessColor::of(library::ColorVariant::Cmyk, 0, 1, 0, 0)));
  EXPECT_EQ(cmyk.kind, K::Cmyk);
  EXPECT_EQ(cmyk.alpha, 255);
  EXPECT_EQ(cmyk.bytes[1], 255);
  // 0.5 × 255 is 127.5, which rounds up to 128. Tints outside 0 to 1 are clamped, so 1.7 gives 255
  // and -1 gives 0 instead of wrapping around in the byte.
  EXPECT_EQ(pdf::tint_byte(0.5), 128);
  EXPECT_EQ(pdf::tint_byte(1.7), 255);
  EXPECT_EQ(pdf::tint_byte(-1), 0);
  const auto gray = pdf::convert_solid_color(library::make_color(library::ProcessColor::luma(0.5)));
  EXPECT_EQ(gray.kind, K::Gray);
}

TEST(Paints, DashKeepsItsLengthsAndPhaseInPoints) {
  library::FixedDash d;
  d.array = {Abs::pt(3), Abs::pt(2)};
  d.phase = Abs::pt(1);
  const auto dash = pdf::convert_dash(d);
  ASSERT_TRUE(dash);
  EXPECT_EQ(dash->array, (std::vector<float>{3, 2}));
  EXPECT_FLOAT_EQ(dash->offset, 1);
  // No dash is passed on as no dash, so a solid line stays distinct from one with an empty dash
  // array.
  EXPECT_FALSE(pdf::convert_dash(std::nullopt));
}

TEST(Paints, CmykAndSpotColoursKeepTheirSpacesWithoutWarnings) {
  const auto cmyk = library::ProcessColor::of(library::ColorVariant::Cmyk, 0, 0.5f, 1, 0);
  // The three colorants cover the three kinds of separation name. An ordinary name has its space
  // written as `#20`, the flagged one without text becomes `/All`, and the colorant with no name
  // at all becomes `/None`. Each carries a process colour as its fallback.
  auto named = std::make_shared<const library::SpotColorant>(
      library::SpotColorant{library::SpotColorantName{false, "Morvane Orange"}, cmyk});
  auto all = std::make_shared<const library::SpotColorant>(
      library::SpotColorant{library::SpotColorantName{true, {}}, library::ProcessColor::luma(0)});
  auto none = std::make_shared<const library::SpotColorant>(
      library::SpotColorant{std::nullopt, library::ProcessColor::luma(0)});
  const library::Color colours[] = {library::make_color(cmyk),
                                    library::make_spot_color(named, library::Ratio{0.5}),
                                    library::make_spot_color(all, library::Ratio{1}),
                                    library::make_spot_color(none, library::Ratio{1})};
  auto p = page(100, 50);
  double x = 0;
  for (const auto& c : colours) {
    library::Shape s;
    s.geometry = library::Geometry::rect({Abs::pt(10), Abs::pt(10)});
    s.fill = library::Paint::solid(c);
    p.frame.push({Abs::pt(x), Abs::pt(0)},
                 FrameItem{library::ShapeItem{s, library::Span::detached()}});
    // Squares 10pt wide are set 20pt apart, so they do not overlap and each colour is drawn on its
    // own.
    x += 20;
  }
  auto o = untagged();
  o.readable_output = true;
  library::Diagnostics warnings;
  const auto bytes = pdf::pdf(document({p}), o, warnings);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(warnings.empty());
  const auto text = text_of(*bytes);
  // The engine's profile as the CMYK space; the spot at its tint byte (50% is 128).
  EXPECT_NE(text.find("/N 4"), std::string::npos);
  EXPECT_NE(text.find("/Separation /Morvane#20Orange"), std::string::npos) << text;
  EXPECT_NE(text.find("/Separation /All"), std::string::npos);
  EXPECT_NE(text.find("/Separation /None"), std::string::npos);
  // The tint 0.5 becomes byte 128, and 128 / 255 is written as 0.5019608. A plain 0.5 here would
  // mean that the tint had bypassed the byte conversion.
  EXPECT_NE(text.find(" cs 0.5019608 sc"), std::string::npos);
  if (have("qpdf")) {
    const auto r = run("python3 '" PDF_WRITER_TEST_DIR "/device_spaces.py' '" +
                       write_temp(*bytes).string() + "'");
    EXPECT_EQ(r.status, 0) << r.output;
  }
  // The same colours pass the checks of every PDF/A family.
  const std::pair<pdfw::PdfALevel, pdfw::PdfVersion> levels[] = {
      {pdfw::PdfALevel::A1b, pdfw::PdfVersion::Pdf14},
      {pdfw::PdfALevel::A2b, pdfw::PdfVersion::Pdf17},
      {pdfw::PdfALevel::A4, pdfw::PdfVersion::Pdf20}};
  // The result of `build` is dereferenced without a check, so each level must be paired with a PDF
  // version it admits. A new entry with a mismatched pair would break the test itself and not
  // report a failed export.
  for (const auto& [level, version] : levels) {
    auto a = untagged();
    a.conformance = *pdfw::PdfConformance::build(version, level, false);
    pdf::ExportTimestamp t;
    t.datetime.year = 2024;
    t.datetime.month = 1;
    t.datetime.day = 2;
    t.zone.v = pdf::ExportTimeZone::Utc{};
    a.creation_time = t;
    library::Diagnostics w;
    const auto conforming = pdf::pdf(document({p}), a, w);
    EXPECT_TRUE(conforming) << pdfw::pdfa_name(level) << ": "
                            << (conforming ? "" : conforming.error()[0].message.view());
  }
}

TEST(Paints, EachTextRunTakesItsOwnFillHoweverRunsRepeat) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto orange = std::make_shared<const library::SpotColorant>(library::SpotColorant{
      library::SpotColorantName{false, "Orange"}, library::ProcessColor::luma(0.5)});
  const auto black = library::make_color(library::ProcessColor::luma(0));
  const auto red =
      library::make_color(library::ProcessColor::of(library::ColorVariant::Rgb, 1, 0, 0, 1));
  const auto cmyk =
      library::make_color(library::ProcessColor::of(library::ColorVariant::Cmyk, 0, 0.5f, 1, 0));
  const auto spot = library::make_spot_color(orange, library::Ratio{0.5});
  // Two tints of one colorant share a colour space and differ only in the component. 0.5 becomes
  // 128/255 = 0.5019608, and 0.25 becomes 64/255 = 0.2509804, since 63.75 rounds to 64.
  const auto lighter = library::make_spot_color(orange, library::Ratio{0.25});
  // Runs of one item over and over (leader dots), and of one colour over several items.
  const std::pair<library::Color, std::string> runs[] = {{black, "0"},
                                                         {black, "0"},
                                                         {black, "0"},
                                                         {red, "1 0 0"},
                                                         {red, "1 0 0"},
                                                         {spot, "0.5019608"},
                                                         {spot, "0.5019608"},
                                                         {lighter, "0.2509804"},
                                                         {cmyk, "0 0.5019608 1 0"},
                                                         {cmyk, "0 0.5019608 1 0"},
                                                         {black, "0"}};
  auto p = page(400, 100);
  double x = 0;
  for (const auto& [colour, components] : runs) {
    const auto made = text_item(*font, "ab");
    // This copies the run out of the finished item, so the fill can be changed before a new item
    // is made from it. Apart from the fill, the items stay equal, which is the case where reusing
    // a run could bring back the wrong colour.
    auto run = *std::get<library::TextItem>(made.v).text;
    run.fill = library::Paint::solid(colour);
    p.frame.push({Abs::pt(x), Abs::pt(20)}, FrameItem{library::TextItem::of(std::move(run))});
    x += 20;
  }
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "tagged" : "untagged");
    auto o = untagged();
    o.tagging = tagged;
    o.readable_output = true;
    const auto text = text_of(export_ok(document({p}), o));
    std::vector<std::string> fills;
    std::size_t shown = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Takes the components from a line such as "/x cs 1 0 0 sc". The 4 skips " cs ", and the 7
      // leaves off those four characters and the three of " sc": with a length of 14 and a match
      // at 2, this leaves 5 characters, "1 0 0".
      const auto cs = line.find(" cs ");
      if (cs != std::string::npos && line.ends_with(" sc"))
        fills.push_back(line.substr(cs + 4, line.size() - cs - 7));
      // Counting the text operators as well shows that no repeated run was dropped or merged with
      // its neighbour. The number of fills alone would not tell.
      if (line.ends_with("] TJ")) ++shown;
    }
    // The sizes must agree before the loop, because `runs[i]` is indexed by the number of fills
    // found. Equal sizes also mean that a repeated colour is set again for each run.
    ASSERT_EQ(fills.size(), std::size(runs)) << text;
    for (std::size_t i = 0; i < fills.size(); ++i) EXPECT_EQ(fills[i], runs[i].second) << i;
    EXPECT_EQ(shown, std::size(runs));
  }
}

// ---- Shapes ----

std::string readable_page(layout::Page p) {
  // Switching compression off leaves the content operators as plain lines, which is what the shape
  // tests match on.
  auto o = untagged();
  o.readable_output = true;
  return text_of(export_ok(document({std::move(p)}), o));
}

TEST(Shapes, FillsStrokesAndMirroredRectangles) {
  const auto black = library::Paint::solid(library::make_color(library::ProcessColor::luma(0)));
  struct Case {
    Size size;
    bool fill;
    double stroke;  // thickness in points; negative: none
    // `present` must occur and `absent` must not; a null pointer leaves that check out. The
    // leading newline in the patterns matters: without it "20 10 l" would also be found inside
    // "-20 10 l", and the mirrored case could not tell the two apart.
    const char* present;
    const char* absent;
  };
  const Case cases[] = {
      // (−20pt, 10pt) reaches left from the origin.
      {{Abs::pt(-20), Abs::pt(10)}, true, -1, "\n-20 10 l\n", "\n20 10 l\n"},
      // A zero stroke and no fill draws nothing; with a fill, a fill without outline.
      {{Abs::pt(20), Abs::pt(10)}, false, 0, nullptr, "\n20 10 l\n"},
      {{Abs::pt(20), Abs::pt(10)}, true, 0, "\n0 10 l\nh\nf\n", "\nS\n"},
  };
  for (const auto& c : cases) {
    auto p = page(100, 100);
    library::Shape s;
    s.geometry = library::Geometry::rect(c.size);
    if (c.fill) s.fill = black;
    // A negative value leaves the stroke unset, while 0 sets a stroke of zero thickness. These are
    // different inputs: the second one has to be recognised by the export and dropped, because PDF
    // draws a zero-width line as the thinnest line the device can make.
    if (c.stroke >= 0) {
      library::FixedStroke st = library::default_fixed_stroke();
      st.paint = black;
      st.thickness = Abs::pt(c.stroke);
      s.stroke = st;
    }
    p.frame.push({Abs::pt(50), Abs::pt(50)},
                 FrameItem{library::ShapeItem{s, library::Span::detached()}});
    const auto text = readable_page(std::move(p));
    if (c.present) {
      EXPECT_NE(text.find(c.present), std::string::npos) << c.present << "\n" << text;
    }
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.absent << "\n" << text;
    }
  }
}

TEST(Shapes, AnEmptyClipClipsNothing) {
  auto p = page(100, 100);
  library::FrameGroup g;
  g.frame = Frame::soft({Abs::pt(10), Abs::pt(10)});
  // The clip is set but has no segments. Written out as a clipping path it would enclose nothing
  // and hide the square inside the group, so the operator has to be left out and the square still
  // drawn.
  g.clip = library::Curve{};
  library::Shape s;
  s.geometry = library::Geometry::rect({Abs::pt(5), Abs::pt(5)});
  s.fill = library::Paint::solid(library::make_color(library::ProcessColor::luma(0)));
  g.frame.push({}, FrameItem{library::ShapeItem{s, library::Span::detached()}});
  p.frame.push({}, FrameItem{std::move(g)});
  const auto text = readable_page(std::move(p));
  EXPECT_EQ(text.find(" W"), std::string::npos) << text;
  EXPECT_NE(text.find("\n5 5 l\n"), std::string::npos) << text;
}

// ---- Fonts and text ----

TEST(Fonts, AFontIsBuiltOnceAcrossExports) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto p = page(200, 100);
  p.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Hello"));
  // The counter runs for the whole process and is not reset between tests, so only differences
  // between readings mean anything.
  const auto before = pdf::fonts_built();
  const auto doc = document({p});
  const auto first = export_ok(doc, untagged());
  const auto built_first = pdf::fonts_built();
  const auto second = export_ok(doc, untagged());
  // None at all when an earlier test in this process has built the face already.
  EXPECT_LE(built_first - before, 1u);
  EXPECT_EQ(pdf::fonts_built(), built_first);
  // The exports must agree byte for byte, so the reused font has to give the same file as the one
  // built for the first export.
  EXPECT_EQ(first, second);
  expect_valid(first);
  if (!have("pdffonts")) GTEST_SKIP();
  const auto fonts = run("pdffonts " + write_temp(first).string()).output;
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  // The three columns are pdffonts' embedded, subset and Unicode map flags, in that order.
  EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts;
}

// Each instance of a variable face is its own static font, named by its coordinates; one
// instance used twice is built and embedded once.
TEST(Fonts, EachVariableInstanceIsOneEmbeddedFont) {
  std::ifstream in("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", std::ios::binary);
  if (!in) GTEST_SKIP() << "fonts-inter-variable is not installed";
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto face = library::text::Font::make(library::Bytes::from(bytes.str()), 0);
  ASSERT_TRUE(face);
  auto p = page(200, 200);
  const auto before = pdf::fonts_built();
  double y = 20;
  // Five runs with four different weights: 650 comes twice and must be built once. The exact count
  // of 4 relies on no other test here using this face, unlike the DejaVu font, which several tests
  // share.
  for (const float weight : {100.0f, 400.0f, 650.0f, 900.0f, 650.0f}) {
    const auto instance = library::text::FontInstance::make(
        *face, library::text::FontVariations{{library::text::Tag::of("wght"), weight}});
    p.frame.push({Abs::pt(10), Abs::pt(y)}, text_item(instance, "Wave"));
    y += 30;
  }
  const auto out = export_ok(document({p}), untagged());
  EXPECT_EQ(pdf::fonts_built() - before, 4u);
  expect_valid(out);
  if (!have("pdffonts")) GTEST_SKIP();
  const auto fonts = run("pdffonts " + write_temp(out).string()).output;
  std::size_t embedded = 0;
  for (auto at = fonts.find("yes yes yes"); at != std::string::npos;
       at = fonts.find("yes yes yes", at + 1))
    ++embedded;
  EXPECT_EQ(embedded, 4u) << fonts;
  // The plus sign ends the subset tag in front of the name, and the space after it ends the name.
  // Without that space "+Inter" would also match the weighted names. Weight 400 carries no suffix,
  // so it counts as the face's default instance.
  for (const char* name : {"+Inter ", "+Inter_100wght ", "+Inter_650wght ", "+Inter_900wght "})
    EXPECT_NE(fonts.find(name), std::string::npos) << name << "\n" << fonts;
}

TEST(Fonts, AnUnchangedPageIsNotCompressedAgain) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto one = page(200, 100), two = page(200, 100);
  one.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Unchanged page"));
  two.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Edited page"));
  const auto first = export_ok(document({one, two}), untagged());
  // Read after the first export, so streams that earlier tests left behind do not affect the two
  // differences below.
  const auto before = pdf::streams_compressed();
  EXPECT_EQ(export_ok(document({one, two}), untagged()), first);
  EXPECT_EQ(pdf::streams_compressed(), before);
  auto edited = page(200, 100);
  // The same glyphs, so the font's text map is the same too: only the page is new.
  edited.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Edited gape"));
  const auto second = export_ok(document({one, edited}), untagged());
  EXPECT_EQ(pdf::streams_compressed() - before, 1u);
  expect_valid(second);
  // Readable output compresses nothing, so it takes nothing from the kept streams.
  auto readable = untagged();
  readable.readable_output = true;
  const auto text = export_ok(document({one, two}), readable);
  EXPECT_NE(std::string(text.begin(), text.end()).find("Tf"), std::string::npos);
}

TEST(Fonts, KeptRunsWriteWhatAFreshExportWrites) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto kept = page(200, 100), first = page(200, 100), second = page(200, 100);
  kept.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "A kept (run)"));
  kept.frame.push({Abs::pt(10), Abs::pt(40)}, text_item(*font, "A kept (run)"));
  first.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Before the edit"));
  second.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "After an edit"));
  // The kept page last: its runs come back after other glyphs, in other surroundings.
  (void)export_ok(document({first, kept}), untagged());
  auto readable = untagged();
  readable.readable_output = true;
  (void)export_ok(document({first, kept}), readable);
  // The warm outputs are taken before the eviction further down and compared with exports made
  // after it. Moving the eviction up would leave little more than cold exports to compare with
  // each other.
  const auto warm = export_ok(document({second, kept}), untagged());
  const auto warm_readable = export_ok(document({second, kept}), readable);
  // Alone, the kept runs map their glyphs without a conflict.
  const auto alone = export_ok(document({kept}), untagged());
  // Empties what is kept from earlier exports, so the next one has to make its runs and streams
  // again. This is how the tests here obtain a cold export to compare with.
  morvane::memo::evict(0);
  EXPECT_EQ(alone, export_ok(document({kept}), untagged()));
  EXPECT_EQ(warm, export_ok(document({second, kept}), untagged()));
  EXPECT_EQ(warm_readable, export_ok(document({second, kept}), readable));
  expect_valid(warm);
}

// Kept runs hold their operators, not their glyphs: output whose numbers are counted as
// they are written draws them from glyphs made again, as a cold export does.
TEST(Fonts, KeptRunsCountedAgainstLimitsDrawTheirGlyphsAgain) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  auto p = page(200, 100);
  p.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Counted (runs) again"));
  p.frame.push({Abs::pt(10), Abs::pt(40)}, text_item(*font, "Counted (runs) again"));
  const auto doc = document({p});
  auto counted = untagged();
  // Asking for PDF 1.4 without a PDF/A level is what makes the export count numbers as it writes
  // them, the path on which kept operators cannot simply be copied.
  counted.conformance = *pdfw::PdfConformance::build(pdfw::PdfVersion::Pdf14, std::nullopt, false);
  morvane::memo::evict(0);
  // The cold result is the reference and has to be made straight after the eviction. The uncounted
  // export that follows fills the store with runs, and the last one then meets them under
  // counting.
  const auto cold = export_ok(doc, counted);
  // The runs kept by an export that draws from them, then the counted one again.
  (void)export_ok(doc, untagged());
  EXPECT_EQ(cold, export_ok(doc, counted));
  expect_valid(cold);
}

TEST(Fonts, PagesOverSeveralBatchesKeepTheirOrder) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // More pages than one batch of compression, two contents taking turns, and a link
  // annotation on each page between them.
  std::vector<layout::Page> pages;
  for (int i = 0; i < 70; ++i) {
    auto p = page(200, 100);
    p.frame.push({Abs::pt(10), Abs::pt(20)},
                 text_item(*font, i % 2 == 0 ? "Batched even folio" : "Batched odd folio"));
    // The address differs on each page but lives in the annotation, not in the page's content
    // stream. The 70 pages therefore still have just two different contents, which is why three
    // compressed streams are enough.
    p.frame.push({Abs::pt(10), Abs::pt(40)}, url_link("https://example.org/" + std::to_string(i),
                                                      library::Size{Abs::pt(20), Abs::pt(10)}));
    pages.push_back(std::move(p));
  }
  const auto before = pdf::streams_compressed();
  const auto bytes = export_ok(document(std::move(pages)), untagged());
  // The two pages and the font's text map, each once.
  EXPECT_EQ(pdf::streams_compressed() - before, 3u);
  expect_valid(bytes);
  if (!have("pdftotext")) GTEST_SKIP();
  const auto path = write_temp(bytes).string();
  // The stand-in glyph advances space the letters out: compared without spaces.
  const auto page_text = [&](int n) {
    // Line breaks go as well as spaces, and so does the form feed that pdftotext puts at the end
    // of a page.
    std::string out;
    for (char c :
         run("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + path + " -")
             .output)
      if (c != ' ' && c != '\n' && c != '\f') out += c;
    return out;
  };
  // Document pages count from one and the loop from zero: page 1 is i = 0, page 69 is i = 68 and
  // page 70 is i = 69. The first and the last two pages show that the alternation holds from the
  // first batch to the end.
  EXPECT_EQ(page_text(1), "Batchedevenfolio");
  EXPECT_EQ(page_text(69), "Batchedevenfolio");
  EXPECT_EQ(page_text(70), "Batchedoddfolio");
}

TEST(Fonts, RunsMadeAheadOfTheirBatchWriteWhatTheyWouldHaveWritten) {
  const auto font = system_font(kDejaVu);
  const auto serif = system_font("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  if (!font || !serif) GTEST_SKIP() << "fonts-dejavu is not installed";
  // Runs are made a batch of pages ahead of the pages drawing them: over several
  // batches, with a font first met late, the file is the same whether no run was kept
  // yet, every run was, or only some, tagged or not; a cancelled export ends cleanly.
  auto pages_of = [&](bool odd_only) {
    std::vector<layout::Page> pages;
    for (int i = 0; i < 53; ++i) {
      // Leaves the 26 pages with odd i, whose text and fonts are the same as in the full document.
      // Exporting them first fills the store with about half of the runs.
      if (odd_only && i % 2 == 0) continue;
      auto p = page(200, 100);
      // The serif face first appears at i = 40, well into the document, so a font turns up after
      // earlier pages have been made and its place in the file must not depend on what was kept.
      const auto& f = i >= 40 ? *serif : *font;
      p.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(f, "Page " + std::to_string(i)));
      p.frame.push({Abs::pt(10), Abs::pt(40)}, text_item(*font, "the same line"));
      pages.push_back(std::move(p));
    }
    return document(std::move(pages));
  };
  const auto all = pages_of(false), odd = pages_of(true);
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "tagged" : "untagged");
    auto options = tagged ? pdf::PdfOptions::defaults() : untagged();
    // Each round starts cold, so nothing kept by the round with the other tagging setting reaches
    // the reference output. The export after it then finds its runs already made.
    morvane::memo::evict(0);
    const auto cold = export_ok(all, options);
    EXPECT_EQ(export_ok(all, options), cold);
    // The partly filled state: after the eviction just the odd pages are exported, so the full
    // export finds some runs kept and has to make the others, mixed page by page.
    morvane::memo::evict(0);
    (void)export_ok(odd, options);
    EXPECT_EQ(export_ok(all, options), cold);
    expect_valid(cold);
    // By now all runs are kept, and the cancellation must still be noticed. The flag is set last
    // because `options` is shared by the successful exports above it.
    std::atomic<bool> stop{true};
    options.cancellation = &stop;
    EXPECT_EQ(first_error(pdf::pdf(all, options)), "compilation was cancelled");
  }
}

TEST(Fonts, TransformedRunsOverSeveralBatchesWriteWhatTheyWouldHaveWritten) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Turned, scaled and nested groups of runs, and runs beside them, on pages over
  // several batches (whose transforms are written ahead of their drawing): each page's
  // content is what PDF 1.4 writes, whose numbers are counted as they are written.
  std::vector<layout::Page> pages;
  for (int i = 0; i < 40; ++i) {
    auto p = page(300, 300);
    library::FrameGroup turned;
    // The angle and the scale depend on i, so no two pages share a transform. A transform written
    // for the wrong page would show up as a difference, not pass by chance.
    turned.transform = library::Transform::rotate(0.3 + 0.01 * i);
    turned.frame = Frame::soft({Abs::pt(100), Abs::pt(20)});
    turned.frame.push({Abs::pt(1.5), Abs::pt(2.25)}, text_item(*font, "turned"));
    library::FrameGroup scaled;
    scaled.transform =
        library::Transform::scale(library::Ratio(1.75), library::Ratio(0.5 + 0.001 * i));
    scaled.frame = Frame::soft({Abs::pt(100), Abs::pt(20)});
    scaled.frame.push({}, text_item(*font, "scaled"));
    // The turned group sits inside the scaled one, so its run is drawn under both transforms. The
    // plain run pushed at the end of the page would reveal a transform that was not undone.
    scaled.frame.push({Abs::pt(30), Abs::pt(0)}, FrameItem{std::move(turned)});
    p.frame.push({Abs::pt(10), Abs::pt(20 + i)}, text_item(*font, "plain " + std::to_string(i)));
    p.frame.push({Abs::pt(40), Abs::pt(80)}, FrameItem{std::move(scaled)});
    p.frame.push({Abs::pt(10), Abs::pt(200)}, text_item(*font, "after"));
    pages.push_back(std::move(p));
  }
  const auto doc = document(std::move(pages));
  // The page content streams of an export, in order.
  const auto contents = [&](pdfw::PdfVersion version, bool tagged) {
    auto options = tagged ? pdf::PdfOptions::defaults() : untagged();
    options.readable_output = true;
    options.conformance = *pdfw::PdfConformance::build(version, std::nullopt, false);
    const std::string text = text_of(export_ok(doc, options));
    std::vector<std::string> out;
    for (auto at = text.find("stream\n"); at != std::string::npos;
         at = text.find("stream\n", at + 1)) {
      const auto end = text.find("endstream", at);
      if (end == std::string::npos) break;
      const std::string body = text.substr(at + 7, end - at - 7);
      if (body.find(" Tf\n") != std::string::npos) out.push_back(body);
      at = end;
    }
    return out;
  };
  for (const bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "tagged" : "untagged");
    const auto ahead = contents(pdfw::PdfVersion::Pdf17, tagged);
    // The count is checked first because two empty lists would also be equal. With 40 pages found,
    // the comparison covers the text of each page.
    EXPECT_EQ(ahead.size(), 40u);
    EXPECT_EQ(ahead, contents(pdfw::PdfVersion::Pdf14, tagged));
  }
}

TEST(Fonts, NamesInMessages) {
  // The font pointer may be null; the message then uses a general phrase instead of a family name.
  EXPECT_EQ(pdf::display_font(nullptr), "a font");
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP();
  EXPECT_EQ(pdf::display_font(&*font), "font `\"DejaVu Sans\"`");
}

TEST(Fonts, AFontTheWriterCannotReadFailsTheExportOnceAndForAll) {
  std::ifstream in(kDejaVu, std::ios::binary);
  if (!in) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // The extra brackets around the first iterator keep this from being parsed as a function
  // declaration.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without its outlines table the face still names its family, but has nothing to embed.
  const std::size_t tables =
      (static_cast<unsigned char>(data[4]) << 8) | static_cast<unsigned char>(data[5]);
  // In the font's table directory the number of tables is a big-endian 16-bit value at byte 4, and
  // the records start at byte 12 with 16 bytes each, led by a four-letter tag. Changing one letter
  // of the tag hides the table without moving any data, so the offsets of the other tables stay
  // right.
  for (std::size_t i = 0; i < tables; ++i)
    if (data.compare(12 + 16 * i, 4, "glyf") == 0) data.replace(12 + 16 * i, 4, "glyx");
  const auto font = library::text::Font::make(library::Bytes::from(data), 0);
  ASSERT_TRUE(font);
  const auto instance = library::text::FontInstance::make(*font, {});
  auto p = page(100, 100);
  p.frame.push({}, text_item(instance, "Hi"));
  const auto doc = document({p});
  const auto first = pdf::pdf(doc, untagged());
  EXPECT_EQ(first_error(first), "failed to process font `\"DejaVu Sans\"`");
  // The failure itself is kept: the second export reports the same message without another attempt
  // at building, which the unchanged counter shows.
  const auto built = pdf::fonts_built();
  EXPECT_EQ(first_error(pdf::pdf(doc, untagged())), first_error(first));
  EXPECT_EQ(pdf::fonts_built(), built);
}

TEST(Fonts, AMillionGlyphRunEndsWithAResult) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP();
  auto p = page(200, 100);
  p.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, std::string(1'000'000, 'x')));
  const auto r = pdf::pdf(document({p}), untagged());
  // Either outcome is accepted: a valid file, or an error with a message. What the test rules out
  // is a crash, a hang or a failure without any text.
  if (r) {
    expect_valid(*r);
  } else {
    EXPECT_FALSE(first_error(r).empty());
  }
}

// ---- Images ----

library::image::Image raw_image(std::uint8_t shade,
                                library::Smart<library::image::ImageScaling> scaling) {
  namespace img = library::image;
  // A 2 × 2 image with three bytes per pixel needs exactly 12 bytes, all set to the same shade.
  // The shade is what tells test images apart, so two calls with different shades give different
  // contents.
  auto raster = img::RasterImage::new_impl(
      library::Bytes::from(std::string(2 * 2 * 3, static_cast<char>(shade))),
      img::RasterFormat{img::PixelFormat{img::PixelEncoding::Rgb8, 2, 2}}, {});
  EXPECT_TRUE(raster.has_value());
  return img::Image::new_impl(img::ImageKind{*raster}, std::nullopt, scaling);
}

TEST(Images, OneWriterImagePerImageAndNoDrawingAtZeroSize) {
  const auto image = raw_image(17, {});
  auto p = page(100, 100);
  const Size box{Abs::pt(10), Abs::pt(10)};
  p.frame.push({}, FrameItem{library::ImageItem{image, box, library::Span::detached()}});
  p.frame.push({Abs::pt(20), {}},
               FrameItem{library::ImageItem{image, box, library::Span::detached()}});
  // The third placement has a zero size. It must add no draw operator, so three items in the frame
  // give one image object and two draws.
  p.frame.push({Abs::pt(40), {}},
               FrameItem{library::ImageItem{image, {}, library::Span::detached()}});
  auto o = untagged();
  o.readable_output = true;
  // The exact difference of 1 relies on shade 17 being used by no other test here; an image that
  // was already built would leave the counter unchanged.
  const auto before = pdf::images_built();
  const auto bytes = export_ok(document({p}), o);
  EXPECT_EQ(pdf::images_built() - before, 1u);
  const auto text = text_of(bytes);
  std::size_t images = 0, draws = 0;
  for (auto at = text.find("/Subtype /Image"); at != std::string::npos;
       at = text.find("/Subtype /Image", at + 1))
    ++images;
  for (auto at = text.find(" Do "); at != std::string::npos; at = text.find(" Do ", at + 1))
    ++draws;
  EXPECT_EQ(images, 1u);
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(text.find("/Interpolate true"), std::string::npos);
  expect_valid(bytes);
}

TEST(Images, SmoothOnlyWhenAsked) {
  namespace img = library::image;
  auto p = page(100, 100);
  // The scaling is set explicitly to smooth. The image in the test above leaves it unset and must
  // not ask for interpolation, so the two tests together cover both sides.
  p.frame.push(
      {}, FrameItem{library::ImageItem{
              raw_image(40, library::Smart<img::ImageScaling>::custom(img::ImageScaling::Smooth)),
              {Abs::pt(10), Abs::pt(10)},
              library::Span::detached()}});
  auto o = untagged();
  o.readable_output = true;
  EXPECT_NE(text_of(export_ok(document({p}), o)).find("/Interpolate true"), std::string::npos);
}

TEST(Images, ExifOrientationsShowTheStoredGridUpright) {
  // The stored grid's top-left corner lands where each orientation shows it, in a box
  // of 40 × 20 (the stored grid is 20 × 40 for orientations 5 to 8).
  struct Case {
    std::uint32_t orientation;
    float x, y;
  };
  const Case cases[] = {{1, 0, 0}, {2, 40, 0}, {3, 40, 20}, {4, 0, 20},
                        {5, 0, 0}, {6, 40, 0}, {7, 40, 20}, {8, 0, 20}};
  for (const auto& c : cases) {
    // The size given is that of the upright box, not of the stored grid, so it stays 40 × 20 even
    // for orientations that swap the axes.
    const auto t = pdf::exif_transform(c.orientation, 40, 20);
    const auto origin = t.apply({0, 0});
    EXPECT_FLOAT_EQ(origin.x, c.x) << c.orientation;
    EXPECT_FLOAT_EQ(origin.y, c.y) << c.orientation;
    // The far corner of the stored grid fills the box's opposite corner.
    const bool swapped = c.orientation >= 5;
    // The point uses the stored grid's own measures: (40, 20) normally and (20, 40) when the axes
    // are swapped. For orientation 6 the origin lands at (40, 0), so this corner has to land at
    // (0, 20).
    const auto far = t.apply({swapped ? 20.0f : 40.0f, swapped ? 40.0f : 20.0f});
    EXPECT_FLOAT_EQ(far.x, 40 - c.x) << c.orientation;
    EXPECT_FLOAT_EQ(far.y, 20 - c.y) << c.orientation;
  }
  // Orientation 6: the stored first row becomes the right-hand column.
  const auto six = pdf::exif_transform(6, 40, 20);
  // The stored origin goes to (40, 0) and the end of the first row to (40, 20). x stays at 40
  // while y grows, so the row runs down the right-hand side.
  EXPECT_FLOAT_EQ(six.apply({20, 0}).x, 40);
  EXPECT_FLOAT_EQ(six.apply({20, 0}).y, 20);
}

// ---- Links ----

TEST(Links, RotatedAreaGivesItsBoundingRectangleAndEachPageItsOwn) {
  auto p1 = page(200, 200);
  library::FrameGroup g;
  // Turning the 10pt square by 45° about the group's origin puts its side corners 10 × cos 45° =
  // 7.0711 to the left and right. From x = 100 the left edge is 92.9289, the number looked for in
  // the JSON.
  g.transform = library::Transform::rotate(std::numbers::pi / 4);
  g.frame = Frame::soft({Abs::pt(10), Abs::pt(10)});
  g.frame.push({}, url_link("https://example.org/a", {Abs::pt(10), Abs::pt(10)}));
  p1.frame.push({Abs::pt(100), Abs::pt(100)}, FrameItem{std::move(g)});
  // The second page links to the same address with another rectangle. Equal targets must not be
  // merged across pages, because an annotation belongs to the page it is on.
  auto p2 = page(200, 200);
  p2.frame.push({Abs::pt(10), Abs::pt(10)},
                url_link("https://example.org/a", {Abs::pt(5), Abs::pt(5)}));
  const auto bytes = export_ok(document({p1, p2}), untagged());
  expect_valid(bytes);
  if (!have("qpdf")) GTEST_SKIP();
  const auto json = run("qpdf --json " + write_temp(bytes).string()).output;
  // One annotation per page, both with the URI.
  std::size_t count = 0;
  for (std::size_t at = json.find("\"/URI\": \"u:https://example.org/a\""); at != std::string::npos;
       at = json.find("\"/URI\": \"u:https://example.org/a\"", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << json.substr(0, 4000);
  // The rotated square's corners span x from 100 − 7.07 to 100 + 7.07 (page y flipped).
  EXPECT_NE(json.find("92.9289"), std::string::npos) << json.substr(0, 4000);
}

// A labelled heading's start and end tags at `at`, as layout leaves them in a frame.
void push_heading(Frame& frame, Point at, const char* label, std::uint64_t id, const char* body) {
  library::HeadingElem h;
  h.body = library::Content::make(library::TextElem{library::Str{library::SharedString(body)}});
  auto c = library::Content::make(std::move(h));
  // The id is used for both parts of the location, so a `location_link` to `{{9, 9}}` finds the
  // heading pushed with id 9. Ids must differ within a document, or links and headings could not
  // be told apart.
  const library::Location loc{{id, id}};
  c.set_label(library::Label{utils::PicoStr::intern(label).into_raw()});
  c.header_mut().header.location = loc;
  // The start tag carries the content with its label and location; the end tag has empty content
  // and is matched by the same location and key. The start has to be pushed before the end,
  // because the order in the frame is what encloses the element.
  frame.push(at, FrameItem{library::TagItem{library::TagItem::Kind::Start, loc, {id, 0}, c, true}});
  frame.push(at, FrameItem{library::TagItem{library::TagItem::Kind::End, loc, {id, 0}, {}, true}});
}

TEST(Links, NamedDestinationsWinAndPagesLeftOutGiveNothing) {
  auto p1 = page(200, 200), p2 = page(200, 200);
  // The heading is 4pt below the top, so its destination is clamped to the page's edge. The second
  // heading repeats the label at a different place, which makes it visible which of the two the
  // name points to.
  push_heading(p1.frame, {Abs::pt(10), Abs::pt(4)}, "intro", 7, "Intro");
  push_heading(p1.frame, {Abs::pt(10), Abs::pt(50)}, "intro", 8, "Again");
  push_heading(p2.frame, {Abs::pt(10), Abs::pt(60)}, "other", 9, "Other");
  // The link names a location, not a label. Since the heading there has a label, the action is
  // expected to use the name "other" and not a page with coordinates.
  p1.frame.push({Abs::pt(10), Abs::pt(100)},
                location_link(library::Location{{9, 9}}, {Abs::pt(5), Abs::pt(5)}));
  p1.frame.push({Abs::pt(10), Abs::pt(120)},
                url_link("https://example.org", {Abs::pt(5), Abs::pt(5)}));
  auto o = untagged();
  o.readable_output = true;
  const auto doc = document({p1, p2});
  const auto all = text_of(export_ok(doc, o));
  // The first "intro" names a destination, clamped to the top; the duplicate none.
  EXPECT_NE(all.find("/Dests"), std::string::npos);
  EXPECT_NE(all.find("(intro)"), std::string::npos);
  EXPECT_NE(all.find("/S /GoTo\n    /D (other)"), std::string::npos);
  EXPECT_NE(all.find("/Title (Intro)"), std::string::npos);
  EXPECT_NE(all.find("/Title (Other)"), std::string::npos);
  // Now page 2 is left out. Its heading must vanish from the destinations and the outline, and the
  // link to it on page 1 must be dropped rather than left dangling, so the web link is the one
  // annotation that remains.
  o.exported_pages = library::PageRanges{{{1, 1}}};
  const auto part = export_ok(doc, o);
  const auto first = text_of(part);
  EXPECT_EQ(first.find("(other)"), std::string::npos) << first;
  EXPECT_EQ(first.find("/Title (Other)"), std::string::npos);
  EXPECT_NE(first.find("https://example.org"), std::string::npos);
  std::size_t links = 0;
  for (auto at = first.find("/Subtype /Link"); at != std::string::npos;
       at = first.find("/Subtype /Link", at + 1))
    ++links;
  EXPECT_EQ(links, 1u);
  if (!have("pdfinfo")) GTEST_SKIP();
  const auto dests = run("pdfinfo -dests " + write_temp(part).string()).output;
  // PDF measures y from the bottom: 4 - 10 is clamped to 0, and 200 - 0 gives 200. Had the
  // duplicate heading at y = 50 taken the name, this would read 200 - 40 = 160.
  EXPECT_NE(dests.find("[ XYZ   10  200 null      ] \"intro\""), std::string::npos) << dests;
}

// Pages an edit did not reach are drawn from what the last export kept of them, their
// links placed again; the file is the one a fresh export writes, compressed or readable.
TEST(Links, PagesKeptFromTheLastExportWriteAFreshExportsFile) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Between the two exports the heading moves, so the first page changes even when its text stays
  // the same. The second page is unchanged but links to that heading, so a replayed page has to go
  // with destinations computed afresh.
  auto make = [&](const char* first_text, double heading_y) {
    auto p1 = page(200, 200), p2 = page(200, 200), p3 = page(200, 200);
    push_heading(p1.frame, {Abs::pt(10), Abs::pt(heading_y)}, "intro", 7, "Intro");
    p1.frame.push({Abs::pt(10), Abs::pt(100)}, text_item(*font, first_text));
    p2.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "A page left as it was"));
    p2.frame.push({Abs::pt(10), Abs::pt(40)},
                  location_link(library::Location{{7, 7}}, {Abs::pt(5), Abs::pt(5)}));
    p2.frame.push({Abs::pt(10), Abs::pt(60)},
                  url_link("https://example.org/kept", {Abs::pt(20), Abs::pt(10)}));
    p3.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "Another page as it was"));
    return document({p1, p2, p3});
  };
  auto readable = untagged();
  readable.readable_output = true;
  // The test runs give glyph ids by position: a new first text maps glyph 1, which the
  // other pages use for "A", to "A" rather than "B", so their runs lose their ActualText
  // and they are drawn again.
  const struct {
    const char* text;
    std::size_t replayed;
  } edits[] = {{"Before the edit", 2}, {"After an edit", 0}};
  for (const auto& options : {untagged(), readable}) {
    for (const auto& edit : edits) {
      // Evicting at the start of each round leaves just the export that follows to replay from, so
      // pages kept in an earlier round cannot raise the count.
      morvane::memo::evict(0);
      (void)export_ok(make("Before the edit", 10), options);
      const auto before = pdf::pages_replayed();
      const auto warm = export_ok(make(edit.text, 30), options);
      // The count shows that the shortcut was really taken. Equal bytes alone would also result if
      // each page had simply been drawn again.
      EXPECT_EQ(pdf::pages_replayed() - before, edit.replayed) << edit.text;
      morvane::memo::evict(0);
      EXPECT_EQ(warm, export_ok(make(edit.text, 30), options)) << edit.text;
      expect_valid(warm);
    }
  }
  // Tagged pages are drawn every time: their content belongs to the structure tree.
  const auto before = pdf::pages_replayed();
  (void)export_ok(make("After an edit", 30), pdf::PdfOptions::defaults());
  (void)export_ok(make("After an edit", 30), pdf::PdfOptions::defaults());
  EXPECT_EQ(pdf::pages_replayed(), before);
}

// Raster images are held by the kept pages: an unchanged page with images is drawn from
// its record, and the file is still the one a fresh export writes.
TEST(Images, PagesWithRasterImagesAreKeptAndWriteAFreshExportsFile) {
  const auto font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto grey = raw_image(90, {}), light = raw_image(200, {});
  auto put = [](Frame& frame, const library::image::Image& image, double x) {
    frame.push({Abs::pt(x), Abs::pt(50)},
               FrameItem{library::ImageItem{image, Size{Abs::pt(10), Abs::pt(10)},
                                            library::Span::detached()}});
  };
  // Just the height of the first page's text changes. The string stays the same, so the glyph
  // mapping does too, and the second and third pages can both be replayed.
  auto make = [&](double text_y) {
    auto p1 = page(200, 200), p2 = page(200, 200), p3 = page(200, 200);
    p1.frame.push({Abs::pt(10), Abs::pt(text_y)}, text_item(*font, "A page edited"));
    put(p1.frame, light, 10);
    p2.frame.push({Abs::pt(10), Abs::pt(20)}, text_item(*font, "A page left as it was"));
    put(p2.frame, grey, 10);
    // The same image twice on one page and another image shared by the edited and a kept page:
    // both must still resolve to the right image objects when some pages are replayed and one is
    // drawn anew.
    put(p2.frame, grey, 40);
    put(p3.frame, light, 80);
    return document({p1, p2, p3});
  };
  auto readable = untagged();
  readable.readable_output = true;
  for (const auto& options : {untagged(), readable}) {
    morvane::memo::evict(0);
    (void)export_ok(make(100), options);
    const auto before = pdf::pages_replayed();
    const auto warm = export_ok(make(120), options);
    EXPECT_EQ(pdf::pages_replayed() - before, 2u);
    morvane::memo::evict(0);
    EXPECT_EQ(warm, export_ok(make(120), options));
    expect_valid(warm);
  }
}

// ---- Bounds ----

TEST(Bounds, GroupsNestedTwoHundredThousandDeep) {
  library::Shape dot;
  dot.geometry = library::Geometry::rect({Abs::pt(1), Abs::pt(1)});
  dot.fill = library::Paint::solid(library::make_color(library::ProcessColor::luma(0)));
  Frame inner = Frame::soft({Abs::pt(1), Abs::pt(1)});
  inner.push({}, FrameItem{library::ShapeItem{dot, library::Span::detached()}});
  // Each step moves the frame built so far into a new group, so the nesting grows by one level
  // without copying what is inside. At this depth, code that recurses once per level would risk
  // running out of stack, in drawing as well as in destroying the frames.
  for (int i = 0; i < 200'000; ++i) {
    library::FrameGroup g;
    g.frame = std::move(inner);
    inner = Frame::soft({Abs::pt(1), Abs::pt(1)});
    inner.push({}, FrameItem{std::move(g)});
  }
  auto p = page(20, 20);
  p.frame.push({Abs::pt(5), Abs::pt(5)},
               FrameItem{library::FrameGroup{std::move(inner), {}, {}, {}, {}}});
  const auto r = pdf::pdf(document({std::move(p)}), untagged());
  ASSERT_TRUE(r.has_value()) << first_error(r);
  expect_valid(*r);
}

TEST(Bounds, TenThousandPages) {
  // All pages are copies of one small empty page, so the size of the page tree is what is tested
  // here, not the content.
  std::vector<layout::Page> pages(10'000, page(20, 20));
  const auto bytes = export_ok(document(std::move(pages)), untagged());
  expect_valid(bytes);
}

TEST(Attachments, CompressedTypesAreKnownByTheirFirstBytes) {
  using namespace std::string_view_literals;
  // The literals carry the `sv` suffix so that their length is known. Some signatures contain zero
  // bytes, and a conversion from a plain C string would stop at the first one.
  EXPECT_EQ(pdf::sniff_compressed("PK\x03\x04rest"sv), "application/zip");
  EXPECT_EQ(pdf::sniff_compressed("\x1f\x8b\x08"sv), "application/gzip");
  EXPECT_EQ(pdf::sniff_compressed("fLaC...."sv), "audio/x-flac");
  // The type marker comes after a four-byte length, so it is not at the very start of the data.
  // The literal is split because `f` is a hex digit: joined together, `\x18f` would be read as one
  // escape.
  EXPECT_EQ(pdf::sniff_compressed("\0\0\0\x18"
                                  "ftypisom"sv),
            "video/mp4");
  EXPECT_EQ(pdf::sniff_compressed("\x1a\x45\xdf\xa3\x42\x82\x84webm"sv), "video/webm");
  // Plain text matches no signature and gives no type. Empty input must do the same, without a
  // read of first bytes that are not there.
  EXPECT_FALSE(pdf::sniff_compressed("a,b,c\n1,2,3\n"));
  EXPECT_FALSE(pdf::sniff_compressed(""));
}

}  // namespace
}  // namespace pdf_test
