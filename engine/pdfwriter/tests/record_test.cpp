// Page records drawn again in later documents: the bytes are those of drawing the pages
// afresh, a record is refused whenever the later document would draw its page
// differently, and pages drawing what a record does not hold keep nothing.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::rect;
using pdfw_test::solid;

// The pages the cases draw: each a few runs and paths in fonts, colours and opacities.
enum class P { Ab, Cd, AbAsXy, InterFirst, Image, Gradient, Cmyk, Spot };

struct Fonts {
  Font serif, sans;
};

void draw(Surface& s, P page, const Fonts& f) {
  using pdfw_test::kDejaVuSerif;
  using pdfw_test::kInter;
  switch (page) {
    case P::Ab:
      s.set_fill(solid(200, 0, 0));
      s.draw_glyphs({10, 20}, pdfw_test::shape(kDejaVuSerif, "Ab", 12), f.serif, "Ab", 12);
      s.set_fill(solid(0, 0, 200, 0.5f));
      s.draw_path(rect(10, 30, 20, 5));
      break;
    case P::Cd:
      s.set_fill(Fill{Paint::solid(Color::gray(40)), 1, FillRule::NonZero});
      s.draw_glyphs({10, 20}, pdfw_test::shape(kDejaVuSerif, "Cd", 12), f.serif, "Cd", 12);
      break;
    case P::AbAsXy:
      // The glyphs of "Ab" standing for other text: a later "Ab" needs ActualText.
      s.set_fill(solid(0, 0, 0));
      s.draw_glyphs({10, 20}, pdfw_test::shape(kDejaVuSerif, "Ab", 12), f.serif, "Xy", 12);
      break;
    case P::InterFirst:
      s.set_fill(solid(0, 0, 0));
      s.draw_glyphs({10, 20}, pdfw_test::shape(kInter, "Ab", 12), f.sans, "Ab", 12);
      s.draw_glyphs({10, 40}, pdfw_test::shape(kDejaVuSerif, "Ab", 12), f.serif, "Ab", 12);
      break;
    case P::Image: {
      RasterSource src{1, 1, ImageColor::Gray, 8,
                       std::make_shared<std::vector<std::uint8_t>>(1, 0x80)};
      src.identity = {7, 7};
      s.draw_image(*Image::raster(src), {10, 10});
      break;
    }
    case P::Cmyk:
      s.set_fill(Fill{Paint::solid(Color::cmyk(10, 20, 30, 40)), 1, FillRule::NonZero});
      s.draw_path(rect(10, 10, 20, 20));
      break;
    case P::Spot: {
      static const auto ink = std::make_shared<const Colorant>(
          Colorant{Colorant::Kind::Named, "Varnish", Color::cmyk(0, 0, 0, 10)});
      s.set_fill(Fill{Paint::solid(Color::separation(ink, 255)), 1, FillRule::NonZero});
      s.draw_path(rect(10, 10, 20, 20));
      break;
    }
    case P::Gradient: {
      Gradient g;
      g.stops = {{Color::rgb(255, 0, 0), 0, 1}, {Color::rgb(0, 0, 255), 1, 1}};
      s.set_fill(Fill{Paint::of(g), 1, FillRule::NonZero});
      s.draw_path(rect(0, 0, 50, 50));
      break;
    }
  }
}

Settings settings_for(bool readable) {
  static const auto cmyk = pdfw_test::read_file(PDFW_CMYK_PROFILE);
  Settings s;
  s.readable = readable;
  s.compress = !readable;
  s.cmyk_profile = cmyk;
  return s;
}

