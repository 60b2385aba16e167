// The structure tree as the writer files it: marked content on two pages, an element
// with more children than an array may hold, references that lead nowhere, and what
// qpdf and poppler read back.

#include <gtest/gtest.h>

#include "support.hpp"

namespace morvane::pdfw {
namespace {

using namespace pdfw_test;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(PdfStructure, ElementsOverMarkedContentOfTwoPagesWithLongChildLists) {
  Settings settings;
  settings.compress = false;
  Document doc(settings);
  TagTree tree;
  tree.nodes.push_back({"P", std::nullopt, std::nullopt, {}});
  tree.root.push_back(0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(doc.start_page({100, 100}));
    for (int i = 0; i < 3000; ++i) {
      auto id = doc.surface().start_tagged();
      ASSERT_TRUE(id);
      doc.surface().end_marked();
      // Half of the marked contents in the paragraph, half in elements of their own.
      if (i % 2 == 0) {
        tree.nodes[0].kids.push_back({TagKid::Kind::Content, *id});
      } else {
        tree.nodes.push_back({"Span", std::nullopt, std::nullopt, {{TagKid::Kind::Content, *id}}});
        tree.root.push_back(tree.nodes.size() - 1);
      }
    }
    doc.surface().start_artifact();
    doc.surface().end_marked();
    using Artifact = Surface::ArtifactType;
    doc.surface().start_artifact(Artifact::Background, Rect{0, 0, 20, 12.5f});
    doc.surface().end_marked();
    doc.surface().start_artifact(Artifact::Background);
    doc.surface().end_marked();
  }
  // References past the tree, and a node named twice, are dropped.
  tree.nodes[0].kids.push_back({TagKid::Kind::Node, 999999});
  tree.nodes[0].kids.push_back({TagKid::Kind::Content, 999999});
  tree.nodes[0].kids.push_back({TagKid::Kind::Annotation, 999999});
  tree.root.push_back(1);
  tree.root.push_back(999999);
  doc.set_tag_tree(std::move(tree));
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto text = text_of(*bytes);
  for (const char* want : {"/StructTreeRoot", "/ParentTree", "/NonStruct", "/MarkInfo",
                           "/StructParents 1", "/MCID 2999", "/Artifact BMC", "/Tabs /S",
                           // The box in the page's own space, whose y axis runs upwards.
                           "/Artifact << /Type /Background /BBox [0 87.5 20 100] >> BDC",
                           "/Artifact << /Type /Background >> BDC"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  const auto path = write_temp("structure.pdf", *bytes);
  if (have("qpdf")) {
    const auto r = run("qpdf --check " + path.string());
    EXPECT_EQ(r.status, 0) << r.output;
  }
  if (have("pdfinfo")) {
    const auto r = run("pdfinfo -struct " + path.string());
    EXPECT_EQ(r.output.rfind("Document\n  NonStruct\n", 0), 0u) << r.output.substr(0, 200);
  }
}

// Each kind of artifact says what it is as PDF names it; the pagination subtypes PDF 2.0
// added are plain pagination before it.
TEST(PdfStructure, ArtifactsSayTheirKind) {
  using A = Surface::ArtifactType;
  struct Case {
    A type;
    const char* pdf17;
    const char* pdf20;
  };
  const Case cases[] = {
      {A::Unspecified, "/Artifact BMC", "/Artifact BMC"},
      {A::Header, "/Artifact << /Type /Pagination /Subtype /Header >> BDC",
       "/Artifact << /Type /Pagination /Subtype /Header >> BDC"},
      {A::Footer, "/Artifact << /Type /Pagination /Subtype /Footer >> BDC",
       "/Artifact << /Type /Pagination /Subtype /Footer >> BDC"},
      {A::Watermark, "/Artifact << /Type /Pagination /Subtype /Watermark >> BDC",
       "/Artifact << /Type /Pagination /Subtype /Watermark >> BDC"},
      {A::PageNumber, "/Artifact << /Type /Pagination >> BDC",
       "/Artifact << /Type /Pagination /Subtype /PageNum >> BDC"},
      {A::LineNumber, "/Artifact << /Type /Pagination >> BDC",
       "/Artifact << /Type /Pagination /Subtype /LineNum >> BDC"},
      {A::Redaction, "/Artifact << /Type /Pagination >> BDC",
       "/Artifact << /Type /Pagination /Subtype /Redaction >> BDC"},
      {A::Bates, "/Artifact << /Type /Pagination >> BDC",
       "/Artifact << /Type /Pagination /Subtype /Bates >> BDC"},
      {A::Page, "/Artifact << /Type /Page >> BDC", "/Artifact << /Type /Page >> BDC"},
      {A::Pagination, "/Artifact << /Type /Pagination >> BDC",
       "/Artifact << /Type /Pagination >> BDC"},
      {A::Layout, "/Artifact << /Type /Layout >> BDC", "/Artifact << /Type /Layout >> BDC"},
      {A::Background, "/Artifact << /Type /Background >> BDC",
       "/Artifact << /Type /Background >> BDC"},
  };
  for (const PdfVersion version : {PdfVersion::Pdf17, PdfVersion::Pdf20}) {
    for (const Case& c : cases) {
      Settings settings;
      settings.compress = false;
      settings.conformance = *PdfConformance::build(version, std::nullopt, false);
      Document doc(settings);
      ASSERT_TRUE(doc.start_page({100, 100}));
      doc.surface().start_artifact(c.type);
      doc.surface().end_marked();
      TagTree tree;
      doc.set_tag_tree(std::move(tree));
      auto bytes = std::move(doc).finish();
      ASSERT_TRUE(bytes) << bytes.error().message;
      const char* want = version == PdfVersion::Pdf20 ? c.pdf20 : c.pdf17;
      EXPECT_NE(text_of(*bytes).find(want), std::string::npos)
          << want << " in PDF " << (version == PdfVersion::Pdf20 ? "2.0" : "1.7");
    }
  }
}

// A heading's title is a text string, in UTF-16 out of ASCII; the document's title
// element is read as a paragraph where its type is not known.
TEST(PdfStructure, TitlesAndTheRoleMap) {
  Settings settings;
  settings.compress = false;
  Document doc(settings);
  ASSERT_TRUE(doc.start_page({100, 100}));
  TagTree tree;
  tree.nodes.push_back({.role = "H1", .title = "Intro"});
  tree.nodes.push_back({.role = "H2", .title = "R\u00e9"});
  tree.nodes.push_back({.role = "Title"});
  tree.nodes.push_back({.role = "P"});
  tree.root = {0, 1, 2, 3};
  doc.set_tag_tree(std::move(tree));
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto text = text_of(*bytes);
  for (const char* want : {"/T (Intro)", "/T <FEFF005200E9>", "/Title /P"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  // Only the headings carry one.
  std::size_t titles = 0;
  for (std::size_t at = text.find("/T "); at != std::string::npos; at = text.find("/T ", at + 1))
    ++titles;
  EXPECT_EQ(titles, 2u);
}

TEST(PdfStructure, MarkedContentOutsideAPageHasNoId) {
  Document doc;
  Surface cell = doc.start_tiling(10, 10);
  EXPECT_FALSE(cell.start_tagged());
  cell.end_marked();
  ASSERT_TRUE(doc.start_page({100, 100}));
  EXPECT_TRUE(doc.surface().start_tagged());
  doc.surface().end_marked();
}

}  // namespace
}  // namespace morvane::pdfw
