/*
 * Checks what Tree::from_data makes of small documents built in the tests, from sizes and errors
 * to paint, filters and text. Many tests parse a body wrapped in an svg root and look for lines in
 * the text that describe gives; others walk the tree's variants directly. Callbacks in Options
 * record what the builder asks for, which also shows what it did not ask for. Each test builds its
 * own input and shares only the string helpers.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "morvane/svg/svg.hpp"

namespace morvane::svg {
namespace {

std::string svg(std::string_view attrs, std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + std::string(attrs) + ">" +
         std::string(body) + "</svg>";
}

// Makes a gzip stream in a single deflate call. That works only because the output is sized
// beforehand: compressBound covers the data and 64 bytes leave room for the gzip wrapper;
// total_out then gives the length to cut to.
std::string gzip(std::string_view s) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(s.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(SvgTree, Sizes) {
  struct Case {
    std::string attrs;
    double w, h;
  };
  // With no size given the result is 100 by 100, and NaN or 1e999 count as not given. Units
  // resolve at 96 per inch, so 72pt is 72 / 72 * 96 = 96. A percentage is of the view box: 50% of
  // 20 is 10, and the absent height comes from the box. The font size is 12, so 1em is 12 and 2ex,
  // at half an em each, is also 12.
  const Case cases[] = {
      {"", 100, 100},
      {"width=\"96\" height=\"48\"", 96, 48},
      {"width=\"72pt\" height=\"1in\"", 96, 96},
      {"viewBox=\"0 0 20 10\"", 20, 10},
      {"width=\"50%\" viewBox=\"0 0 20 10\"", 10, 10},
      {"width=\"2cm\" height=\"10mm\"", 2 * 96 / 2.54, 96 / 2.54},
      {"width=\"1em\" height=\"2ex\"", 12, 12},
      {"width=\"NaN\" height=\"1e999\"", 100, 100},
  };
  for (const auto& c : cases) {
    auto t = Tree::from_data(svg(c.attrs, ""), Options{});
    ASSERT_TRUE(t) << c.attrs;
    EXPECT_NEAR(t->width, c.w, 1e-9) << c.attrs;
    EXPECT_NEAR(t->height, c.h, 1e-9) << c.attrs;
  }
}

TEST(SvgTree, Errors) {
  struct Case {
    std::string data;
    Error::Kind kind;
  };
  // The cases fail at different stages. FF cannot begin a UTF-8 character, 1F 8B sends the input
  // to the inflater, and the unclosed g is met by the closing svg tag. The html document is
  // well-formed but has the wrong root.
  const Case cases[] = {
      {svg("width=\"0\"", ""), Error::Kind::InvalidSize},
      {svg("height=\"-3\"", ""), Error::Kind::InvalidSize},
      {svg("viewBox=\"0 0 10 -1\"", ""), Error::Kind::InvalidSize},
      {"\xff\xfe<svg/>", Error::Kind::NotUtf8},
      {"\x1f\x8b\x08\x00garbage", Error::Kind::MalformedGzip},
      {svg("", "<g>"), Error::Kind::Xml},
      {"<html/>", Error::Kind::Xml},
      {"", Error::Kind::Xml},
  };
  for (const auto& c : cases) {
    auto t = Tree::from_data(c.data, Options{});
    ASSERT_FALSE(t) << c.data;
    EXPECT_EQ(t.error().kind, c.kind) << c.data;
  }
  auto xml = Tree::from_data("<svg xmlns=\"http://www.w3.org/2000/svg\">\n  <g></svg>", Options{});
  ASSERT_FALSE(xml);
  // The mismatch is found at the closing tag, which stands on the second line.
  EXPECT_EQ(xml.error().xml.row, 2u);
  EXPECT_FALSE(xml.error().xml.message.empty());
}

TEST(SvgTree, GzipGivesThePlainTree) {
  const std::string plain =
      svg("width=\"30\"", "<rect id=\"r\" x=\"1\" width=\"5\" height=\"6\"/>");
  auto a = Tree::from_data(plain, Options{});
  auto b = Tree::from_data(gzip(plain), Options{});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(describe(*a), describe(*b));
}

TEST(SvgTree, BoundsOfBombs) {
  // Ten levels of ten uses each.
  std::string body = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
  // l0 is one rect and each level holds ten uses of the one below, so l1 stands for 10 rects, l2
  // for 100 and l10 for 10^10. The text stays small; only the expansion is huge.
  for (int level = 1; level <= 10; ++level) {
    body += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
    body += "</g>";
  }
  body += "</defs><use href=\"#l10\"/>";
  auto uses = Tree::from_data(svg("", body), Options{});
  ASSERT_FALSE(uses);
  EXPECT_EQ(uses.error().kind, Error::Kind::ElementsLimitReached);

  // A gzip bomb: 200 MiB of blanks inflate past the bound and stop there.
  std::string big(200u << 20, ' ');
  const std::string bomb = gzip(big);
  // clear alone keeps the capacity; shrink_to_fit asks for the 200 MiB back before the parse.
  big.clear();
  big.shrink_to_fit();
  auto z = Tree::from_data(bomb, Options{});
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().kind, Error::Kind::ElementsLimitReached);

  // Billion laughs: a tree or an error, never the expansion.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY l0 \"<rect width='1' height='1'/>\">";
  // Each entity repeats the previous one ten times, so l9 would expand to 10^9 rects.
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
      std::string s;
      for (int k = 0; k < 10; ++k) s += "&l" + std::to_string(i - 1) + ";";
      return s;
    }() + "\">";
  laughs += "]>" + svg("", "&l9;");
  auto bl = Tree::from_data(laughs, Options{});
  if (bl)
    ADD_FAILURE() << "expanded a billion entities";
  else
    EXPECT_NE(bl.error().kind, Error::Kind::NotUtf8);
}

TEST(SvgTree, EntitiesInternalOnly) {
  const std::string internal =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY r \"<rect id='e' width='5' height='5'/>\">"
      "<!ENTITY w \"7\">]>" +
      svg("", "&r;<rect id=\"f\" width=\"&w;\" height=\"1\"/>");
  auto t = Tree::from_data(internal, Options{});
  ASSERT_TRUE(t);
  const std::string d = describe(*t);
  EXPECT_NE(d.find("path #e bbox 0 0 5x5"), std::string::npos) << d;
  EXPECT_NE(d.find("path #f bbox 0 0 7x1"), std::string::npos) << d;
  // External entities, general or parameter, are never read.
  const std::string external[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" +
          svg("", "<text>&x;</text>"),
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]>" +
          svg("", ""),
      "<?xml version=\"1.0\"?><!DOCTYPE svg SYSTEM \"file:///etc/hostname\">" + svg("", ""),
  };
  for (const auto& doc : external) {
    auto e = Tree::from_data(doc, Options{});
    // Both outcomes pass. Where a tree comes back, the entity expanded to nothing, so the text
    // element has no characters and describe lists no text.
    if (e) {
      EXPECT_EQ(describe(*e).find("text"), std::string::npos) << doc << describe(*e);
    } else {
      EXPECT_EQ(e.error().kind, Error::Kind::Xml) << doc;
    }
  }
}

TEST(SvgTree, NestedRastersTakeTheirPixelSize) {
  // A 1 by 1 PNG and a 3 by 2 GIF header, as data URLs; an SVG inside one is left out.
  const std::string body =
      "<image id=\"p\" href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
      "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==\"/>"
      "<image id=\"g\" width=\"6\" href=\"data:image/gif,GIF89a%03%00%02%00%00%00%00\"/>"
      "<image id=\"s\" width=\"5\" height=\"5\" href=\"data:image/svg+xml,%3Csvg/%3E\"/>"
      "<image id=\"f\" width=\"5\" height=\"5\" href=\"x.png\"/>";
  Options o;
  std::vector<std::string> asked;
  // The callback records each href it is given and declines it. Only x.png may arrive: data URLs
  // are handled without asking.
  o.resolve_string = [&](std::string_view href, const Options&) -> std::optional<NestedImage> {
    asked.emplace_back(href);
    return std::nullopt;
  };
  auto t = Tree::from_data(svg("", body), o);
  ASSERT_TRUE(t);
  const std::string d = describe(*t);
  EXPECT_NE(d.find("image #p png 0 0 1x1"), std::string::npos) << d;
  // Width 6 on a 3 by 2 picture gives height 6 * 2 / 3 = 4 by its proportions; the PNG, with no
  // size given, takes its own 1 by 1.
  EXPECT_NE(d.find("image #g gif 0 0 6x4"), std::string::npos) << d;
  EXPECT_EQ(d.find("#s"), std::string::npos) << d;
  EXPECT_EQ(asked, std::vector<std::string>{"x.png"});
}

TEST(SvgTree, PaintServersAndClips) {
  const std::string body =
      "<linearGradient id=\"one\"><stop stop-color=\"red\" stop-opacity=\"0.5\"/></linearGradient>"
      "<linearGradient id=\"kid\" href=\"#base\" x2=\"0.5\"/>"
      "<radialGradient id=\"base\"><stop offset=\"20%\"/><stop offset=\"0.1\"/></radialGradient>"
      "<clipPath id=\"cp\" clip-rule=\"evenodd\"><rect width=\"5\" height=\"5\" clip-rule=\"nonzero\" fill-rule=\"evenodd\"/></clipPath>"
      "<rect id=\"a\" width=\"1\" height=\"1\" fill=\"url(#one)\"/>"
      "<rect id=\"b\" width=\"1\" height=\"1\" fill=\"url(#kid)\" clip-path=\"url(#cp)\"/>"
      "<rect id=\"c\" width=\"1\" height=\"1\" fill=\"url(#missing) green\"/>";
  auto t = Tree::from_data(svg("", body), Options{});
  ASSERT_TRUE(t);
  const auto& kids = t->root.children;
  ASSERT_EQ(kids.size(), 3u);
  const auto& a = std::get<Path>(kids[0].v);
  const auto& lg = std::get<std::shared_ptr<const LinearGradient>>(a.fill->paint.v);
  // The single stop of #one becomes two, and the second carries its opacity.
  ASSERT_EQ(lg->stops.size(), 2u);
  EXPECT_EQ(lg->stops[1].opacity, 0.5);
  // A linear gradient takes its stops from a radial one it names; offsets never decrease.
  const auto& b = std::get<Group>(kids[1].v);
  const auto& kid = std::get<std::shared_ptr<const LinearGradient>>(
      std::get<Path>(b.children[0].v).fill->paint.v);
  EXPECT_EQ(kid->x2, 0.5);
  ASSERT_EQ(kid->stops.size(), 2u);
  // The stops are at 20% and 0.1; the second is raised to 0.2 to keep the order.
  EXPECT_EQ(kid->stops[1].offset, 0.2);
  ASSERT_TRUE(b.clip);
  // Inside a clip path the shape's clip-rule decides: nonzero on the rect overrides the clip
  // path's evenodd, and its fill-rule plays no part. In the second document the rect sets neither
  // and inherits evenodd.
  EXPECT_EQ(std::get<Path>(b.clip->root->children[0].v).fill->rule, FillRule::NonZero);
  // The reference finds nothing, so the colour after it is used: green is 0, 128, 0.
  EXPECT_EQ(std::get<Color>(std::get<Path>(kids[2].v).fill->paint.v), (Color{0, 128, 0}));
  auto rule = Tree::from_data(
      svg("",
          "<clipPath id=\"cp\" clip-rule=\"evenodd\"><rect width=\"5\" height=\"5\"/></clipPath>"
          "<rect width=\"1\" height=\"1\" clip-path=\"url(#cp)\"/>"),
      Options{});
  ASSERT_TRUE(rule);
  const auto& clip = std::get<Group>(rule->root.children[0].v).clip;
  EXPECT_EQ(std::get<Path>(clip->root->children[0].v).fill->rule, FillRule::EvenOdd);
}

TEST(SvgTree, CyclesAreCut) {
  const std::string body =
      "<g id=\"a\"><use id=\"u\" href=\"#a\"/></g><use href=\"#self\" id=\"self\"/>"
      "<linearGradient id=\"x\" href=\"#y\"/><linearGradient id=\"y\" href=\"#x\"/>"
      "<rect id=\"r\" width=\"10\" height=\"10\" fill=\"url(#x)\"/>";
  auto t = Tree::from_data(svg("", body), Options{});
  // None of the loops may fail the document: a group that uses itself, a use that names itself,
  // and two gradients that name each other. Neither gradient has a stop, so the fill comes out as
  // none.
  ASSERT_TRUE(t);
  const std::string d = describe(*t);
  EXPECT_NE(d.find("path #r bbox 0 0 10x10 fill none"), std::string::npos) << d;
}

TEST(SvgTree, FilterImagesResolveTheirReferences) {
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
      "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
  const std::string body =
      "<defs><g fill=\"lime\"><rect id=\"x\" width=\"4\" height=\"4\"/></g></defs>"
      "<filter id=\"f\"><feImage href=\"#x\"/><feImage preserveAspectRatio=\"none\" href=\"" +
      png +
      "\"/><feImage href=\"y.png\"/><feImage href=\"#nothing\"/><feImage href=\"#me\"/>"
      "</filter><rect id=\"me\" width=\"1\" height=\"1\" filter=\"url(#f)\"/>";
  Options o;
  std::vector<std::string> asked;
  o.resolve_string = [&](std::string_view href, const Options&) -> std::optional<NestedImage> {
    asked.emplace_back(href);
    return std::nullopt;
  };
  auto t = Tree::from_data(svg("", body), o);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->root.children.size(), 1u);
  const auto& me = std::get<Group>(t->root.children[0].v);
  ASSERT_EQ(me.filters.size(), 1u);
  // One primitive per feImage, in order: 0 is #x, 1 the PNG, 2 y.png, 3 #nothing, 4 #me. An image
  // that shows nothing still keeps its place.
  const auto& p = me.filters[0]->primitives;
  ASSERT_EQ(p.size(), 5u);
  // The element keeps the fill it inherits where it stands, not the filter's.
  ASSERT_TRUE(p[0].element);
  ASSERT_EQ(p[0].element->children.size(), 1u);
  const auto& shown = std::get<Path>(p[0].element->children[0].v);
  EXPECT_EQ(std::get<Color>(shown.fill->paint.v), (Color{0, 255, 0}));
  ASSERT_TRUE(p[1].raster);
  EXPECT_EQ(p[1].raster->kind, ImageKind::Png);
  EXPECT_EQ(p[1].raster->aspect.align, AspectRatio::Align::None);
  EXPECT_EQ(asked, std::vector<std::string>{"y.png"});
  // What names nothing, and the filtered element itself (a loop), show nothing.
  for (std::size_t i : {2u, 3u, 4u}) {
    EXPECT_FALSE(p[i].element) << i;
    EXPECT_FALSE(p[i].raster) << i;
  }
}

TEST(SvgTree, Description) {
  const std::string body =
      "<style>#r{fill:blue} rect{fill:red;stroke:green} .k{fill:yellow !important}</style>"
      "<g id=\"g\" transform=\"translate(5 5)\" opacity=\"0.5\">"
      "<rect id=\"r\" width=\"10\" height=\"4\" style=\"/* wide */ stroke-width:3\"/>"
      "<rect id=\"k\" class=\"k\" width=\"1\" height=\"1\" fill=\"black\"/></g>"
      "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><circle id=\"c\" cx=\"5\" cy=\"5\" r=\"5\"/></symbol></defs>"
      "<use id=\"u\" href=\"#s\" x=\"10\" width=\"20\" height=\"20\"/>";
  auto t = Tree::from_data(svg("width=\"40\" height=\"40\"", body), Options{});
  ASSERT_TRUE(t);
  const std::string d = describe(*t);
  EXPECT_NE(d.find("group #g matrix(1 0 0 1 5 5) opacity 0.5"), std::string::npos) << d;
  // Blue wins because an id selector outranks a type selector; the stroke colour still comes from
  // the rect rule, and the width 3 from the style attribute.
  EXPECT_NE(d.find("path #r bbox 0 0 10x4 fill #0000ff stroke #008000 3"), std::string::npos) << d;
  EXPECT_NE(d.find("path #k bbox 0 0 1x1 fill #ffff00"), std::string::npos) << d;
  // The use's offset goes with its content, under the symbol's view box.
  EXPECT_NE(d.find("group #u\n    group matrix(2 0 0 2 10 0)"), std::string::npos) << d;
  // The box is in the circle's own units, 5 - 5 to 5 + 5. The scale of 2 in the group above is the
  // use's width 20 over the view box's 10.
  EXPECT_NE(d.find("path #c bbox 0 0 10x10"), std::string::npos) << d;
}

