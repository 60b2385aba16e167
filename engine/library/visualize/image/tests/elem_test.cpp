/*
 * Checks how an image element's own fields and the style chain lead to a decoded handle, and how
 * often the work behind that handle is done. The tests build elements over in-memory bytes, pass
 * them to decode with an EngineRun, then read the handle, the error or the warnings left in the
 * sink. Sharing is measured with process-wide counters, read before the work and compared
 * afterwards, so what earlier tests did does not matter to the starting value. The last test works
 * on the element as content: its table, its marker and its synthesis.
 */
#include "morvane/library/visualize/image/elem.hpp"

#include <gtest/gtest.h>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::library::image {
namespace {

// Raw pixels given as bytes: no file, no decoder, the same data every time.
ImageElem raw_image(std::string data, PixelFormat format) {
  ImageElem e;
  const Bytes b = Bytes::from(std::move(data));
  // The loaded half is filled in by hand with the same bytes as the source, so decode has its data
  // without a path to read.
  e.source =
      Derived<DataSource, Loaded>{DataSource{b}, Loaded{{LoadSource{}, Span::detached()}, b}};
  e.format = Smart<ImageFormat>::custom(ImageFormat(format));
  return e;
}

// The engine is constructed from the members above it, and members are initialised in declaration
// order, so it has to stay the last one.
struct EngineRun {
  World world;
  Traced traced;
  Sink sink;
  EmptyIntrospector none;
  Engine engine{memo::Tracked<World>(world),       nullptr,
                memo::Tracked<Introspector>(none), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),      Route()};
};

TEST(ImageElement, DefaultsThroughAnEmptyChain) {
  ImageElem e;
  const StyleChain empty;
  // None of the fields is set and the chain is empty, so each getter below can only answer with
  // its default.
  EXPECT_FALSE(e.format || e.width || e.height || e.alt || e.page || e.fit || e.scaling || e.icc);
  const auto value = [](const auto& v) { return repr(into_value(v)); };
  EXPECT_EQ(value(e.get_format(empty)), "auto");
  EXPECT_EQ(value(e.get_width(empty)), "auto");
  EXPECT_EQ(value(e.get_height(empty)), "auto");
  EXPECT_EQ(value(e.get_alt(empty)), "none");
  // The page of the element counts from 1, whereas PdfImage::make takes an index from 0.
  EXPECT_EQ(value(e.get_page(empty)), "1");
  EXPECT_EQ(value(e.get_fit(empty)), "\"cover\"");
  EXPECT_EQ(value(e.get_scaling(empty)), "auto");
  EXPECT_EQ(value(e.get_icc(empty)), "auto");
}

TEST(ImageElement, EqualElementsShareOneHandle) {
  EngineRun run;
  const PixelFormat f{PixelEncoding::Rgb8, 2, 1};
  // Two Rgb8 pixels take 2 × 1 × 3 = 6 bytes. None of them is zero, because a string built from a
  // plain literal would end there.
  const std::string data = "\x01\x02\x03\x04\x05\x06";
  const StyleChain empty;
  const std::uint64_t built = image_handles_built();
  const std::uint64_t decodes = raster_decodes();
  auto a = decode(raw_image(data, f), Span::detached(), run.engine, empty);
  auto b = decode(raw_image(data, f), Span::detached(), run.engine, empty);
  ASSERT_TRUE(a && b);
  // Equal pointers show one shared handle, which is more than two handles with equal contents.
  EXPECT_EQ(a->ptr(), b->ptr());
  ImageElem with_alt = raw_image(data, f);
  with_alt.alt = std::optional<Str>(Str{SharedString("two pixels")});
  auto c = decode(with_alt, Span::detached(), run.engine, empty);
  ASSERT_TRUE(c);
  EXPECT_NE(c->ptr(), a->ptr());
  EXPECT_EQ(c->alt(), "two pixels");
  // The new handle holds the same decoded raster.
  EXPECT_EQ(std::get<RasterImage>(c->kind().v), std::get<RasterImage>(a->kind().v));
  // At most two handles are new, the one shared by a and b and the one with the alt text. These
  // are upper bounds because a result kept from earlier in the process may add nothing to the
  // counts.
  EXPECT_LE(image_handles_built(), built + 2);
  EXPECT_LE(raster_decodes(), decodes + 1);
}

TEST(ImageElement, AnOwnNoneAltWinsOverTheStyles) {
  EngineRun run;
  ImageElem e = raw_image("\x01\x02\x03", PixelFormat{PixelEncoding::Rgb8, 1, 1});
  // This sets the field to none: the outer optional is filled and the inner one is empty. A field
  // that was never set has an empty outer optional and is looked up in the chain, as `unset` shows
  // below.
  e.alt = std::optional<Str>();
  Styles styles;
  styles.list.push_back(Style{
      ImageElem::elem(), ImageElem::k_alt, Value(Str{SharedString("set")}), Span::detached(), {}});
  const StyleChain chain(styles);
  auto img = decode(e, Span::detached(), run.engine, chain);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->alt(), std::nullopt);
  ImageElem unset = raw_image("\x01\x02\x03", PixelFormat{PixelEncoding::Rgb8, 1, 1});
  EXPECT_EQ(decode(unset, Span::detached(), run.engine, chain)->alt(), "set");
}

