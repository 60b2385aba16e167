// What each standard forbids: a document that breaks a rule and one that keeps it, and
// the marks of a PDF/A file (its XMP identification and its sRGB output intent).

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using pdfw_test::bytes_of;
using pdfw_test::rect;
using pdfw_test::solid;

// One case's departures from a document that is dated, titled, tagged and opaque, written as PDF
// 1.7 under no standard. A case names only the fields it changes, and in the order declared here,
// since designated initializers must keep that order. write() turns a Doc into a file, and
// flagged() turns the refusal, if there is one, into strings a case can list.
struct Doc {
  std::optional<PdfALevel> pdfa{};
  bool ua1 = false;
  PdfVersion version = PdfVersion::Pdf17;
  bool dated = true, titled = true, tagged = true;
  float opacity = 1;
  std::optional<EmbeddedFile> file{};
  std::optional<std::string> heading{};    // the title of a heading in the tree
  std::optional<TagNode> element{};        // another element of the tree
  std::optional<std::string> link_text{};  // a link's alternative text
};

// Builds a one-page document holding the red square and whatever d asks for, then hands back what
// finish() answers. Breaches are not expected on the way: they come out at the end, in the error.
std::expected<std::vector<std::uint8_t>, Error> write(const Doc& d) {
  Settings s;
  // Streams stay plain text, so the marks of a PDF/A file can be searched for in the bytes.
  s.compress = false;
  auto c = PdfConformance::build(d.version, d.pdfa, d.ua1);
  // An assertion that returns early cannot be used in a function with a result, so a refused
  // combination is recorded here and the settings keep their default conformance.
  EXPECT_TRUE(c);
  if (c) s.conformance = *c;
  Document doc(s);
  EXPECT_TRUE(doc.start_page({100, 100}));
  auto& surface = doc.surface();
  // Only the square is drawn under location 42. A breach caused by its opacity is therefore
  // reported with "@42", while those of the link, the file and the tags carry no location.
  surface.set_location(Location{42});
  surface.set_fill(solid(255, 0, 0, d.opacity));
  surface.draw_path(rect(10, 10, 20, 20));
  surface.set_location(std::nullopt);
  if (d.link_text) {
    EXPECT_TRUE(doc.add_link(
        {.rect = {10, 10, 20, 20}, .uri_or_name = "https://example.org", .contents = d.link_text}));
  }
  doc.end_page();
  if (d.file) {
    EXPECT_EQ(doc.embed_file(*d.file), EmbedResult::Added);
  }
  Metadata m;
  if (d.titled) m.title = "T";
  m.language = "en";
  if (d.dated) m.creation_date = Date{2026, 1, 2};
  doc.set_metadata(std::move(m));
  // A tree without nodes still counts as tagging: the PDF/UA-1 case without a date sets an empty
  // one and expects no breach. Only tagged = false leaves the tree out.
  if (d.tagged) {
    TagTree tree;
    if (d.heading) {
      tree.nodes.push_back({.role = "H1", .title = d.heading});
      // The heading is the first node pushed, so its index is 0.
      tree.root.push_back(0);
    }
    if (d.element) {
      tree.nodes.push_back(*d.element);
      // The root holds indices into nodes. The element just pushed is the last one: index 0 on its
      // own, 1 after a heading.
      tree.root.push_back(tree.nodes.size() - 1);
    }
    doc.set_tag_tree(std::move(tree));
  }
  return std::move(doc).finish();
}

// The kinds flagged, each with its validators as "kind:level+ua".
std::vector<std::string> flagged(const Doc& d) {
  auto r = write(d);
  // A file that was written has no breaches, so a case wanting an empty list also demands that
  // finish() succeeds.
  if (r) return {};
  std::vector<std::string> out;
  EXPECT_EQ(r.error().kind, ErrorKind::Conformance);
  // The order of the violations is kept, and optional parts are left out: a breach of PDF/A-2a and
  // PDF/UA-1 together ends in "PDF/A-2a+ua", one of PDF/UA-1 alone in "+ua".
  for (const auto& v : r.error().violations)
    out.push_back(std::to_string(static_cast<int>(v.kind)) + ":" +
                  std::string(v.validators.pdfa ? pdfa_name(*v.validators.pdfa) : "") +
                  (v.validators.ua1 ? "+ua" : "") +
                  (v.location ? "@" + std::to_string(*v.location) : ""));
  return out;
}

