/*
 * Checks that images named by their forge address are served from a local copy of the repository
 * when the document lies in that copy. look_up takes the address and the document's folder, and
 * answers in three ways: nothing, meaning the network route; a path without bytes, meaning the
 * copy owns the file but cannot supply it; or a path with bytes. The fixture builds a real folder
 * tree, and OneCopy records each fetch so that the tests can tell whether one happened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/real_core.hpp"
#include "quarnel/app/remote_mirror_image.hpp"

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;
namespace rmi = quarnel::app::page_bridge::remote_mirror_image;
namespace fs = std::filesystem;

namespace {

// Letter case and an explicit port 443 are kept here, and escapes in the host are decoded, so
// h%61st gives hast. A host holding a zero byte, raw or as %00, has no authority, and neither has
// port 99999, which is above 65535.
TEST(remote_mirror_image, Authority) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://GitHub.com/o/r/blob/main/a.png", "GitHub.com"},
      {"https://git.example.org:8443/g/p/-/raw/main/a.png", "git.example.org:8443"},
      {"https://git.example.org:443/x", "git.example.org:443"},
      {"https://user@host.example/x", "host.example"},
      {"https://[::1]:9000/x", "[::1]:9000"},
      {"https://h%61st.example/x", "hast.example"},
      {"https://%zz/x", std::nullopt},
      {"https://h%00st/x", std::nullopt},
      {std::string("https://h\0st/x", 14), std::nullopt},
      {"https://host:99999/x", std::nullopt},
      {"https:///x", std::nullopt},
      {"not an address", std::nullopt},
      {"https://host%", std::nullopt},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(rmi::authority(address), expected) << address;
}

// One copy, holding the document folder's tree, that records what it was asked to fetch.
class OneCopy final : public RemoteMirrors {
 public:
  RemoteMirror mirror{"m", files::Url::directory("/")};
  std::vector<std::string> fetched;
  std::optional<RemoteMirror> mirror_containing(const files::Url& file) const override {
    if (file.path().starts_with(mirror.root.path())) return mirror;
    return std::nullopt;
  }
  // Writes the file where the copy would hold it, under tree, so that the caller can read it once
  // this returns.
  void fetch_missing(const RemoteMirror& m, const std::string& path) override {
    fetched.push_back(path);
    const fs::path at = fs::path(m.root.path()) / "tree" / path;
    fs::create_directories(at.parent_path());
    std::ofstream(at) << "fetched";
  }
};

// Lays out a copy with an image, a text file and a pipe, plus a file beside the copy that a link
// inside it points to. Tests may change copies and folder before they call look.
struct remote_mirror_image_copy : testing::Test {
  core_bindings::RealCore core;
  fs::path dir = fs::temp_directory_path() / ("qnv-mirror-image-" + std::to_string(::getpid()));
  OneCopy copies;
  PreviewExtensions extensions{{"csv"}, {"png", "svg"}};
  files::Url folder = files::Url::directory("/");

  remote_mirror_image_copy() {
    // Clears what an earlier run with the same process id may have left; creating the link would
    // fail if it already existed.
    fs::remove_all(dir);
    fs::create_directories(dir / "copy" / "tree" / "docs" / "img");
    std::ofstream(dir / "copy" / "tree" / "docs" / "img" / "logo.png") << "png bytes";
    std::ofstream(dir / "copy" / "tree" / "docs" / "guide.md") << "# Guide\n";
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "secret.png") << "secret";
    fs::create_symlink(dir / "outside" / "secret.png",
                       dir / "copy" / "tree" / "docs" / "img" / "link.png");
    ::mkfifo((dir / "copy" / "tree" / "docs" / "img" / "pipe.png").c_str(), 0600);
    copies.mirror = RemoteMirror{"m1",
                                 files::Url::directory((dir / "copy").string()),
                                 core_api::RemoteForge::github,
                                 "github.com",
                                 "Owner/Repo",
                                 "main",
                                 "0123abcd0123abcd0123abcd0123abcd0123abcd"};
    // The document's folder selects the copy. The address is then compared with that copy's host,
    // project, ref and commit.
    folder = files::Url::directory((dir / "copy" / "tree" / "docs").string());
  }
  ~remote_mirror_image_copy() override { fs::remove_all(dir); }
  std::optional<rmi::Served> look(const std::string& address) {
    return rmi::look_up(address, folder, copies, core, extensions, [] { return true; });
  }
};

TEST_F(remote_mirror_image_copy, ImagesOfTheSameRepositoryAtItsRefOrCommitComeFromTheCopy) {
  struct Case {
    std::string address;
    std::optional<std::string> path;  // none: the network route
    std::optional<std::string> bytes;
  };
  // Owner and repository match in any case on this forge, and the commit also matches when written
  // in capitals. The branch develop, another repository, another host and a file that is no image
  // by its extension all leave the address to the network.
  const std::vector<Case> cases = {
      {"https://github.com/Owner/Repo/blob/main/docs/img/logo.png", "docs/img/logo.png",
       "png bytes"},
      {"https://raw.githubusercontent.com/owner/repo/main/docs/img/logo.png", "docs/img/logo.png",
       "png bytes"},
      {"https://github.com/Owner/Repo/blob/0123ABCD0123ABCD0123ABCD0123ABCD0123ABCD/docs/img/logo.png",
       "docs/img/logo.png", "png bytes"},
      {"https://github.com/Owner/Repo/blob/develop/docs/img/logo.png", {}, {}},
      {"https://github.com/Other/Repo/blob/main/docs/img/logo.png", {}, {}},
      {"https://github.com/Owner/Repo/blob/main/docs/guide.md", {}, {}},
      {"https://example.com/Owner/Repo/blob/main/docs/img/logo.png", {}, {}},
      // Files of the copy that cannot be had: answered, never fetched from the address.
      {"https://github.com/Owner/Repo/blob/main/docs/img/link.png", "docs/img/link.png", {}},
      {"https://github.com/Owner/Repo/blob/main/docs/img/pipe.png", "docs/img/pipe.png", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.address);
    const auto served = look(k.address);
    EXPECT_EQ(served ? std::optional<std::string>(served->path) : std::nullopt, k.path);
    if (served) {
      EXPECT_EQ(served->bytes, k.bytes);
    }
  }
  // Climbing out of the tree serves nothing from outside it, however it is written.
  for (const std::string climb :
       {"https://github.com/Owner/Repo/blob/main/docs/../../../outside/secret.png",
        "https://github.com/Owner/Repo/blob/main/docs/%2e%2e/%2e%2e/%2e%2e/outside/secret.png",
        "https://github.com/Owner/Repo/blob/main//docs/img/logo.png"}) {
    SCOPED_TRACE(climb);
    // Serving nothing and serving a path without usable bytes are both acceptable; only the
    // contents of the outside file are ruled out.
    if (const auto served = look(climb)) {
      EXPECT_NE(served->bytes, "secret");
    }
  }
  // The link and the pipe exist, so they must not be taken for missing files and fetched.
  EXPECT_TRUE(copies.fetched.empty());
}

TEST_F(remote_mirror_image_copy, AMissingImageIsFetchedIntoTheCopyOnlyWhileWanted) {
  const std::string address = "https://github.com/Owner/Repo/blob/main/docs/img/new.png";
  // The copy still claims the address when the image is no longer wanted, so the caller gets a
  // path without bytes and no fetch starts.
  auto served = rmi::look_up(address, folder, copies, core, extensions, [] { return false; });
  ASSERT_TRUE(served);
  EXPECT_FALSE(served->bytes);
  EXPECT_TRUE(copies.fetched.empty());
  served = look(address);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, "fetched");
  EXPECT_EQ(copies.fetched, (std::vector<std::string>{"docs/img/new.png"}));
}

TEST_F(remote_mirror_image_copy, AGitLabCopyServesOnlyItsOwnHostAndExactProject) {
  copies.mirror.forge = core_api::RemoteForge::gitlab;
  copies.mirror.host = "git.example.org";
  copies.mirror.project = "group/project";
  EXPECT_TRUE(rmi::is_file_address(
      "https://git.example.org/group/project/-/raw/main/docs/img/logo.png", core));
  ASSERT_TRUE(look("https://git.example.org/group/project/-/raw/main/docs/img/logo.png"));
  // Only the case of the project differs from the address above; this forge needs an exact match,
  // unlike the other one.
  EXPECT_FALSE(look("https://git.example.org/Group/Project/-/raw/main/docs/img/logo.png"));
  EXPECT_FALSE(look("https://other.example.org/group/project/-/raw/main/docs/img/logo.png"));
  EXPECT_FALSE(look("https://github.com/group/project/blob/main/docs/img/logo.png"));
}

TEST_F(remote_mirror_image_copy, NoCopyNoLookup) {
  // This folder lies beside the copy's root, so mirror_containing finds no copy and even a
  // matching address is left alone.
  folder = files::Url::directory((dir / "outside").string());
  EXPECT_FALSE(look("https://github.com/Owner/Repo/blob/main/docs/img/logo.png"));
  EXPECT_FALSE(rmi::is_file_address("https://example.com/a.png", core));
  // is_file_address takes neither folder nor copies, so it recognises the address that look just
  // turned down.
  EXPECT_TRUE(
      rmi::is_file_address("https://github.com/Owner/Repo/blob/main/docs/img/logo.png", core));
}

}  // namespace
