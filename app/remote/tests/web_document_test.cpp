#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/web_document.hpp"
#include "quarnel/testing/scratch.hpp"

using namespace quarnel::app;
using namespace quarnel::app::remote;
namespace fs = std::filesystem;
namespace key = quarnel::app::settings::defaults::key;
using Kind = FetchError::Kind;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(WebDocument, the_answer_is_judged_by_status_then_type_then_size) {
  constexpr std::uint64_t max = web_document::kMaxBytes;
  struct Case {
    long status;
    std::string mime;
    std::uint64_t size;
    std::optional<FetchError> error;
  } cases[] = {
      {200, "text/plain", max, std::nullopt},
      {200, "text/plain", max + 1, FetchError{Kind::too_large, 0, {}}},
      {200, "text/markdown", 10, std::nullopt},
      {200, "text/x-rst", 10, std::nullopt},
      {200, "application/octet-stream", 10, std::nullopt},
      {200, "application/markdown", 10, std::nullopt},
      {200, "", 10, std::nullopt},
      {200, "text/html", max + 1, FetchError{Kind::web_page, 0, {}}},
      {200, "application/json", 10, FetchError{Kind::not_text, 0, "application/json"}},
      {200, "Text/Plain", 10, FetchError{Kind::not_text, 0, "Text/Plain"}},
      {404, "text/html", 10, FetchError{Kind::status, 404, {}}},
      {201, "text/plain", 10, FetchError{Kind::status, 201, {}}},
      {206, "text/plain", 10, FetchError{Kind::status, 206, {}}},
  };
  for (const auto& c : cases) {
    const auto got = web_document::check(c.status, c.mime, c.size);
    EXPECT_EQ(got.has_value(), !c.error) << c.status << " " << c.mime << " " << c.size;
    if (c.error && !got) {
      EXPECT_EQ(got.error(), *c.error) << c.mime;
    }
  }
}

TEST(WebDocument, failures_are_worded_for_the_alert) {
  struct Case {
    FetchError error;
    std::string text;
  } cases[] = {
      {{Kind::status, 404, {}}, "The server answered with status 404."},
      {{Kind::not_text, 0, "application/json"},
       "The link is not a text document (application/json)."},
      {{Kind::web_page, 0, {}},
       "The link is a web page, not a Markdown file. On GitHub and similar sites, use the file's Raw link."},
      {{Kind::too_large, 0, {}}, "The document is larger than 10 MB."},
      {{Kind::not_utf8, 0, {}}, "The document is not UTF-8 text."},
      {{Kind::insecure_redirect, 0, {}}, "The link redirected to an address that is not HTTPS."},
  };
  for (const auto& c : cases) {
    const WebFailure failure{WebFailure::Kind::fetch, c.error, {}};
    EXPECT_EQ(web_document::failure_message(failure, false), c.text);
    EXPECT_EQ(web_document::failure_message(failure, true),
              c.text + " If this is a GitLab server, add it in Settings \u2192 Accounts.");
  }
  const WebFailure transfer{WebFailure::Kind::transfer, std::nullopt, "Could not connect."};
  EXPECT_EQ(web_document::failure_message(transfer, true), "Could not connect.");
}