TEST(SvgTree, TextRunsThroughCallbacks) {
  Options o;
  std::vector<FontRequest> asked;
  auto db = std::make_shared<const FontDatabase>();
  Face latin;
  latin.families = {{"Latin", "en"}};
  // The two faces cover disjoint ranges, so neither can set the whole string. Pushed in this order
  // they are ids 0 and 1, the values the callbacks return.
  latin.covers = [](char32_t c) { return c < 0x80; };
  Face greek;
  greek.families = {{"Greek", "en"}};
  greek.covers = [](char32_t c) { return c >= 0x370 && c < 0x400; };
  make_mut(db).push(latin);
  make_mut(db).push(greek);
  o.fontdb = db;
  o.font_family = "";
  o.select_font = [&](const FontRequest& r, SharedFontDatabase&) -> std::optional<FaceId> {
    asked.push_back(r);
    return 0;
  };
  std::vector<std::vector<FaceId>> tried;
  o.select_fallback = [&](char32_t, std::span<const FaceId> t,
                          SharedFontDatabase&) -> std::optional<FaceId> {
    tried.emplace_back(t.begin(), t.end());
    return 1;
  };
  auto t = Tree::from_data(
      svg("", "<text x=\"1\" y=\"2\" font-weight=\"950\">a \xce\xb1\xce\xb2  b</text>"), o);
  ASSERT_TRUE(t);
  const std::string d = describe(*t);
  // Ranges are byte offsets into the text after the double blank is collapsed: "a " is 0..2, the
  // two Greek letters take two bytes each, 2..6, and " b" is 6..8, back in the first face. 12 is
  // the size and 950 the weight.
  EXPECT_NE(
      d.find("span \"a \xce\xb1\xce\xb2 b\" [\"\"] 12 950 face 0 0..2 face 1 2..6 face 0 6..8"),
      std::string::npos)
      << d;
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].families, std::vector<std::string>{""});
  // One request serves both Greek letters: the second reuses the face found for the first. Only
  // face 0 had been tried by then.
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_EQ(tried[0], std::vector<FaceId>{0});
}

}  // namespace
}  // namespace morvane::svg
