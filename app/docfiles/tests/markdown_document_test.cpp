/*
 * Checks how a path becomes document text and when that is refused. The file cases build scratch
 * folders with real files, a pipe or a sparse file and pass the paths to MarkdownDocument::open;
 * the refusals are also tried through LiveFile::coordinated_read, so that both readers hold the
 * same limits. The last two cases check the declared content types, first in code and then in the
 * MIME package of the source tree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/live_file.hpp"
#include "quarnel/app/markdown_document.hpp"

using namespace quarnel::app;
using namespace quarnel::app::docfiles;
namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path root;
  // The process id keeps parallel runs apart and the counter keeps the folders of one run apart:
  // the first two in process 812 end in 812-0 and 812-1.
  Folder() {
    static int n = 0;
    root = fs::temp_directory_path() /
           ("qnv-docfiles-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(root / name, std::ios::binary) << bytes;
    return (root / name).string();
  }
};

}  // namespace

TEST(MarkdownDocument, OpensAnyBytesAsTextWithReplacementCharacters) {
  Folder d;
  struct Case {
    std::string bytes, text;
  };
  // Each byte that isn't valid UTF-8 becomes its own U+FFFD (EF BF BD), so ff fe gives two. A byte
  // order mark and an embedded NUL stay in the text. The b is a separate literal because \xfeb
  // would be read as one hex escape.
  for (const Case& c :
       {Case{"# Title\n", "# Title\n"}, Case{"\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},
        Case{"a\xff\xfe"
             "b",
             "a\xEF\xBF\xBD\xEF\xBF\xBD"
             "b"},
        Case{"", ""}, Case{std::string("nul\0byte", 8), std::string("nul\0byte", 8)}}) {
    auto doc = MarkdownDocument::open(d.write("doc.md", c.bytes));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->text, c.text);
  }
}

TEST(MarkdownDocument, RefusesWhatIsNotARegularFileWithoutBlocking) {
  Folder d;
  fs::create_directories(d.root / "folder.md");
  ASSERT_EQ(mkfifo((d.root / "pipe.md").c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends, so a reader
  // that didn't look at the file type would hang here instead of failing.
  for (const std::string& path :
       {(d.root / "folder.md").string(), (d.root / "pipe.md").string(),
        (d.root / "missing.md").string(), std::string("/dev/zero"), std::string()}) {
    auto doc = MarkdownDocument::open(path);
    ASSERT_FALSE(doc.has_value()) << path;
    EXPECT_EQ(doc.error().kind, DocumentErrorKind::read_corrupt_file);
    EXPECT_FALSE(doc.error().message.empty());
    EXPECT_FALSE(LiveFile::coordinated_read(files::Url::file(path)).has_value()) << path;
  }
}

TEST(MarkdownDocument, ASparseFilePastTheDocumentLimitIsUnreadable) {
  Folder d;
  const std::string path = d.write("huge.md", "");
  ASSERT_EQ(truncate(path.c_str(), 4LL << 30), 0);  // 4 GiB of holes: nothing is allocated
  EXPECT_FALSE(MarkdownDocument::open(path).has_value());
  EXPECT_FALSE(LiveFile::coordinated_read(files::Url::file(path)).has_value());
}

TEST(MarkdownDocument, ReadsMarkdownAsciiDocAndPlainTextAndNeverSaves) {
  const auto readable = MarkdownDocument::readable_content_types();
  ASSERT_EQ(readable.size(), 3u);
  EXPECT_EQ(readable[0], "text/markdown");
  EXPECT_EQ(readable[1], "text/asciidoc");
  EXPECT_EQ(readable[2], "text/plain");
  EXPECT_TRUE(MarkdownDocument::writable_content_types().empty());
  auto saved = MarkdownDocument{"x"}.write();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, DocumentErrorKind::write_no_permission);
}

TEST(MarkdownDocument, TheAsciiDocPackageDeclaresItsTypeUnderPlainText) {
  // Built from the source directory so the working directory doesn't matter. If the file can't be
  // opened, xml stays empty and each search below fails.
  std::ifstream in(fs::path(QUARNEL_SOURCE_DIR) / "app/docfiles/mime/quarnel-studio-asciidoc.xml");
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  for (const char* part : {"type=\"text/asciidoc\"", "<sub-class-of type=\"text/plain\"/>",
                           "pattern=\"*.adoc\"", "pattern=\"*.asciidoc\""})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
}