TEST(WebDocument, which_links_are_fetched) {
  struct Case {
    std::string link;
    std::optional<std::string> target;
  } cases[] = {
      {"https://example.org/a.md", "https://example.org/a.md"},
      {"HTTPS://example.org/a.md", "https://example.org/a.md"},
      {"https://example.org:8443/a.md?x=1#top", "https://example.org:8443/a.md?x=1#top"},
      // A password in a link is never sent, kept or shown.
      {"https://ann:secret@example.org/a.md", "https://example.org/a.md"},
      {"http://example.org/a.md", std::nullopt},
      {"ftp://example.org/a.md", std::nullopt},
      {"https:///a.md", std::nullopt},
      {"https://example.org/a%zz.md", std::nullopt},
      {"https://example.org/a%00.md", std::nullopt},
      {std::string("https://example.org/a\0b.md", 26), std::nullopt},
      {"https://example.org/a b.md", std::nullopt},
      {"https://example.org/" + std::string(100'000, 'a'), std::nullopt},
      {"example.org/a.md", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(web_document::target_of(c.link), c.target) << c.link.substr(0, 60);
}

TEST(WebDocument, file_names_follow_the_link_up_to_its_fragment) {
  using web_document::file_name;
  using web_document::stable_hash;
  EXPECT_EQ(stable_hash(""), "811c9dc5");
  EXPECT_EQ(stable_hash("a"), "e40c292c");
  EXPECT_EQ(file_name("https://example.org/docs/guide.md"),
            "example.org guide " + stable_hash("https://example.org/docs/guide.md") + ".md");
  EXPECT_EQ(file_name("https://example.org/docs/guide.md#install"),
            file_name("https://example.org/docs/guide.md"));
  EXPECT_NE(file_name("https://example.org/docs/guide.md?v=2"),
            file_name("https://example.org/docs/guide.md"));
  EXPECT_TRUE(file_name("https://example.org/docs/").starts_with("example.org docs "));
  EXPECT_TRUE(file_name("https://example.org/").starts_with("example.org document "));
  EXPECT_TRUE(file_name("https://example.org").starts_with("example.org document "));
  // Other characters become "-"; letters of any script stay; "/" never reaches the name.
  EXPECT_TRUE(file_name("https://example.org/a%2Fb%3Fc.txt").starts_with("example.org a-b-c "));
  EXPECT_TRUE(file_name("https://example.org/%D0%B4%D0%BE%D0%BA.md")
                  .starts_with("example.org \u0434\u043e\u043a "));
  EXPECT_TRUE(file_name("https://127.0.0.1:8443/x.md").starts_with("127.0.0.1 x "));
  const std::string longest = file_name("https://example.org/" + std::string(300, 'n') + ".md");
  EXPECT_EQ(longest.size(), 80 + 1 + 8 + 3);
  EXPECT_TRUE(longest.ends_with(".md"));
}

TEST(WebDocument, the_confirmation_names_the_host) {
  EXPECT_EQ(web_document::confirm_title("https://127.0.0.1:8443/a.md"),
            "Open this document from 127.0.0.1?");
  EXPECT_EQ(web_document::confirm_detail("https://127.0.0.1:8443/a.md"),
            "A link asked Quarnel Studio to download and show:\nhttps://127.0.0.1:8443/a.md");
  EXPECT_EQ(web_document::confirm_title("https:///a.md"), "Open this document from the web?");
}

namespace {

struct Stored {
  quarnel::testing::Scratch dir;
  runtime::ManualExecutor ex;
  settings::DefaultsStore defaults{dir / "defaults.json", ex};
  WebDocumentStore store{files::Url::directory((dir / "Downloaded").string()), defaults};
};

}  // namespace

TEST(WebDocumentStore, one_link_one_file_and_one_entry) {
  Stored s;
  auto first = s.store.save("one", "https://example.org/a.md#x");
  ASSERT_TRUE(first) << first.error().message;
  auto second = s.store.save("two", "https://example.org/a.md");
  ASSERT_TRUE(second);
  EXPECT_EQ(first->path(), second->path());
  EXPECT_EQ(read(second->path()), "two");
  EXPECT_EQ(s.defaults.string_map(key::web_document_sources)->size(), 1u);
  EXPECT_EQ(s.store.source_for(*second), "https://example.org/a.md");
  // Spelt with dot segments, the same file.
  const std::string dotted = s.dir.root().string() + "/Downloaded/./../Downloaded/" +
                             fs::path(second->path()).filename().string();
  EXPECT_EQ(s.store.source_for(files::Url::file(dotted)), "https://example.org/a.md");

  // A file never saved is written and has no source.
  const auto other = files::Url::file(s.dir.root().string() + "/elsewhere/new/b.md");
  ASSERT_TRUE(WebDocumentStore::write("b", other));
  EXPECT_EQ(read(other.path()), "b");
  EXPECT_EQ(s.store.source_for(other), std::nullopt);
}

TEST(WebDocumentStore, the_cut_to_200_keeps_the_newest_and_the_one_just_written) {
  Stored s;
  // An old map without save times, as an earlier version wrote it.
  std::map<std::string, std::string> old;
  for (int i = 0; i < 200; ++i)
    old[s.store.file_for("https://old.example/" + std::to_string(i)).path()] =
        "https://old.example/" + std::to_string(i);
  s.defaults.set_string_map(key::web_document_sources, old);
  for (int i = 0; i < 201; ++i)
    ASSERT_TRUE(s.store.save("x", "https://new.example/" + std::to_string(i) + ".md"));
  const auto map = *s.defaults.string_map(key::web_document_sources);
  EXPECT_EQ(map.size(), 200u);
  for (int i = 1; i < 201; ++i)
    EXPECT_EQ(
        s.store.source_for(s.store.file_for("https://new.example/" + std::to_string(i) + ".md")),
        "https://new.example/" + std::to_string(i) + ".md")
        << i;
  EXPECT_EQ(s.store.source_for(s.store.file_for("https://new.example/0.md")), std::nullopt);
  EXPECT_EQ(s.defaults.string_map(key::web_document_saved_at)->size(), 200u);
}

TEST(WebDocumentStore, a_damaged_map_reads_as_empty_and_is_replaced) {
  Stored s;
  for (const char* damaged : {R"("text")", R"({"a":1})", R"([1,2])", R"({"a":{"b":"c"}})"}) {
    ASSERT_TRUE(s.defaults.set_json(key::web_document_sources, damaged));
    ASSERT_TRUE(s.defaults.set_json(key::web_document_saved_at, damaged));
    EXPECT_EQ(s.store.source_for(files::Url::file("/a")), std::nullopt);
    auto saved = s.store.save("x", "https://example.org/a.md");
    ASSERT_TRUE(saved);
    EXPECT_EQ(s.defaults.string_map(key::web_document_sources)->size(), 1u) << damaged;
    EXPECT_EQ(s.store.source_for(*saved), "https://example.org/a.md");
  }
  // An entry whose text is no fetchable address gives no source.
  s.defaults.set_string_map(key::web_document_sources, {{"/x/a.md", "not a url"}});
  EXPECT_EQ(s.store.source_for(files::Url::file("/x/a.md")), std::nullopt);
}

TEST(WebDocumentStore, a_folder_that_cannot_be_made_fails_the_save_and_remembers_nothing) {
  Stored s;
  s.dir.write("blocked", "a file where the folder would go");
  WebDocumentStore store(files::Url::directory((s.dir / "blocked").string()), s.defaults);
  auto saved = store.save("x", "https://example.org/a.md");
  EXPECT_FALSE(saved);
  EXPECT_FALSE(s.defaults.has(key::web_document_sources));
}
