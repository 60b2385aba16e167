/*
 * Checks how SVG images find their fonts and linked files, and how a failure is reported.
 * TestWorld stands in for the real world: it holds fonts by index and file results by id, is
 * filled first and then handed over wrapped in memo::Tracked. The font and link tests drive
 * FontResolver and ImageResolver directly, while the SvgImage tests go through with_fonts_images
 * and so also cover parsing, decompression and memoised builds. A font database travels as a
 * shared pointer passed by reference, which the resolver may point at a new database, so callers
 * read it again after a load.
 */
#include "morvane/library/visualize/image/svg.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../src/svg_resolve.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::library::image {
namespace {

using svg_detail::FontResolver;
using svg_detail::ImageResolver;

// Binary mode keeps the font bytes exact on platforms that translate line ends. A file that cannot
// be opened gives empty bytes, not an error.
Bytes read_font(std::string_view name) {
  std::ifstream in(std::filesystem::path(MORVANE_TEST_FONTS) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return Bytes::from(s.str());
}

// The path must be one that join accepts, since the result is dereferenced unchecked. Interning
// gives equal paths equal ids, which is what lets the files map find an entry again.
syntax::FileId file_id(std::string_view path) {
  return syntax::RootedPath(std::nullopt, *syntax::VirtualPath().join(path)).intern().value();
}

// Fonts from the crafted fixtures and files by path; it counts what it is asked.
class TestWorld final : public World {
 public:
  // The position here is the index that font() answers for, so the order of add_font calls
  // matters.
  std::vector<text::Font> fonts;
  text::FontBook fontbook;
  // Holds results, not plain bytes, so a test can also store an error for a path.
  std::map<std::uint16_t, FileResult<Bytes>> files;
  // Mutable because file() is const.
  mutable int file_queries = 0;

  void add_font(std::string_view name) {
    for (auto& f : text::Font::iter(read_font(name))) fonts.push_back(f);
    // Rebuilt from all fonts so that book indices keep matching the vector. The member is assigned
    // in place, so a pointer from book() stays valid as long as the world lives.
    fontbook = text::book_of(fonts);
  }
  void add_file(std::string_view path, std::string data) {
    files.insert_or_assign(file_id(path).into_raw(), Bytes::from(std::move(data)));
  }
  const text::FontBook& book() const override { return fontbook; }
  std::optional<text::Font> font(std::size_t i) const override {
    if (i >= fonts.size()) return std::nullopt;
    return fonts[i];
  }
  FileResult<Bytes> file(syntax::FileId id) const override {
    // Counted before the lookup, so a missing file counts as a query too.
    ++file_queries;
    auto it = files.find(id.into_raw());
    // The path is a fixed marker, whatever was asked for; it comes back in the "searched at
    // /nowhere" message of the link table.
    if (it == files.end()) return std::unexpected(FileError{FileError::NotFound{"/nowhere"}});
    return it->second;
  }
};

// The eight signature bytes and four filler bytes, with no NUL among them, so conversion to
// std::string keeps all twelve. There is no image data behind the signature.
const char* kPng = "\x89PNG\r\n\x1a\n....";

std::string svg(std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(body) + "</svg>";
}

std::string gzip(std::string_view s) {
  // Zeroed because deflateInit2 reads the allocator fields; null there selects zlib's own
  // allocator.
  z_stream z{};
  // Adding 16 to the window bits asks for a gzip header and trailer instead of the zlib ones.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The single deflate call with Z_FINISH must fit all its output, so the bound gets spare room
  // for the larger gzip wrapper.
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

// Gives "none" both for a missing id and for an id the database does not hold. The database is
// taken by reference on purpose: callers write family_of(db, r.select(req, db)), and the body must
// see db as select left it, not a copy made before the call.
std::string family_of(const svg::SharedFontDatabase& db, std::optional<svg::FaceId> id) {
  if (!id || db->face(*id) == nullptr) return "none";
  return db->face(*id)->families.at(0).first;
}

TEST(SvgFonts, SelectionTable) {
  TestWorld world;
  world.add_font("plain.ttf");
  world.add_font("libertinus/libertinus-serif.ttf");
  const memo::Tracked<World> tracked(world);
  struct Case {
    std::vector<std::string> requested;
    std::vector<std::string> settings;
    std::string face;
  };
  // In the first row "nosuch" is not in the book, so the search moves on to "Plain". In the second
  // both settings exist and the earlier one wins. In the third the requested family beats the
  // settings.
  const Case cases[] = {
      {{"serif"}, {"nosuch", "Plain"}, "Plain"},                  // generic names are skipped
      {{""}, {"libertinus serif", "plain"}, "Libertinus Serif"},  // no family: the settings
      {{"PLAIN"}, {"libertinus serif"}, "Plain"},                 // lower-cased
      {{"nosuch", "monospace"}, {}, "none"},
  };
  for (const auto& c : cases) {
    // A new resolver and an empty database for each row, so faces loaded by one row cannot help
    // the next.
    FontResolver r;
    r.book = &world.book();
    r.world = &tracked;
    r.families = c.settings;
    svg::SharedFontDatabase db = std::make_shared<const svg::FontDatabase>();
    svg::FontRequest req;
    req.families = c.requested;
    EXPECT_EQ(family_of(db, r.select(req, db)), c.face) << c.requested.front();
  }
}

TEST(SvgFonts, WeightsClampAndStretchKeywords) {
  struct Case {
    std::uint16_t per_mille;
    svg::FontStretch keyword;
  };
  // Widths are in thousandths, 1000 being normal. The last two rows sit on either side of a
  // boundary: 1749 is still ExtraExpanded, 1750 is UltraExpanded.
  const Case cases[] = {
      {500, svg::FontStretch::UltraCondensed}, {563, svg::FontStretch::ExtraCondensed},
      {812, svg::FontStretch::Condensed},      {937, svg::FontStretch::SemiCondensed},
      {1000, svg::FontStretch::Normal},        {1187, svg::FontStretch::SemiExpanded},
      {1374, svg::FontStretch::Expanded},      {1749, svg::FontStretch::ExtraExpanded},
      {1750, svg::FontStretch::UltraExpanded}};
  for (const auto& c : cases)
    EXPECT_EQ(svg_detail::stretch_keyword(c.per_mille), c.keyword) << c.per_mille;
  // The way back gives one fixed ratio per keyword, so it is no exact inverse: 563 becomes
  // ExtraCondensed, which becomes 625.
  EXPECT_EQ(svg_detail::stretch_ratio(svg::FontStretch::ExtraCondensed).value, 625);
  EXPECT_EQ(svg_detail::stretch_ratio(svg::FontStretch::UltraExpanded).value, 2000);
  // Weights outside 100..900 are matched as the nearest end.
  TestWorld world;
  world.add_font("plain.ttf");
  const memo::Tracked<World> tracked(world);
  for (std::uint16_t w : {50, 950}) {
    FontResolver r;
    r.book = &world.book();
    r.world = &tracked;
    svg::SharedFontDatabase db = std::make_shared<const svg::FontDatabase>();
    svg::FontRequest req{{"plain"}, svg::FontStyle::Normal, svg::FontStretch::Normal, w};
    EXPECT_EQ(family_of(db, r.select(req, db)), "Plain") << w;
  }
}

TEST(SvgFonts, LoadsOnceAndCopiesASharedDatabase) {
  TestWorld world;
  world.add_font("plain.ttf");
  const memo::Tracked<World> tracked(world);
  FontResolver r;
  r.book = &world.book();
  r.world = &tracked;
  svg::SharedFontDatabase db = std::make_shared<const svg::FontDatabase>();
  // A second owner of the empty database, so that a load writing into it in place would show up
  // here.
  const svg::SharedFontDatabase kept = db;
  auto a = r.get_or_load(0, db);
  auto b = r.get_or_load(0, db);
  EXPECT_EQ(a, b);
  EXPECT_EQ(db->size(), 1u);
  EXPECT_EQ(kept->size(), 0u);  // the shared one was copied, not changed
  // Only index 0 exists, so the world has no font 5. The failed load must leave no entry in the
  // index map either.
  EXPECT_FALSE(r.get_or_load(5, db));
  EXPECT_FALSE(r.face_by_index.contains(5));
  const svg::Face* f = db->face(*a);
  EXPECT_EQ(f->families, (std::vector<std::pair<std::string, std::string>>{{"Plain", "en-US"}}));
  EXPECT_TRUE(f->covers('A'));
  EXPECT_FALSE(f->covers('b'));
  // Compares addresses, not contents: the face has to use the very buffer the world's font holds.
  EXPECT_EQ(f->source.bytes.data(), world.fonts[0].data().view().data());  // shared, not copied
}

TEST(SvgFonts, FallbackNeverRepeatsATriedFace) {
  TestWorld world;
  world.add_font("plain.ttf");
  const memo::Tracked<World> tracked(world);
  FontResolver r;
  r.book = &world.book();
  r.world = &tracked;
  svg::SharedFontDatabase db = std::make_shared<const svg::FontDatabase>();
  // With nothing tried: a normal face without likeness covering it.
  const auto first = r.fallback('A', {}, db);
  ASSERT_TRUE(first);
  EXPECT_EQ(family_of(db, first), "Plain");
  const svg::FaceId tried[] = {*first};
  // The only font is already tried, so there is no candidate left even though it covers the
  // letter.
  EXPECT_FALSE(r.fallback('A', tried, db));
  // Nothing is tried here, but no font in the book covers this character, and a face without it is
  // not offered.
  EXPECT_FALSE(r.fallback(U'\u4e00', {}, db));
}

struct Linked {
  std::string href;
  std::string reason;  // empty: loads
};

TEST(SvgLinks, ReferenceTable) {
  TestWorld world;
  world.add_file("/dir/a.png", kPng);
  // Exists on purpose: the "/x" row is then refused for its leading slash, not because the file is
  // missing.
  world.add_file("/x", kPng);
  // This name and the next contain "://" but have a space or a slash before it, which a URL scheme
  // cannot have, so they must be read as paths.
  world.add_file("/dir/a b://c", kPng);
  world.add_file("/dir/a/b://c", kPng);
  world.add_file("/dir/d.svg", svg(""));
  world.add_file("/dir/d.svgz", gzip(svg("")));
  world.add_file("/dir/d.pdf", "%PDF-1.7");
  world.add_file("/dir/blob", "nothing known");
  world.add_file("/dir/png-inside", kPng);
  // Stored directly because add_file takes only data, not errors.
  world.files.insert_or_assign(file_id("/dir/denied.png").into_raw(),
                               std::unexpected(FileError{FileError::AccessDenied{}}));
  world.files.insert_or_assign(file_id("/dir/folder.png").into_raw(),
                               std::unexpected(FileError{FileError::IsDirectory{}}));
  world.files.insert_or_assign(file_id("/dir/other.png").into_raw(),
                               std::unexpected(FileError{FileError::Other{}}));
  const memo::Tracked<World> tracked(world);
  const Linked cases[] = {
      {"a.png", ""},
      {"file://a.png", ""},
      {"png-inside", ""},
      {"a b://c", ""},
      {"a/b://c", ""},
      {"file:///etc/x", "absolute paths are not allowed"},
      {"/x", "absolute paths are not allowed"},
      {"https://x", "URLs are not allowed"},
      {"svn+ssh://x", "URLs are not allowed"},
      {"://x", "URLs are not allowed"},
      {"d.svg", "SVG images are not supported yet"},
      {"d.svgz", "SVG images are not supported yet"},
      {"d.pdf", "PDF documents are not supported"},
      {"blob", "unknown image format"},
      {"missing.png", "file not found, searched at /nowhere"},
      {"denied.png", "access denied"},
      {"folder.png", "is a directory"},
      {"other.png", "unspecified error"},
  };
  for (const auto& c : cases) {
    ImageResolver r;
    r.world = &tracked;
    // Relative references start from this file's directory: "a.png" becomes "/dir/a.png".
    r.base_file = file_id("/dir/main.mrv");
    auto got = r.resolve(c.href);
    if (c.reason.empty()) {
      EXPECT_TRUE(got && got->kind == svg::ImageKind::Png) << c.href;
      EXPECT_FALSE(r.first_error) << c.href;
    } else {
      EXPECT_FALSE(got) << c.href;
      ASSERT_TRUE(r.first_error) << c.href;
      EXPECT_EQ(r.first_error->message.view(),
                "failed to load linked image " + c.href + " in SVG (" + c.reason + ")");
      EXPECT_FALSE(r.first_error->position);
    }
  }
  // No base file is set, so there is nothing to resolve a relative path against.
  ImageResolver none;
  none.world = &tracked;
  EXPECT_FALSE(none.resolve("a.png"));
  ASSERT_TRUE(none.first_error);
  EXPECT_EQ(none.first_error->message.view(),
            "failed to load linked image a.png in SVG (cannot access file system from here)");
}

TEST(SvgImage, FirstFailureWinsAndNoFileIsReadAfterIt) {
  TestWorld world;
  world.add_file("/dir/a.png", kPng);
  world.add_file("/dir/b.png", kPng);
  // The URL fails before the missing file is reached, so the message tells which failure was kept.
  const std::string doc =
      svg("<image href=\"a.png\" width=\"1\" height=\"1\"/><image href=\"https://x\"/>"
          "<image href=\"missing.png\"/><image href=\"b.png\"/>");
  auto r = SvgImage::with_fonts_images(Bytes::from(doc), memo::Tracked<World>(world), {},
                                       file_id("/dir/one.mrv"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.view(),
            "failed to load linked image https://x in SVG (URLs are not allowed)");
  // The one query is for a.png. The URL is refused by its text alone; looking up the two later
  // links would make it 3.
  EXPECT_EQ(world.file_queries, 1);
}

TEST(SvgImage, BuilderErrorsTable) {
  struct Case {
    std::string data;
    std::string message;
    // True for the rows where the XML itself is at fault, which have a place in the text to point
    // to.
    bool positioned;
  };
  std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  const Case cases[] = {
      {"\xff<svg/>", "failed to parse SVG (file is not valid UTF-8)", false},
      {"\x1f\x8b\x08\x00zzzz", "failed to parse SVG (file is not compressed correctly)", false},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\"/>",
       "failed to parse SVG (width, height, or viewbox is invalid)", false},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>",
       "failed to parse SVG (found closing tag 'svg' instead of 'g')", true},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\">&nope;</svg>",
       "failed to parse SVG (unknown entity 'nope')", true},
  };
  TestWorld world;
  for (const auto& c : cases) {
    auto r = SvgImage::with_fonts_images(Bytes::from(c.data), memo::Tracked<World>(world), {},
                                         std::nullopt);
    ASSERT_FALSE(r) << c.data;
    EXPECT_EQ(r.error().message.view(), c.message) << c.data;
    EXPECT_EQ(r.error().position.has_value(), c.positioned) << c.data;
  }
}

TEST(SvgImage, SvgzGivesThePlainTreeAndSizeWidens) {
  TestWorld world;
  const std::string plain =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"48\"><rect width=\"3\" height=\"4\"/></svg>";
  auto a = SvgImage::with_fonts_images(Bytes::from(plain), memo::Tracked<World>(world), {},
                                       std::nullopt);
  auto b = SvgImage::with_fonts_images(Bytes::from(gzip(plain)), memo::Tracked<World>(world), {},
                                       std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(svg::describe(a->tree()), svg::describe(b->tree()));
  EXPECT_EQ(b->width(), 96.0);
  EXPECT_EQ(b->height(), 48.0);
  EXPECT_EQ(b->data().size(), gzip(plain).size());  // kept as received
}

TEST(SvgImage, FontSettingsChangeTheHashAndTheMemoChecksTheWorld) {
  TestWorld world;
  world.add_font("plain.ttf");
  world.add_font("libertinus/libertinus-serif.ttf");
  const Bytes data = Bytes::from(svg("<text y=\"10\">Ax</text>"));
  // Starts a new hasher on each call, so two results can be compared.
  auto hash = [](const SvgImage& i) {
    utils::StableHasher h;
    i.hash(h);
    return h.finish128();
  };
  // Later checks use the difference from this count, so trees built by earlier tests do not
  // matter.
  const auto before = svg_trees_built();
  // The text names no family, so the settings decide the font. With the same data in both calls,
  // differing hashes must come from the fonts.
  auto a = SvgImage::with_fonts_images(data, memo::Tracked<World>(world), {"plain"}, std::nullopt);
  auto b = SvgImage::with_fonts_images(data, memo::Tracked<World>(world), {"libertinus serif"},
                                       std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_NE(hash(*a), hash(*b));
  EXPECT_NE(a->font_hash(), b->font_hash());
  EXPECT_EQ(svg_trees_built(), before + 2);
  // The same call against an unchanged world is a hit.
  auto again =
      SvgImage::with_fonts_images(data, memo::Tracked<World>(world), {"plain"}, std::nullopt);
  ASSERT_TRUE(again);
  // The same pointer shows that the stored image was returned, not an equal one built anew.
  EXPECT_EQ(again->ptr(), a->ptr());
  EXPECT_EQ(svg_trees_built(), before + 2);
  // Another font at the index asked for: built again.
  TestWorld changed;
  // The reverse order of the first world: "Plain" moves from index 0 to index 1.
  changed.add_font("libertinus/libertinus-serif.ttf");
  changed.add_font("plain.ttf");
  auto c =
      SvgImage::with_fonts_images(data, memo::Tracked<World>(changed), {"plain"}, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(svg_trees_built(), before + 3);
  // The font hash follows the font used, not its index, so it matches although the tree was built
  // again.
  EXPECT_EQ(c->font_hash(), a->font_hash());
}

}  // namespace
}  // namespace morvane::library::image
