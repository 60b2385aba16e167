/*
 * Pins the stored form of a copy's two JSON files, the metadata and the blob map, and the places
 * and messages derived from a copy. The metadata tests build on one valid record, which they alter
 * and decode, or encode and read back. Both directions report failure as an empty result, so no
 * test expects an exception.
 */
#include "quarnel/app/mirror_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quarnel::app::mirrors {
namespace {

using core_api::RemoteForge;
using core_api::RemoteLinkKind;
using json = nlohmann::json;

// Dereferences the parsed date unchecked, so the text must be in the form the records use: whole
// seconds in UTC, ending in Z.
Instant at(const char* text) { return *MirrorJson::parse_date(text); }

// Holds the members a plain copy writes and none of the optional ones: committed, request and
// whats_new are absent, and the record still decodes.
json folder_metadata() {
  return json{{"version", 1},
              {"forge", "github"},
              {"host", "github.com"},
              {"project", "o/r"},
              {"ref", "main"},
              {"commit", "c1"},
              {"path", "docs/guide"},
              {"kind", "tree"},
              {"ref_and_path", {"main", "docs", "guide"}},
              {"fetched", "2025-03-14T09:26:53Z"},
              {"opened", "2025-03-15T10:00:00Z"},
              {"pinned", false},
              {"capped", false},
              {"files", 2}};
}

std::optional<MirrorMetadata> decoded(const json& value) {
  return MirrorJson::decode_metadata(value.dump());
}

TEST(MirrorMetadata, reads_the_stored_forms) {
  const auto plain = decoded(folder_metadata());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->link(), (core_api::RemoteLinkRecord{RemoteForge::github,
                                                       "github.com",
                                                       "o/r",
                                                       {"main", "docs", "guide"},
                                                       RemoteLinkKind::tree,
                                                       std::nullopt}));
  EXPECT_EQ(plain->fetched, at("2025-03-14T09:26:53Z"));
  EXPECT_FALSE(plain->committed);

  struct Case {
    const char* name;
    const char* key;
    std::optional<json> value;  // none: the key is removed
    bool reads;
  };
  // A member can fail by being absent, by having the wrong type, or by having the right type with
  // a bad value. std::nullopt erases the key, while json(nullptr) stores a null, and for the
  // request a stored null is refused although an absent key is fine.
  const Case cases[] = {
      {"version 2", "version", 2, true},
      {"version 0", "version", 0, false},
      {"version -1", "version", -1, false},
      {"version as text", "version", "1", false},
      {"no forge", "forge", std::nullopt, false},
      {"files as text", "files", "2", false},
      {"a fraction of a second", "fetched", "2025-03-14T09:26:53.120Z", false},
      {"an offset", "opened", "2025-03-14T10:26:53+01:00", false},
      {"no day 30 in February", "fetched", "2025-02-30T09:26:53Z", false},
      {"a committed date", "committed", "2024-05-01T12:00:00Z", true},
      {"a committed number", "committed", 5, false},
      {"null for the request", "request", json(nullptr), false},
      {"a request without files_capped", "request",
       json{{"number", 7},
            {"title", "t"},
            {"state", "open"},
            {"author", "a"},
            {"base_ref", "main"},
            {"head_label", "fix"},
            {"merge_base", "m"},
            {"files", json::array()},
            {"forge", "github"}},
       false},
  };
  for (const auto& c : cases) {
    json m = folder_metadata();
    if (c.value)
      m[c.key] = *c.value;
    else
      m.erase(c.key);
    EXPECT_EQ(decoded(m).has_value(), c.reads) << c.name;
  }

  // Only exactly "gitlab" is GitLab; an unknown kind is a tree.
  for (const auto& [forge, kind, want_forge, want_kind] :
       {std::tuple{"gitlab", "blob", RemoteForge::gitlab, RemoteLinkKind::blob},
        std::tuple{"GitLab", "", RemoteForge::github, RemoteLinkKind::tree},
        std::tuple{"GITLAB", "folder", RemoteForge::github, RemoteLinkKind::tree},
        std::tuple{"github", "raw", RemoteForge::github, RemoteLinkKind::raw},
        std::tuple{"github", "repo", RemoteForge::github, RemoteLinkKind::repo}}) {
    // Falling back differs from the missing forge that the table above refuses: here the key is
    // present and only its value is unknown.
    json m = folder_metadata();
    m["forge"] = forge;
    m["kind"] = kind;
    const auto got = decoded(m);
    ASSERT_TRUE(got) << forge;
    EXPECT_EQ(got->link().forge, want_forge) << forge;
    EXPECT_EQ(got->link().kind, want_kind) << kind;
  }
}