// Every page drawn afresh.
std::vector<std::uint8_t> fresh(const std::vector<P>& pages, const Fonts& f, bool readable) {
  Document doc(settings_for(readable));
  for (P p : pages) {
    EXPECT_TRUE(doc.start_page({100, 100}));
    draw(doc.surface(), p, f);
    doc.end_page();
  }
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Each page from its record when one is kept and taken, else drawn and recorded.
std::vector<std::uint8_t> kept(const std::vector<P>& pages, const Fonts& f, bool readable,
                               std::map<P, PageRecord>& records, std::string& taken) {
  Document doc(settings_for(readable));
  taken.clear();
  for (P p : pages) {
    EXPECT_TRUE(doc.start_page({100, 100}));
    const auto it = records.find(p);
    if (it != records.end() && doc.replay_page(it->second)) {
      taken += 'y';
      doc.end_page();
      continue;
    }
    taken += 'n';
    doc.record_page();
    draw(doc.surface(), p, f);
    if (auto record = doc.end_page_recorded()) records.insert_or_assign(p, std::move(*record));
  }
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(PdfPageRecord, ReplayedPagesAreTheFreshBytesAndRefusedWhereTheyWouldDiffer) {
  const auto serif = pdfw_test::system_font(pdfw_test::kDejaVuSerif);
  const auto sans = pdfw_test::system_font(pdfw_test::kInter);
  if (!serif || !sans) GTEST_SKIP() << "fonts-dejavu-core and fonts-inter are needed";
  const Fonts f{*serif, *sans};
  const struct Case {
    std::vector<P> pages;
    std::string taken;  // per page: drawn from its record (y) or afresh (n)
  } cases[] = {
      // The pages as recorded.
      {{P::Ab, P::Cd}, "yy"},
      // Another order: the font and the opacity state take the names they had.
      {{P::Cd, P::Ab}, "yy"},
      // Another font first: the serif face would be named differently.
      {{P::InterFirst, P::Ab, P::Cd}, "nnn"},
      // The glyphs of "Ab" already stand for "Xy": drawing "Ab" adds ActualText.
      {{P::AbAsXy, P::Ab}, "nn"},
      // The same page twice in one document.
      {{P::Ab, P::Ab, P::Cd}, "yyy"},
      // Pages drawing what records do not hold are drawn afresh every time, and the
      // names they take move those of a later page's new font or image.
      {{P::Cd, P::Image, P::Gradient}, "ynn"},
      {{P::Image, P::Gradient, P::Cd}, "nnn"},
      // An image is held: its page is drawn again where the image takes the name it
      // had, first in the document or already there.
      {{P::Ab, P::Cd, P::Image}, "yyy"},
      {{P::Ab, P::Cd, P::Image, P::Gradient, P::Image}, "yyyny"},
      // CMYK is kept; a separation names its colorant's own space and is not, and the
      // CMYK space it made first is the one a later CMYK page takes.
      {{P::Cmyk, P::Ab}, "yy"},
      {{P::Spot, P::Cmyk}, "ny"},
  };
  for (const bool readable : {false, true}) {
    std::map<P, PageRecord> records;
    std::string taken;
    // Made once, so each case below starts from the records of "Ab" then "Cd".
    (void)kept({P::Ab, P::Cd, P::Image, P::Gradient, P::Cmyk, P::Spot}, f, readable, records,
               taken);
    ASSERT_EQ(taken, "nnnnnn");
    EXPECT_EQ(records.size(), 4u) << "only the pages of runs, paths and images are kept";
    const auto first = records;
    for (const auto& c : cases) {
      auto r = first;
      const auto bytes = kept(c.pages, f, readable, r, taken);
      EXPECT_EQ(taken, c.taken) << c.taken << (readable ? " readable" : "");
      EXPECT_EQ(bytes, fresh(c.pages, f, readable)) << c.taken << (readable ? " readable" : "");
    }
  }
}

// The content stream of the only page of a readable file: the stream that starts with the
// page's flip.
std::string page_content(const std::vector<std::uint8_t>& file) {
  const std::string text(file.begin(), file.end());
  const std::string start = "stream\n1 0 0 -1 0 ";
  const auto at = text.find(start);
  if (at == std::string::npos) return {};
  const auto body = at + 7;
  const auto end = text.find("\nendstream", body);
  return end == std::string::npos ? std::string() : text.substr(body, end - body);
}

TEST(PdfPageRecord, DrawingAfterAReplayFollowsTheRecordedContent) {
  const auto serif = pdfw_test::system_font(pdfw_test::kDejaVuSerif);
  if (!serif) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const Fonts f{*serif, *serif};
  std::map<P, PageRecord> records;
  std::string taken;
  (void)kept({P::Ab}, f, true, records, taken);
  ASSERT_EQ(records.count(P::Ab), 1u);
  const std::string ab = page_content(fresh({P::Ab}, f, true));
  std::string cd = page_content(fresh({P::Cd}, f, true));
  ASSERT_FALSE(ab.empty());
  // Without the flip every page starts with.
  ASSERT_NE(cd.find("cm\n"), std::string::npos);
  cd.erase(0, cd.find("cm\n") + 3);

  Document doc(settings_for(true));
  ASSERT_TRUE(doc.start_page({100, 100}));
  ASSERT_TRUE(doc.replay_page(records.at(P::Ab)));
  // A page is replayed once, and a replayed page is not recorded again.
  EXPECT_FALSE(doc.replay_page(records.at(P::Ab)));
  doc.record_page();
  // Drawn from the state a page starts in, after the record's content.
  draw(doc.surface(), P::Cd, f);
  EXPECT_FALSE(doc.end_page_recorded());
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(page_content(*bytes), ab + cd);

  // Nothing drawn after it: the record's content alone, as often as it is replayed.
  std::string again;
  const auto twice = kept({P::Ab, P::Ab}, f, true, records, again);
  EXPECT_EQ(again, "yy");
  EXPECT_EQ(twice, fresh({P::Ab, P::Ab}, f, true));
}

TEST(PdfPageRecord, RecordsNeedAnUntouchedPageAndAnExactDocument) {
  const auto serif = pdfw_test::system_font(pdfw_test::kDejaVuSerif);
  if (!serif) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const Fonts f{*serif, *serif};
  std::optional<PageRecord> record;
  {
    Document doc;
    ASSERT_TRUE(doc.start_page({100, 100}));
    doc.record_page();
    draw(doc.surface(), P::Cd, f);
    record = doc.end_page_recorded();
    ASSERT_TRUE(record);
    EXPECT_GT(record->bytes(), 0u);
    // Something drawn before recording starts: nothing recorded.
    ASSERT_TRUE(doc.start_page({100, 100}));
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_path(rect(0, 0, 1, 1));
    doc.record_page();
    draw(doc.surface(), P::Cd, f);
    EXPECT_FALSE(doc.end_page_recorded());
    ASSERT_TRUE(std::move(doc).finish());
  }
  // Another page height, a page drawn on already, PDF 1.4's counted limits, a standard.
  {
    Document doc;
    ASSERT_TRUE(doc.start_page({100, 120}));
    EXPECT_FALSE(doc.replay_page(*record));
    ASSERT_TRUE(doc.start_page({100, 100}));
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_path(rect(0, 0, 1, 1));
    EXPECT_FALSE(doc.replay_page(*record));
    EXPECT_FALSE(doc.replay_page(PageRecord{}));
  }
  Settings old;
  old.conformance = *PdfConformance::build(PdfVersion::Pdf14, std::nullopt, false);
  Settings archive;
  archive.conformance = *PdfConformance::build(PdfVersion::Pdf17, PdfALevel::A2b, false);
  for (const Settings& s : {old, archive}) {
    Document doc(s);
    ASSERT_TRUE(doc.start_page({100, 100}));
    EXPECT_FALSE(doc.replay_page(*record));
    doc.record_page();
    draw(doc.surface(), P::Cd, f);
    EXPECT_FALSE(doc.end_page_recorded());
  }
  // Compressed and readable output differ: a record answers for its own form.
  {
    Document doc(settings_for(true));
    ASSERT_TRUE(doc.start_page({100, 100}));
    EXPECT_FALSE(doc.replay_page(*record));
  }
}

}  // namespace
