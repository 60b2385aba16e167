// quarnel export, run in process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

class ExportCommand : public ::testing::Test {
 protected:
  int run_with(std::vector<std::string_view> args) {
    out_.str("");
    err_.str("");
    return run(args, out_, err_);
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  testing::Scratch s_;
  std::ostringstream out_, err_;
};

TEST_F(ExportCommand, WritesTheStandalonePage) {
  const std::string doc = s_.write("a.md", "# Hello\n\n![A](a.png)\n").string();
  s_.write("a.png", "\x89PNG");
  const std::string out = (s_ / "out.html").string();
  ASSERT_EQ(run_with({"export", "--format", "html", doc, "-o", out, "--theme-pair",
                      "paper,graphite", "--set", "author=Ann"}),
            0)
      << err_.str();
  const std::string page = read(out);
  EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"en\" data-qnv-theme=\"auto\">"));
  EXPECT_NE(page.find("<title>Hello</title>"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"author\" content=\"Ann\">"), std::string::npos);
  EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
}

TEST_F(ExportCommand, WritesATypesetPdfAndSaysWhyWhenItCannot) {
  const std::string doc = s_.write("a.md", "# Hello\n\nSome $x^2$ text.\n").string();
  const std::string out = (s_ / "a.pdf").string();
  ASSERT_EQ(run_with({"export", "--format", "pdf", doc, "-o", out, "--set", "paper=a4"}), 0)
      << err_.str();
  EXPECT_TRUE(read(out).starts_with("%PDF-1.7"));
  // Notes asked for where there are none: said, nothing written.
  const std::string none = (s_ / "none.pdf").string();
  EXPECT_EQ(run_with({"export", "--format", "pdf", doc, "-o", none, "--repository-notes",
                      (s_ / "missing.review.md").string()}),
            1);
  EXPECT_NE(err_.str().find("missing.review.md: no such file"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(none));
}

TEST_F(ExportCommand, WrongCommandLinesAndFailuresSayWhy) {
  const std::string doc = s_.write("a.md", "x\n").string();
  const std::string out = (s_ / "o.html").string();
  const std::string missing = (s_ / "missing.md").string();
  struct Case {
    std::vector<std::string_view> args;
    int code;
    std::string_view message;
  } const cases[] = {
      {{"export", "--format", "odt", doc, "-o", out}, 2, "unknown export format \"odt\""},
      {{"export", "--format", "html", doc}, 2, "usage:"},
      {{"export", "--format", "html", doc, "-o", out, "--theme", "paper", "--theme-pair", "a,b"},
       2,
       "once"},
      {{"export", "--format", "html", doc, "-o", out, "--theme-pair", "paper"}, 2, "LIGHT,DARK"},
      {{"export", "--format", "html", doc, "-o", out, "--set", "paper=a5"}, 2, "paper"},
      {{"export", "--format", "html", doc, "-o", out, "--set", "x"}, 2, "KEY=VALUE"},
      {{"export", "--format", "html", doc, "-o", out, "--theme", "no-such"}, 1, "reading theme: "},
      {{"export", "--format", "html", missing, "-o", out}, 1, "missing.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_with(c.args), c.code) << c.message;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExportCommand, UnwritableDestinationLeavesNothingBehind) {
  const std::string doc = s_.write("a.md", "x\n").string();
  const fs::path dir = s_.dir("ro");
  const std::string out = (dir / "o.html").string();
  ::chmod(dir.c_str(), 0555);
  // Root writes through permission bits; a file where a folder should be fails for all.
  const bool root = ::geteuid() == 0;
  const std::string target = root ? (s_.write("file", "x") / "o.html").string() : out;
  EXPECT_EQ(run_with({"export", "--format", "html", doc, "-o", target}), 1);
  EXPECT_NE(err_.str().find("quarnel: " + target + ": "), std::string::npos) << err_.str();
  ::chmod(dir.c_str(), 0755);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(read(s_ / "file"), root ? "x" : "");
}

TEST_F(ExportCommand, WritesBooksOfAFileAndOfAFolder) {
  const std::string doc = s_.write("book/index.md", "# Home\n\n[next](two.md)\n").string();
  s_.write("book/two.md", "# Two\n");
  const std::string one = (s_ / "one.epub").string(), all = (s_ / "all.epub").string();
  ASSERT_EQ(run_with({"export", "--format", "epub", doc, "-o", one}), 0) << err_.str();
  ASSERT_EQ(run_with({"export", "--format", "epub", (s_ / "book").string(), "-o", all}), 0)
      << err_.str();
  for (const auto& path : {one, all}) {
    const std::string bytes = read(path);
    ASSERT_GT(bytes.size(), 58u);
    EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");
  }
  EXPECT_NE(read(all), read(one));
  s_.dir("empty");
  EXPECT_EQ(run_with({"export", "--format", "epub", (s_ / "empty").string(), "-o", all}), 1);
  EXPECT_EQ(err_.str(), "quarnel: a book needs at least one page\n");
}

TEST_F(ExportCommand, WritesAWordPackage) {
  const std::string doc = s_.write("a.md", "# Hello\n").string(), out = (s_ / "a.docx").string();
  ASSERT_EQ(run_with({"export", "--format", "docx", doc, "-o", out, "--set", "watermark=DRAFT"}), 0)
      << err_.str();
  const std::string bytes = read(out);
  ASSERT_GT(bytes.size(), 35u);
  EXPECT_EQ(bytes.substr(30, 5), "word/");
  EXPECT_NE(bytes.find("PowerPlusWaterMarkObject1"), std::string::npos);
}

// The picture decoders are loaded on the first picture: where libpng cannot be loaded, the
// picture is left out as an unreadable one is, and the package is still written.
TEST_F(ExportCommand, WordPackageWithoutAUsablePngDecoderLeavesThePictureOut) {
  static constexpr unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
      0xda, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xf7, 0x03, 0x41,
      0x43, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const std::string doc = s_.write("a.md", "# P\n\n![A](one.png)\n").string();
  s_.write("one.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
  const fs::path stub = s_.write("stub/libpng16.so.16", "not a library\n").parent_path();
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "bin" / "quarnel";
  // A program that the typesetting engine's image decoding links to libpng at load time
  // always has a decoder: the case cannot arise there.
  if (std::system(("ldd '" + program.string() + "' 2>/dev/null | grep -q 'libpng16'").c_str()) == 0)
    GTEST_SKIP() << "the program loads libpng at start (the PDF export's engine)";
  for (const bool usable : {true, false}) {
    const fs::path out = s_ / (usable ? "with.docx" : "without.docx");
    const std::string command = (usable ? "" : "LD_LIBRARY_PATH='" + stub.string() + "' ") + "'" +
                                program.string() + "' export --format docx '" + doc + "' -o '" +
                                out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Entry names stand uncompressed in the archive.
    const std::string bytes = read(out);
    EXPECT_NE(bytes.find("word/document.xml"), std::string::npos);
    EXPECT_EQ(bytes.find("word/media/1.png") != std::string::npos, usable) << usable;
  }
}

}  // namespace
}  // namespace quarnel::cli

namespace quarnel::cli {
namespace {

TEST(ExportMorvane, WritesTheMainSourceItsInputsAndTheReviewNotes) {
  testing::Scratch s;
  const std::string doc = s.write("plan.md", "# Plan\n\nThe plan has clear goals.\n").string();
  std::ostringstream out, err;
  using Args = std::vector<std::string_view>;
  ASSERT_EQ(
      run(Args{"note", "add", doc, "--quote", "clear goals", "--text", "Which ones?"}, out, err), 0)
      << err.str();
  const std::string folder = (s / "pdf").string();
  ASSERT_EQ(run(Args{"export", "--format", "morvane", doc, "-o", folder, "--notes", "--set",
                     "author=Ann"},
                out, err),
            0)
      << err.str();
  std::ifstream main(fs::path(folder) / "main.mrv");
  const std::string text{std::istreambuf_iterator<char>(main), {}};
  EXPECT_TRUE(text.starts_with("// Generated by Quarnel Studio. Theme: technical\n"));
  EXPECT_NE(text.find("#qnv-review-hl[clear goals]#qnv-review-marker(1)<qnvnote-ref-1>"),
            std::string::npos);
  std::ifstream inputs(fs::path(folder) / "inputs.json");
  const std::string json{std::istreambuf_iterator<char>(inputs), {}};
  EXPECT_NE(json.find("\"author\": \"Ann\""), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(folder) / "qnv" / "kelvex" / "specs" / "mod.mrv"));

  err.str("");
  const std::string none = (s / "none.json").string();
  EXPECT_EQ(
      run(Args{"export", "--format", "morvane", doc, "-o", folder, "--repository-notes", none}, out,
          err),
      1);
  EXPECT_NE(err.str().find("none.json"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::cli
