// The manifest's layout, what a read refuses, and the bookmark update.
#include "quarnel/sent/manifest.hpp"

#include <gtest/gtest.h>

#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The exact text a manifest is written as, so spaces, key order and the missing final newline all
// matter. The keys "a" and "z" in the first entry and "kept" at the end are unknown to the
// manifest and must survive. The raw string leaves the JSON escapes in "t\"\n" as they would stand
// in the file.
constexpr std::string_view kGolden = R"({
  "version": 1,
  "origin_path": "/home/r/notes.md",
  "origin_bookmark": "",
  "folder": false,
  "document": "notes.md",
  "sent_at": 100,
  "refreshed_at": 200,
  "files": [
    {
      "path": "notes.md",
      "hash": "cbf29ce484222325",
      "document": true,
      "a": [],
      "z": {
        "k": [
          1,
          "t\"\n"
        ]
      }
    },
    {
      "path": "images/a.png",
      "hash": "af63dc4c8601ec8c",
      "document": false
    }
  ],
  "kept": {}
})";

TEST(Manifest, WritesTheFixedLayoutAndReadsItBack) {
  auto m = SentManifest::parse(kGolden);
  ASSERT_TRUE(m) << m.error().message();
  // Reading and writing again must give the same bytes, which checks the layout and the unknown
  // keys in one comparison.
  EXPECT_EQ(m->to_json(), kGolden);
  EXPECT_EQ(m->files.size(), 2u);
  // "a" and "z" are the two unknown keys. Path, hash and document have fields of their own and do
  // not count as extra.
  EXPECT_EQ(m->files[0].extra.size(), 2u);
  EXPECT_EQ(m->sent_at, 100u);

  // A default manifest already carries version 1. An empty file list is written as [] on one line,
  // and without unknown keys nothing follows it.
  SentManifest empty;
  empty.origin_path = "/o";
  EXPECT_EQ(
      empty.to_json(),
      "{\n  \"version\": 1,\n  \"origin_path\": \"/o\",\n  \"origin_bookmark\": \"\",\n  \"folder\": false,\n"
      "  \"document\": \"\",\n  \"sent_at\": 0,\n  \"refreshed_at\": 0,\n  \"files\": []\n}");
}

TEST(Manifest, OptionalKeysReadEmptyAndUnknownKeysComeBackInKeyOrder) {
  // The keys are deliberately out of order: "zeta" comes first and "alpha" last in the input, and
  // "hash" stands before "path". Reading must not depend on the order.
  auto m =
      SentManifest::parse(R"({"zeta": {"x": 1}, "version": 1, "origin_path": "/o", "folder": true,
      "sent_at": 5, "refreshed_at": 6, "files": [{"hash": "h", "path": "a.md"}], "alpha": null})");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->origin_bookmark, "");
  EXPECT_EQ(m->document, "");
  EXPECT_FALSE(m->files[0].document);
  const std::string text = m->to_json();
  // Optional keys that were absent on reading are still written, with their empty values.
  EXPECT_NE(text.find("\"origin_bookmark\": \"\""), std::string::npos);
  EXPECT_NE(text.find("\"document\": false"), std::string::npos);
  // Unknown keys go after the known ones and are sorted, so "alpha" precedes "zeta" although it
  // was read after it.
  const auto files = text.find("\"files\""), alpha = text.find("\"alpha\": null"),
             zeta = text.find("\"zeta\"");
  EXPECT_LT(files, alpha);
  EXPECT_LT(alpha, zeta);
}

struct Refusal {
  std::string text;
  std::string message;  // the start of the message
};