TEST(ImageElement, UnknownBytesAndRawPixelsWithoutAFormat) {
  EngineRun run;
  ImageElem e = raw_image("\x01\x02\x03", PixelFormat{PixelEncoding::Rgb8, 1, 1});
  // Without a format, decode has to go by the content, and the bytes 01 02 03 match no known
  // signature. The size in pixels went away with the format.
  e.format.reset();
  auto r = decode(e, Span::detached(), run.engine, StyleChain());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message.view(), "unknown image format");
  EXPECT_TRUE(r.error()[0].hints.empty());
}

TEST(ImageElement, UnchangedSvgsAreNotBuiltAgain) {
  EngineRun run;
  std::vector<ImageElem> elems;
  // The width differs in each document, so the hundred byte strings are distinct, and reading back
  // i + 1 shows that no element got another one's tree.
  for (int i = 0; i < 100; ++i) {
    ImageElem e;
    const Bytes b = Bytes::from("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                                std::to_string(i + 1) + "\"/>");
    e.source =
        Derived<DataSource, Loaded>{DataSource{b}, Loaded{{LoadSource{}, Span::detached()}, b}};
    elems.push_back(std::move(e));
  }
  const std::uint64_t before = svg_trees_built();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 100; ++i) {
      auto r = decode(elems[i], Span::detached(), run.engine, StyleChain());
      ASSERT_TRUE(r);
      EXPECT_EQ(r->width(), i + 1);
    }
    // The first round builds 100 trees and the second none, so the same total holds after both.
    // The count is exact: these documents must be new to the process when `before` is read, and
    // all of them must still be remembered in the second round.
    EXPECT_EQ(svg_trees_built(), before + 100);
  }
}

TEST(ImageElement, SvgWarnsOfForeignObjectsAndLoads) {
  EngineRun run;
  ImageElem e;
  const Bytes b = Bytes::from("<svg xmlns=\"http://www.w3.org/2000/svg\"><foreignObject/></svg>");
  e.source =
      Derived<DataSource, Loaded>{DataSource{b}, Loaded{{LoadSource{}, Span::detached()}, b}};
  auto r = decode(e, Span::detached(), run.engine, StyleChain());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->format(), ImageFormat(VectorFormat::Svg));
  // The document states neither a size nor a view box, so these are fallback values.
  EXPECT_EQ(r->width(), 100);
  EXPECT_EQ(r->dpi(), 96);
  // The foreign object does not fail the decode; it only leaves a single warning with two hints in
  // the sink.
  const auto& warnings = run.sink.warning_list();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message.view(), "image contains foreign object");
  ASSERT_EQ(warnings[0].hints.size(), 2u);
  EXPECT_EQ(warnings[0].hints[0].text.view(),
            "SVG images with foreign objects might render incorrectly in Morvane");
  EXPECT_EQ(warnings[0].hints[1].text.view(),
            "see engine/docs/svg-foreign-objects.md for more information");
}

// What a figure reads of an image: its word, the marker that makes it decide the
// figure's kind, and the language synthesis stores (which takes part in its hash).
TEST(ImageElement, NameMarkerAndTheLocaleSynthesisStores) {
  const ContentVtable& table = ImageElem::table();
  ASSERT_NE(table.local_name, nullptr);
  EXPECT_EQ(table.local_name("en", std::nullopt).view(), "Figure");
  EXPECT_EQ(table.local_name("de", std::nullopt).view(), "Abbildung");

  const PixelFormat f{PixelEncoding::Rgb8, 1, 1};
  const Content image = Content::make(raw_image("\x01\x02\x03", f));
  // The text comes first, so the query has to pass over an element without the marker before it
  // reaches the image.
  const Content body = sequence({Content::make(TextElem{Str{SharedString("x")}}), image});
  const auto found = query_first_naive(body, Selector::can(type_id<FigureKindMarker>()));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->is<ImageElem>());

  EXPECT_FALSE(image.elem_data<ImageElem>().locale);
  const auto* synth = static_cast<const Synthesize*>(table.capability(type_id<Synthesize>()));
  ASSERT_NE(synth, nullptr);
  EngineRun run;
  Styles swiss;
  swiss.set(TextElem::elem(), TextElem::k_lang, *text::Lang::parse("de"));
  swiss.set(TextElem::elem(), TextElem::k_region, text::Region::parse("CH"));
  // Both start as copies of one element without a locale, so the style chain is the only thing
  // that can make them differ.
  Content here = image, there = image;
  ASSERT_TRUE(synth->synthesize(here, run.engine, StyleChain()));
  ASSERT_TRUE(synth->synthesize(there, run.engine, StyleChain().chain(swiss)));
  // An empty chain falls back to English without a region, while the second chain joins its
  // language and region into de-CH.
  EXPECT_EQ(here.elem_data<ImageElem>().locale->rfc_3066(), "en");
  EXPECT_EQ(there.elem_data<ImageElem>().locale->rfc_3066(), "de-CH");
  EXPECT_NE(here.hash128(), there.hash128());
  EXPECT_NE(here, there);
}

}  // namespace
}  // namespace morvane::library::image