TEST(MirrorMetadata, writes_sorted_keys_whole_seconds_and_no_null) {
  auto meta = decoded(folder_metadata());
  ASSERT_TRUE(meta);
  // Neither change may survive writing: the version comes out as 1 and the added 120 milliseconds
  // are dropped, since the decoder would refuse a fraction of a second.
  meta->version = 3;
  meta->fetched = at("2025-03-14T09:26:53Z") + std::chrono::milliseconds(120);
  const auto text = MirrorJson::encode(*meta);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("null"), std::string::npos);
  EXPECT_EQ(text->find("committed"), std::string::npos);
  EXPECT_EQ(text->find("whats_new"), std::string::npos);
  EXPECT_NE(text->find("\"docs/guide\""), std::string::npos);  // "/" not escaped
  EXPECT_NE(text->find("\"fetched\": \"2025-03-14T09:26:53Z\""), std::string::npos);
  EXPECT_NE(text->find("\"version\": 1"), std::string::npos);
  EXPECT_NE(text->find('\n'), std::string::npos);  // one member per line
  std::vector<std::string> keys;
  const json written = json::parse(*text);
  for (const auto& [k, v] : written.items()) keys.push_back(k);
  std::size_t at_key = 0;
  for (const auto& k : keys) {
    // The newline, two spaces and closing quote pin the match to a top-level member, so "ref"
    // cannot match "ref_and_path" and a key of the same name deeper down does not count.
    // json::items() gives the keys sorted, so ever larger offsets prove that the text has that
    // order too.
    const auto found = text->find("\n  \"" + k + "\"");
    ASSERT_NE(found, std::string::npos) << k;
    EXPECT_GT(found, at_key) << k;
    at_key = found;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"capped", "commit", "fetched", "files", "forge", "host",
                                            "kind", "opened", "path", "pinned", "project", "ref",
                                            "ref_and_path", "version"}));

  // A request and what's new go through and come back.
  meta->request = forge::RequestInfo{
      7,     "Fix links", forge::ForgeRequest::State::open, "ann", "main", "fix", "m1", {},
      false, "gitlab"};
  meta->whats_new = CopyWhatsNew{"c0", at("2025-03-01T00:00:00Z"),
                                 "c1", {{"b.md", "a.md", forge::ForgeChangedFile::Status::renamed}},
                                 2,    {"A"},
                                 true};
  const auto again = MirrorJson::encode(*meta);
  ASSERT_TRUE(again);
  const auto back = MirrorJson::decode_metadata(*again);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->request, meta->request);
  EXPECT_EQ(back->whats_new, meta->whats_new);
  // The number reaches the link from the stored request, although the record's kind is still tree.
  EXPECT_EQ(back->link().request, 7u);

  // Text that is not UTF-8 cannot be written; nothing escapes.
  meta->path = "\xFF";
  EXPECT_FALSE(MirrorJson::encode(*meta));
}

TEST(MirrorMetadata, oversized_or_deep_text_is_refused_before_parsing) {
  // The brackets balance, so this is well-formed JSON, 10,000 levels deep, and no syntax error
  // would stop a parser early.
  EXPECT_FALSE(MirrorJson::decode_metadata(std::string(10000, '[') + std::string(10000, ']')));
  json m = folder_metadata();
  // The padding alone is as long as the limit, so the quotes, the key and the other members push
  // the text past it.
  m["pad"] = std::string(MirrorJson::max_file_bytes, 'x');
  EXPECT_FALSE(MirrorJson::decode_metadata(m.dump()));
  EXPECT_FALSE(MirrorJson::decode_metadata("{\"version\":1,"));
  EXPECT_FALSE(MirrorJson::decode_metadata("[]"));
}

TEST(MirrorBlobs, sizes_and_forms) {
  const auto empty = MirrorJson::decode_blobs(R"({"version":1,"files":{}})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->bytes(), 0);
  const auto two = MirrorJson::decode_blobs(
      R"({"version":1,"files":{"docs/a.md":{"blob":"b1","bytes":5},"b.md":{"blob":"b2","bytes":7}}})");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->bytes(), 12);
  const auto text = MirrorJson::encode(*two);
  ASSERT_TRUE(text);
  // docs/a.md came first in the input, so b.md ahead of it shows that paths are written sorted.
  EXPECT_LT(text->find("\"b.md\""), text->find("\"docs/a.md\""));
  EXPECT_EQ(MirrorJson::decode_blobs(*text), two);
  // In turn: no version, files as a list, an entry without its size, a negative size. One bad
  // entry refuses the whole map.
  for (const char* bad : {R"({"files":{}})", R"({"version":1,"files":[]})",
                          R"({"version":1,"files":{"a":{"blob":"b"}}})",
                          R"({"version":1,"files":{"a":{"blob":"b","bytes":-1}}})"})
    EXPECT_FALSE(MirrorJson::decode_blobs(bad)) << bad;
  // The first size is already INT64_MAX, so adding 9 would overflow a signed sum. The total stops
  // at the maximum instead, which keeps a comparison with a byte limit from seeing a negative
  // number.
  const auto huge = MirrorJson::decode_blobs(
      R"({"version":1,"files":{"a":{"blob":"x","bytes":9223372036854775807},"b":{"blob":"y","bytes":9}}})");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->bytes(), INT64_MAX);
}

TEST(RemoteMirror, places_and_messages) {
  RemoteMirror m;
  m.root = files::Url::directory("/base/0123456789abcdef");
  EXPECT_EQ(m.tree(), files::Url::directory("/base/0123456789abcdef/tree"));
  // An empty path opens the tree itself. Further down the link's kind decides the form: a blob
  // gives a file URL, a tree gives a directory URL.
  EXPECT_EQ(m.open_url(), m.tree());
  m.path = "docs/guide.md";
  m.link.kind = RemoteLinkKind::blob;
  EXPECT_TRUE(m.is_file());
  EXPECT_EQ(m.open_url(), files::Url::file("/base/0123456789abcdef/tree/docs/guide.md"));
  m.link.kind = RemoteLinkKind::tree;
  m.path = "docs";
  EXPECT_EQ(m.open_url(), files::Url::directory("/base/0123456789abcdef/tree/docs"));

  EXPECT_EQ(message(RemoteMirrorError::unsafe_path),
            "The repository named a file outside the folder; it was not downloaded.");
  EXPECT_EQ(message(RemoteMirrorError::full),
            "This folder is larger than Quarnel Studio downloads, so the file was not "
            "downloaded.");
  EXPECT_EQ(message(RemoteMirrorError::missing),
            "The downloaded copy is gone. Open the location again to download it.");
  EXPECT_EQ(message(RemoteMirrorError::read_only),
            "This copy is read-only, so files it doesn't have are not downloaded. Refresh it to "
            "update.");
}

}  // namespace
}  // namespace quarnel::app::mirrors