TEST(Manifest, RefusesDamagedAndUnsupportedManifests) {
  // Holds the required members apart from version and files, which each case supplies. Since it
  // comes first in the object, a member repeated by a case is the second occurrence and the one
  // reported as a duplicate.
  const std::string tail =
      R"("origin_path": "/o", "folder": false, "sent_at": 1, "refreshed_at": 1)";
  const auto with = [&](const std::string& members) { return "{" + tail + ", " + members + "}"; };
  // Several cases fix which complaint wins. Version 2 without files reports the missing field, not
  // the newer version. 4294967296 is one above the largest u32, so it is a type error and not an
  // unsupported version. A second "sent_at" of -1 is reported as a duplicate before its value is
  // looked at, so the case for the negative value spells out its object without the shared tail.
  // The document names show that the reserved names are matched without regard to case.
  const std::vector<Refusal> cases = {
      {with(R"("version": 0, "files": [])"), "unsupported sent-copy version 0"},
      {with(R"("version": 3, "files": [])"),
       "this copy was sent by a newer version of Quarnel Studio (format 3); update Quarnel Studio to open it"},
      {with(R"("version": 4294967296, "files": [])"),
       ".qnv-sent.json: invalid type: integer `4294967296`, expected u32 at line 1"},
      {with(R"("version": 2)"), ".qnv-sent.json: missing field `files`"},
      {with(R"("version": 1, "version": 1, "files": [])"),
       ".qnv-sent.json: duplicate field `version`"},
      {with(R"("version": 1, "files": [{"path": "a", "path": "b", "hash": ""}])"),
       ".qnv-sent.json: duplicate field `path`"},
      {with(R"("version": 1, "files": [{"path": "a"}])"), ".qnv-sent.json: missing field `hash`"},
      {with(R"("version": 1, "files": [3])"),
       ".qnv-sent.json: invalid type: integer `3`, expected struct SentFile"},
      {"[1]",
       ".qnv-sent.json: invalid type: sequence, expected struct SentManifest at line 1 column 1"},
      {with(R"("version": 1, "files": []) x)"), ".qnv-sent.json: "},
      {with(R"("version": 1, "sent_at": -1, "files": [])"),
       ".qnv-sent.json: duplicate field `sent_at`"},
      {"{" +
           std::string(
               R"("origin_path": "/o", "folder": false, "sent_at": -1, "refreshed_at": 1, "version": 1, "files": [])") +
           "}",
       ".qnv-sent.json: invalid type: integer `-1`, expected u64"},
      {with(R"("version": 1, "files": [{"path": "../x", "hash": ""}])"),
       ".qnv-sent.json: unsafe file path \"../x\""},
      {with(R"("version": 1, "files": [{"path": "a//b", "hash": ""}])"),
       ".qnv-sent.json: unsafe file path \"a//b\""},
      {with(R"("version": 1, "files": [{"path": "\\x", "hash": ""}])"),
       ".qnv-sent.json: unsafe file path \"\\\\x\""},
      {with(R"("version": 1, "document": ".GIT", "files": [])"),
       ".qnv-sent.json: unsafe document \".GIT\""},
      {with(R"("version": 1, "document": ".QNV-sent.json", "files": [])"),
       ".qnv-sent.json: unsafe document"},
      {with(R"("version": 1, "document": "a/b.md", "files": [])"),
       ".qnv-sent.json: unsafe document \"a/b.md\""},
      {with(R"("version": 1, "document": "g.Review.md", "files": [])"),
       ".qnv-sent.json: unsafe document"},
      {"{\"version\": 1, \"origin_path\": \"\xff\"}", ".qnv-sent.json: not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto m = SentManifest::parse(c.text);
    ASSERT_FALSE(m) << c.text;
    // Only the start is compared, as some messages go on with a line and column or with a parser
    // text that the case does not fix.
    EXPECT_TRUE(m.error().message().starts_with(c.message))
        << c.text << "\n gave " << m.error().message();
  }
  // A newer version is judged only once the whole file parsed.
  EXPECT_EQ(SentManifest::parse(with(R"("version": 3, "files": [])")).error().kind,
            SentError::Kind::NewerVersion);
  EXPECT_EQ(classify(SentManifest::parse(with(R"("version": 3, "files": [])")).error()),
            util::failure::Failure::NeedsUpdate);
  EXPECT_EQ(classify(SentManifest::parse("{").error()), util::failure::Failure::Format);
  EXPECT_NE(SentManifest::parse("{\n  \"version\": x}").error().message().find("line 2 column"),
            std::string::npos);
  // An empty document is valid even when written out, although the unsafe names above are refused
  // in the same field.
  EXPECT_TRUE(SentManifest::parse(with(R"("version": 1, "document": "", "files": [])")));
}

TEST(Manifest, RelativePathRule) {
  // A path must be relative, use forward slashes and have no empty, "." or ".." part, whether at
  // the start, in the middle or at the end.
  for (const char* bad :
       {"", "/a", "a\\b", "a//b", "a/", "./a", "a/./b", "a/../b", "..", ".", "a/.."}) {
    EXPECT_FALSE(valid_rel_path(bad)) << bad;
  }
  // Only a whole part equal to "." or ".." is refused, so "...", hidden names, spaces and letters
  // outside ASCII pass.
  for (const char* good : {"a/b.c.png", ".hidden/x", "with space/ü.md", "a", "...", "a/.b"}) {
    EXPECT_TRUE(valid_rel_path(good)) << good;
  }
}

TEST(Manifest, ReadsUpToItsSizeLimit) {
  TempDir dir;
  std::string text(
      R"({"version": 1, "origin_path": "/o", "folder": true, "sent_at": 1, "refreshed_at": 1, "files": []})");
  // Spaces after the closing brace are legal JSON, so the padded text still parses and its length
  // is exactly the limit.
  text.resize(kManifestLimit, ' ');
  testing::write(dir / ".qnv-sent.json", text);
  EXPECT_TRUE(SentManifest::read(dir.path()));
  // One more space changes nothing but the size, so the refusal can only come from the limit.
  testing::write(dir / ".qnv-sent.json", text + " ");
  auto over = SentManifest::read(dir.path());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "larger than 256 KB");
  EXPECT_EQ(over.error().kind, SentError::Kind::Io);

  fs::remove(dir / ".qnv-sent.json");
  EXPECT_EQ(SentManifest::read(dir.path()).error().kind, SentError::Kind::Io);
  // A folder where the manifest should be is an Io error like a missing file, not a format error.
  fs::create_directory(dir / ".qnv-sent.json");
  EXPECT_EQ(SentManifest::read(dir.path()).error().kind, SentError::Kind::Io);
}

TEST(Manifest, BookmarkUpdateKeepsEverythingElseAndSkipsAnEqualOne) {
  TempDir dir;
  // Compact on purpose: any rewrite would lay it out with line breaks, so equal bytes afterwards
  // prove that nothing was written.
  const std::string text =
      R"({"version":1,"origin_path":"/o","origin_bookmark":"b1","folder":true,"sent_at":1,"refreshed_at":2,)"
      R"("files":[{"path":"a.md","hash":"h","document":true,"x":[1]}],"kept":{"deep":{"v":true}}})";
  testing::write(dir / ".qnv-sent.json", text);
  ASSERT_TRUE(update_sent_bookmark(dir.path(), "b1"));
  EXPECT_EQ(testing::read(dir / ".qnv-sent.json"), text);

  // A different bookmark does cause a rewrite. refreshed_at stays at 2, because changing the
  // bookmark does not count as a refresh.
  ASSERT_TRUE(update_sent_bookmark(dir.path(), "b2"));
  auto m = SentManifest::read(dir.path());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->origin_bookmark, "b2");
  EXPECT_EQ(m->refreshed_at, 2u);
  ASSERT_EQ(m->extra.count("kept"), 1u);
  EXPECT_EQ(m->files[0].extra.count("x"), 1u);
  // The rewrite turned the compact text into the indented layout, nested unknown values included,
  // with the unknown key last.
  EXPECT_NE(testing::read(dir / ".qnv-sent.json")
                .find("  \"kept\": {\n    \"deep\": {\n      \"v\": true\n    }\n  }\n}"),
            std::string::npos);
}

TEST(Manifest, WriteRefusesALinkAtItsPlace) {
  TempDir dir;
  testing::write(dir / "elsewhere", "keep");
  // A write that followed the link would overwrite "elsewhere", a file the copy does not own.
  fs::create_symlink(dir / "elsewhere", dir / ".qnv-sent.json");
  SentManifest m;
  auto w = m.write(dir.path());
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind, SentError::Kind::Io);
  EXPECT_NE(w.error().message().find("is a link; refusing to write through it"), std::string::npos);
  EXPECT_EQ(testing::read(dir / "elsewhere"), "keep");
}

}  // namespace
}  // namespace quarnel::sent
