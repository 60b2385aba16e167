/*
 * Checks which link targets a page may follow, which files may be handed to another program, and
 * which source paths a document may refer to. The decisions on link targets need nothing but
 * strings, so they run from a table. The file checks run on real files, because directories,
 * execute bits and symbolic links change the answer. For those, a fixture builds a new directory
 * tree for each test, the test adds files and links to it, and then asks link_policy about the
 * resulting paths.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/link_policy.hpp"

namespace quarnel::app::page_bridge {
namespace {

namespace fs = std::filesystem;
using Kind = LinkDecision::Kind;

TEST(link_policy, navigation_decisions) {
  // The current page has no fragment, so the row ending in #intro is a jump within it, while
  // export.html#x names another page and is denied.
  const std::optional<std::string> page = "qnv-preview://app/index.html";
  struct Case {
    std::optional<std::string> target;
    Activation activation;
    Kind expected;
  } cases[] = {
      {"https://example.org/a", Activation::link_click, Kind::open_externally},
      {"https://example.org/a", Activation::other, Kind::deny},
      {"http://example.org/a", Activation::link_click, Kind::open_externally},
      {"HTTPS://example.org/a", Activation::link_click, Kind::open_externally},
      {"mailto:someone@example.org", Activation::link_click, Kind::open_externally},
      {"mailto:someone@example.org", Activation::other, Kind::deny},
      {"ftp://example.org/a", Activation::link_click, Kind::deny},
      {"file:///etc/passwd", Activation::link_click, Kind::deny},
      {"javascript:alert(1)", Activation::link_click, Kind::deny},
      {"qnv-preview://app/index.html", Activation::other, Kind::allow},
      {"qnv-preview://app/index.html#intro", Activation::link_click, Kind::allow},
      {"QNV-PREVIEW://app/index.html#x", Activation::link_click, Kind::allow},
      {"qnv-preview://app/export.html", Activation::link_click, Kind::deny},
      {"qnv-preview://app/export.html#x", Activation::link_click, Kind::deny},
      {"qnv-preview://app/fs/home/a/b.md", Activation::link_click, Kind::deny},
      {"relative/path", Activation::link_click, Kind::deny},
      {std::nullopt, Activation::link_click, Kind::deny},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link_policy::decision(c.target, page, c.activation).kind, c.expected)
        << c.target.value_or("(none)");
  // An external decision carries the address to open along with its kind, here unchanged from the
  // target.
  EXPECT_EQ(link_policy::decision("https://example.org/a", page, Activation::link_click).url,
            "https://example.org/a");
  // A fragment of the current page is a jump within it, whatever the page is.
  EXPECT_EQ(link_policy::decision("qnv-preview://app/other.html#x", "qnv-preview://app/other.html",
                                  Activation::link_click)
                .kind,
            Kind::allow);
  // Without a fragment, a click on the page's own address is denied, although the table allows the
  // same address for Activation::other. Loading the page and clicking a link to it are different
  // cases.
  EXPECT_EQ(link_policy::decision("qnv-preview://app/other.html", "qnv-preview://app/other.html",
                                  Activation::link_click)
                .kind,
            Kind::deny);
}

// Gives each test its own tree with two sibling folders. Files go into granted; elsewhere is there
// to be reached through links or by a direct path.
class SafeToOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/qnv-links-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // Later checks expect a resolved path to equal one built from dir, so dir must hold no links
    // itself. On macOS, for example, /tmp is a link.
    dir = fs::canonical(name);
    fs::create_directories(dir / "granted");
    fs::create_directories(dir / "elsewhere");
  }
  void TearDown() override { fs::remove_all(dir); }
  // Creates or overwrites a file in granted. The mode is set explicitly, so the umask of the test
  // run has no influence on the execute bit.
  fs::path make(const std::string& name, const std::string& text = "content", bool exec = false) {
    const fs::path p = dir / "granted" / name;
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, exec ? fs::perms(0755) : fs::perms(0644));
    return p;
  }
  static files::Url file(const fs::path& p) { return files::Url::file(p.string()); }
  fs::path dir;
};

TEST_F(SafeToOpen, link_policy_safe_and_unsafe_files) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"paper.pdf", true}, {"shot.png", true},     {"chart.svg", true},     {"table.csv", true},
      {"notes.md", true},  {"letter.docx", true},  {"Shot.PNG", true},      {"run.sh", false},
      {"tool.py", false},  {"app.desktop", false}, {"App.AppImage", false}, {"setup.exe", false},
      {"lib.jar", false},  {"page.webloc", false}, {"disk.dmg", false},     {"noext", false},
  };
  // Content and mode are the same for every row, so the name alone decides. Shot.PNG passes like
  // shot.png, and a name without an extension is refused.
  for (const auto& c : cases)
    EXPECT_EQ(link_policy::is_safe_to_open(file(make(c.name))), c.safe) << c.name;

  EXPECT_FALSE(
      link_policy::is_safe_to_open(file(make("tool.txt", "#!/bin/sh\n", true))));  // execute bit
  // A folder is refused even with an ending that is accepted for the file paper.pdf.
  fs::create_directory(dir / "granted" / "folder.pdf");
  EXPECT_FALSE(link_policy::is_safe_to_open(
      files::Url::directory((dir / "granted" / "folder.pdf").string())));
  EXPECT_FALSE(link_policy::is_safe_to_open(file(dir / "granted" / "missing.pdf")));
  // The literal is split because E is a hex digit: in one piece, the escape would swallow it and
  // no longer stand for the byte 0x7f.
  const fs::path program = make("program",
                                "\x7f"
                                "ELF",
                                true);
  // The link has an accepted ending, but what it points to is an executable without one. The
  // answer has to follow the target and not the link's name.
  fs::create_symlink(program, dir / "granted" / "innocent.pdf");
  EXPECT_FALSE(link_policy::is_safe_to_open(file(dir / "granted" / "innocent.pdf")));
  fs::create_symlink(dir / "granted" / "nowhere.pdf", dir / "granted" / "dangling.pdf");
  EXPECT_FALSE(link_policy::is_safe_to_open(file(dir / "granted" / "dangling.pdf")));
}

TEST_F(SafeToOpen, link_policy_openable_targets_lie_in_a_granted_folder_after_links) {
  const std::vector<files::Url> granted{files::Url::directory((dir / "granted").string())};
  const fs::path inside = make("paper.pdf");
  EXPECT_EQ(link_policy::openable_target(file(inside), granted), file(inside));
  // out.pdf is found under granted by its own path, yet resolves into elsewhere, which is not in
  // the list, so there is no target.
  std::ofstream(dir / "elsewhere" / "out.pdf") << "x";
  fs::create_symlink(dir / "elsewhere" / "out.pdf", dir / "granted" / "out.pdf");
  EXPECT_FALSE(link_policy::openable_target(file(dir / "granted" / "out.pdf"), granted));
  // The same file was accepted a few lines up; with an empty list of folders nothing is openable.
  EXPECT_FALSE(link_policy::openable_target(file(inside), {}));
}

TEST_F(SafeToOpen, link_policy_code_references) {
  // Both folders are granted here, so a refusal of something in elsewhere cannot come from a
  // missing grant. It comes from the document lying in the other folder.
  const std::vector<files::Url> granted{files::Url::directory((dir / "granted").string()),
                                        files::Url::directory((dir / "elsewhere").string())};
  const std::string document = (dir / "granted" / "README.md").string();
  make("README.md");
  const fs::path source = make("main.cpp");
  std::ofstream(dir / "elsewhere" / "other.cpp") << "x";
  fs::create_symlink(dir / "elsewhere" / "other.cpp", dir / "granted" / "leak.cpp");
  // The target gone.cpp is never created, which leaves a link that cannot be resolved.
  fs::create_symlink(dir / "granted" / "gone.cpp", dir / "granted" / "dangling.cpp");

  EXPECT_EQ(link_policy::code_ref_target(source.string(), document, granted), file(source));
  EXPECT_FALSE(link_policy::code_ref_target("", document, granted));
  EXPECT_FALSE(
      link_policy::code_ref_target((dir / "elsewhere" / "other.cpp").string(), document, granted));
  EXPECT_FALSE(
      link_policy::code_ref_target((dir / "granted" / "leak.cpp").string(), document, granted));
  EXPECT_FALSE(
      link_policy::code_ref_target((dir / "granted" / "dangling.cpp").string(), document, granted));
  // Nothing exists at this path, and it is still returned as a target. That differs from
  // dangling.cpp above, where a link is present but leads nowhere.
  const fs::path later = dir / "granted" / "new.cpp";
  EXPECT_EQ(link_policy::code_ref_target(later.string(), document, granted), file(later));
}

}  // namespace
}  // namespace quarnel::app::page_bridge
