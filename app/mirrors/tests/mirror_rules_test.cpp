/*
 * Fixes the rules that the store and its finder lean on: how a link becomes a folder name, which
 * repository paths may be written below a tree, and how a file's content gets its blob id. The
 * expected values are literals, so a change to a rule shows here. For folder names it would also
 * mean that copies already on disk are no longer found from their links.
 */
#include "quarnel/app/mirror_rules.hpp"

#include <gtest/gtest.h>

namespace quarnel::app::mirrors {
namespace {

using core_api::RemoteForge;
using core_api::RemoteLinkKind;

core_api::RemoteLinkRecord link(RemoteForge forge, std::string host, std::string project,
                                std::vector<std::string> segments,
                                RemoteLinkKind kind = RemoteLinkKind::tree,
                                std::optional<std::uint64_t> request = std::nullopt) {
  return {forge, std::move(host), std::move(project), std::move(segments), kind, request};
}

TEST(MirrorRules, ids_are_the_leading_bytes_of_the_sha256_of_host_project_and_place) {
  struct Case {
    core_api::RemoteLinkRecord link;
    const char* id;  // of the text noted beside it
  };
  // Tree and blob links to one place share an id, as the kind is left out of the hashed text. A
  // request link hashes its number instead of its segments, so the "x" given in one case plays no
  // part.
  const Case cases[] = {
      // github.com|team/docs|main/docs
      {link(RemoteForge::github, "GitHub.COM", "team/docs", {"main", "docs"}), "1976944975b2edd4"},
      {link(RemoteForge::github, "github.com", "team/docs", {"main", "docs"}, RemoteLinkKind::blob),
       "1976944975b2edd4"},
      // github.com|Team/docs|main/docs: the project keeps its letter case
      {link(RemoteForge::github, "github.com", "Team/docs", {"main", "docs"}), "00e26b7cb04485f4"},
      // github.com|o/r|pull/7 and git.example.org|g/p|merge_requests/7
      {link(RemoteForge::github, "github.com", "o/r", {"x"}, RemoteLinkKind::request, 7),
       "95fcaa841b1fb864"},
      {link(RemoteForge::gitlab, "git.example.org", "g/p", {}, RemoteLinkKind::request, 7),
       "54053f4547da1a91"},
      // github.com|o/r|pull/0: a request link without its number
      {link(RemoteForge::github, "github.com", "o/r", {}, RemoteLinkKind::request),
       "b79f5b429c547fae"},
      // github.com|o/r| : the repository's root
      {link(RemoteForge::github, "github.com", "o/r", {}, RemoteLinkKind::repo),
       "b4981dd4a2b7121e"},
      // straße.example|o/r| : the host lower-cased beyond ASCII
      {link(RemoteForge::gitlab, "STRAßE.example", "o/r", {}, RemoteLinkKind::repo),
       "43ac5862734c3f94"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MirrorRules::id(c.link), c.id) << c.link.host << " " << c.link.project;
    EXPECT_TRUE(MirrorRules::is_mirror_id(MirrorRules::id(c.link)));
  }
  // An id is exactly 16 lower-case hex digits. The tries are one short, one long, an upper-case
  // letter, a letter past f, a staging name that has the right length of 16, and nothing.
  for (const char* name : {"0123456789abcde", "0123456789abcdef0", "0123456789abcdeF",
                           "0123456789abcdeg", ".partial-0123456", ""})
    EXPECT_FALSE(MirrorRules::is_mirror_id(name)) << name;
  EXPECT_TRUE(MirrorRules::is_mirror_id("0123456789abcdef"));
}

TEST(MirrorRules, paths_split_into_pieces_safe_below_the_tree) {
  using Pieces = std::optional<std::vector<std::string>>;
  const std::string longest(255, 'a');
  std::string two_byte_256;
  // At two bytes each this makes 256 bytes in only 128 characters; its refusal beside the 255
  // accepted above shows that the limit counts bytes.
  for (int i = 0; i < 128; ++i) two_byte_256 += "\xC3\xA9";
  struct Case {
    std::string path;
    Pieces pieces;
  };
  // The names of the copy's own files are refused as the last piece, also in capitals, yet allowed
  // as a folder name. One bad piece refuses the whole path; nothing is repaired or dropped.
  const Case cases[] = {
      {"docs/a.md", std::vector<std::string>{"docs", "a.md"}},
      {"qnstudio-remote.json/notes.md",
       std::vector<std::string>{"qnstudio-remote.json", "notes.md"}},
      {longest, std::vector<std::string>{longest}},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"a//b", std::nullopt},
      {"a/", std::nullopt},
      {"./a", std::nullopt},
      {"a/../../x", std::nullopt},
      {"..", std::nullopt},
      {"a\\b", std::nullopt},
      {"a\tb", std::nullopt},
      {"a\nb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\x7F", std::nullopt},
      {"docs/QNSTUDIO-REMOTE.JSON", std::nullopt},
      {"qnstudio-blobs.json", std::nullopt},
      {two_byte_256, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MirrorRules::components(c.path), c.pieces) << c.path;
}

TEST(MirrorRules, blob_ids_are_gits) {
  // As `git hash-object` gives them.
  EXPECT_EQ(MirrorRules::git_blob_id(""), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
  // Git hashes a header with the type and length ahead of the content, here "blob 6" and a zero
  // byte, so this is not the plain SHA-1 of the text.
  EXPECT_EQ(MirrorRules::git_blob_id("hello\n"), "ce013625030ba8dba906f756967f9e9ca394464a");
  EXPECT_EQ(MirrorRules::git_blob_id(std::string("a\0b", 3)),
            "20b5be91886d0b6f26dc98a225c0dac05fe2c86e");
}

}  // namespace
}  // namespace quarnel::app::mirrors