// The front part of a string made by flagged(), colon included. The two must change together or no
// case with a breach will match.
std::string k(ViolationKind kind) { return std::to_string(static_cast<int>(kind)) + ":"; }

// Cases for PDF/A-1b and PDF/A-4 name their own version, because PdfConformance::build() refuses a
// level paired with a version outside its range.
TEST(Conformance, EachRuleBrokenAndKept) {
  using K = ViolationKind;
  using V = std::vector<std::string>;
  // Lacks both the description and the type, so PDF/A-3b answers with two breaches for this one
  // file. Its counterpart below has both and passes once the document is dated.
  EmbeddedFile bare{.name = "a.csv", .data = bytes_of("1")};
  EmbeddedFile described{
      .name = "a.csv", .mime = "text/csv", .description = "numbers", .data = bytes_of("1")};
  struct Case {
    const char* name;
    Doc doc;
    V want;
  };
  // Where two breaches are wanted, their order counts, since the lists are compared element by
  // element. The lengths sit on both sides of the limit: 32767 characters pass and 32768 are
  // refused.
  const Case cases[] = {
      {"no standard, nothing checked", {.dated = false, .titled = false, .tagged = false}, {}},
      {"PDF/A-2b needs a date",
       {.pdfa = PdfALevel::A2b, .dated = false},
       {k(K::NoDate) + "PDF/A-2b"}},
      {"PDF/A-2b with a date", {.pdfa = PdfALevel::A2b}, {}},
      {"PDF/UA-1 needs no date", {.ua1 = true, .dated = false}, {}},
      {"PDF/UA-1 needs a title", {.ua1 = true, .titled = false}, {k(K::NoTitle) + "+ua"}},
      {"PDF/A-2b needs no title", {.pdfa = PdfALevel::A2b, .titled = false}, {}},
      {"PDF/A-2a and PDF/UA-1 need tags",
       {.pdfa = PdfALevel::A2a, .ua1 = true, .tagged = false},
       {k(K::NotTagged) + "PDF/A-2a+ua"}},
      {"PDF/A-2b needs no tags", {.pdfa = PdfALevel::A2b, .tagged = false}, {}},
      {"PDF/A-1b forbids transparency",
       {.pdfa = PdfALevel::A1b, .version = PdfVersion::Pdf14, .opacity = 0.5f},
       {k(K::Transparency) + "PDF/A-1b@42"}},
      {"PDF/A-2b allows transparency", {.pdfa = PdfALevel::A2b, .opacity = 0.5f}, {}},
      {"PDF/A-2b forbids attached files",
       {.pdfa = PdfALevel::A2b, .file = described},
       {k(K::EmbeddedFile) + "PDF/A-2b"}},
      {"PDF/A-3b wants a description and a type",
       {.pdfa = PdfALevel::A3b, .file = bare},
       {k(K::EmbeddedFileNoDesc) + "PDF/A-3b", k(K::EmbeddedFileNoMime) + "PDF/A-3b"}},
      {"PDF/A-3b wants a date with a file",
       {.pdfa = PdfALevel::A3b, .dated = false, .file = described},
       {k(K::NoDate) + "PDF/A-3b", k(K::EmbeddedFileNoDate) + "PDF/A-3b"}},
      {"PDF/A-3b with a described file", {.pdfa = PdfALevel::A3b, .file = described}, {}},
      {"PDF/A-2b holds a heading's title to the strings' limit",
       {.pdfa = PdfALevel::A2b, .heading = std::string(32768, 'a')},
       {k(K::StringTooLong) + "PDF/A-2b"}},
      {"a title at the limit", {.pdfa = PdfALevel::A2b, .heading = std::string(32767, 'a')}, {}},
      {"PDF/A-4 has no such limit",
       {.pdfa = PdfALevel::A4, .version = PdfVersion::Pdf20, .heading = std::string(32768, 'a')},
       {}},
      {"PDF/A-1b holds an alternative text to the limit",
       {.pdfa = PdfALevel::A1b,
        .version = PdfVersion::Pdf14,
        .element = TagNode{.role = "Figure", .alt = std::string(32768, 'a')}},
       {k(K::StringTooLong) + "PDF/A-1b"}},
      {"an alternative text at the limit",
       {.pdfa = PdfALevel::A3b,
        .element = TagNode{.role = "Figure", .alt = std::string(32767, 'a')}},
       {}},
      {"an element's language",
       {.pdfa = PdfALevel::A2b, .element = TagNode{.role = "P", .lang = std::string(32768, 'a')}},
       {k(K::StringTooLong) + "PDF/A-2b"}},
      {"a link's alternative text",
       {.pdfa = PdfALevel::A2b, .link_text = std::string(32768, 'a')},
       {k(K::StringTooLong) + "PDF/A-2b"}},
      {"a link's alternative text at the limit",
       {.pdfa = PdfALevel::A2b, .link_text = std::string(32767, 'a')},
       {}},
      {"PDF/UA-1 alone has no such limit",
       {.ua1 = true, .element = TagNode{.role = "Figure", .alt = std::string(32768, 'a')}},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(flagged(c.doc), c.want) << c.name;
}

// The Doc defaults supply date, title and tags, so each level here is expected to produce a file.
// PDF/A-2b must carry no revision, and PDF/A-4 a revision in place of a conformance letter.
TEST(Conformance, PdfAFilesNameTheirLevelAndOutputIntent) {
  struct Case {
    PdfALevel level;
    PdfVersion version;
    std::vector<std::string> want, absent;
  };
  const Case cases[] = {
      {PdfALevel::A2b,
       PdfVersion::Pdf17,
       {"<pdfaid:part", ">2</pdfaid:part>", ">B</pdfaid:conformance>", "/S /GTS_PDFA1",
        "/OutputConditionIdentifier (sRGB IEC61966-2.1)", "/DestOutputProfile"},
       {"pdfaid:rev"}},
      {PdfALevel::A1a, PdfVersion::Pdf14, {">1</pdfaid:part>", ">A</pdfaid:conformance>"}, {}},
      {PdfALevel::A4,
       PdfVersion::Pdf20,
       {">4</pdfaid:part>", ">2020</pdfaid:rev>"},
       {"pdfaid:conformance"}},
      {PdfALevel::A4f, PdfVersion::Pdf20, {">F</pdfaid:conformance>"}, {}},
  };
  for (const auto& c : cases) {
    auto bytes = write({.pdfa = c.level, .version = c.version});
    ASSERT_TRUE(bytes) << pdfa_name(c.level);
    // Built from both ends of the buffer, not from a C string, so zero bytes in the file do not
    // cut the search short.
    const std::string text(bytes->begin(), bytes->end());
    for (const auto& w : c.want) EXPECT_NE(text.find(w), std::string::npos) << w;
    for (const auto& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
  }
  // The counterpart: with no level chosen, neither the identification nor an output intent may
  // appear.
  auto plain = write({});
  ASSERT_TRUE(plain);
  const std::string text(plain->begin(), plain->end());
  EXPECT_EQ(text.find("pdfaid"), std::string::npos);
  EXPECT_EQ(text.find("OutputIntents"), std::string::npos);
}

TEST(Conformance, ManyViolationsAreBounded) {
  Settings s;
  // The result is dereferenced unchecked, which needs a pair that build() accepts, as PDF 1.4 with
  // PDF/A-1b is.
  s.conformance = *PdfConformance::build(PdfVersion::Pdf14, PdfALevel::A1b, false);
  Document doc(s);
  ASSERT_TRUE(doc.start_page({100, 100}));
  auto& surface = doc.surface();
  // 5000 half-transparent paths fall on 2000 locations: 0 to 999 come up three times, 1000 to 1999
  // twice. Both the paths and the distinct places outnumber the 1000 violations the error may
  // hold.
  for (int i = 0; i < 5000; ++i) {
    surface.set_location(Location(i % 2000));
    surface.set_fill(solid(0, 0, 0, 0.5f));
    surface.draw_path(rect(1, 1, 2, 2));
  }
  doc.end_page();
  Metadata m;
  m.creation_date = Date{2026};
  doc.set_metadata(std::move(m));
  auto r = std::move(doc).finish();
  // error() may be read only when there is no value, so the test stops here if the file was
  // written.
  ASSERT_FALSE(r);
  // One per place, and no more than a reader can take in.
  EXPECT_EQ(r.error().violations.size(), 1000u);
}

}  // namespace
