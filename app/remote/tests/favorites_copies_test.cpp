// Keeping a favorite offline against a real copies' store over a scripted forge: the copy is
// made when there is none, pinned with its images, made again when its files went, and let
// go (an unpin of a copy that is gone counts as done).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/favorites.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/testing/scratch.hpp"
#include "scripted_forge.hpp"

namespace quarnel::app::remote {
namespace {

namespace fs = std::filesystem;
using core_api::RemoteForge;
using core_api::RemoteLinkKind;
using mirrors::testing::Script;
using mirrors::testing::ScriptedForge;

// The smallest rules the store can work with: Markdown is always wanted, PNG only when images are
// asked for, and the remaining hooks answer that there is nothing special. That difference lets a
// test tell a copy with images from one without.
mirrors::MirrorFileRules rules() {
  mirrors::MirrorFileRules r;
  r.wants_file = [](const std::vector<std::string>& relative, bool images) {
    // back() needs a non-empty path, so relative must have at least one part.
    const std::string& name = relative.back();
    return name.ends_with(".md") || (images && name.ends_with(".png"));
  };
  r.is_config = [](const std::string&) { return false; };
  r.inherit_target = [](const std::string&, const std::string&) -> std::optional<std::string> {
    return std::nullopt;
  };
  r.review_sidecar = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  r.is_listed_document = [](const std::vector<std::string>& relative) {
    return relative.back().ends_with(".md");
  };
  return r;
}

// Members are built in order, and copies uses the path of scratch, so scratch has to come first.
// The forge factory reads script when it is called, which is why SetUp and the tests can still
// change the script after copies exists.
struct Copies : ::testing::Test {
  quarnel::testing::Scratch scratch;
  Script script;
  mirrors::RemoteMirrors copies{
      files::Url::directory((scratch / "Remote").string()), mirrors::MirrorLimits{},
      [this](const core_api::RemoteLinkRecord&) { return std::make_shared<ScriptedForge>(script); },
      rules(), [] { return std::chrono::system_clock::now(); }};
  core_api::RemoteLinkRecord link{RemoteForge::gitlab, "git.example.org",    "g/p",
                                  {"main", "docs"},    RemoteLinkKind::tree, std::nullopt};

  void SetUp() override {
    script.resolved = forge::ResolvedLink{"main", "c1", "docs", std::nullopt};
    // The sizes match the scripted answers: "A c1" has 4 bytes and "PNG" has 3.
    script.listing =
        forge::ForgeListing{{{"docs/a.md", "a1", 4}, {"docs/logo.png", "p1", 3}}, false};
    script.folders[""] = {{"docs", "", {}}};
    script.answers = {{"docs/a.md", "A c1"}, {"docs/logo.png", "PNG"}};
  }
  // Builds the path by hand from the link's id, so the tests look at the disk itself and not at
  // what the store reports.
  fs::path tree() const { return scratch / "Remote" / mirrors::MirrorRules::id(link) / "tree"; }
  bool pinned() const {
    const auto copy = copies.finder().existing(link);
    return copy && copy->pinned;
  }
};

TEST_F(Copies, keeping_offline_makes_pins_and_brings_the_images_and_letting_go_keeps_the_files) {
  // No copy may exist yet, or the pin below would not show that it makes one.
  ASSERT_FALSE(copies.finder().existing(link));
  ASSERT_TRUE(pin_copy(true, link, copies));
  EXPECT_TRUE(pinned());
  EXPECT_TRUE(fs::exists(tree() / "docs/a.md"));
  EXPECT_TRUE(fs::exists(tree() / "docs/logo.png")) << "a copy kept offline has its images";

  ASSERT_TRUE(pin_copy(false, link, copies));
  EXPECT_FALSE(pinned());
  EXPECT_TRUE(fs::exists(tree() / "docs/a.md"));

  // The copy's files gone: on makes it again and pins it; off counts as done.
  fs::remove_all(tree().parent_path());
  // Off comes before on, while the files are still gone; the other way round the unpin would find
  // a fresh copy.
  ASSERT_TRUE(pin_copy(false, link, copies));
  ASSERT_TRUE(pin_copy(true, link, copies));
  EXPECT_TRUE(pinned());
  EXPECT_TRUE(fs::exists(tree() / "docs/logo.png"));
}

TEST_F(Copies, a_forge_that_fails_fails_the_request_with_its_words) {
  // The script is changed before the first request, so the failure comes while the link is being
  // resolved. The last check makes sure that no half-made copy is left behind.
  script.resolved = std::unexpected(forge::ForgeError::not_found(false));
  const auto got = pin_copy(true, link, copies);
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().message().empty());
  EXPECT_FALSE(copies.finder().existing(link));
}

}  // namespace
}  // namespace quarnel::app::remote
