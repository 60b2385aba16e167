/*
 * Checks the string helpers that forge requests rest on: host names, path encoding, paging links,
 * parent folders and dates. The host cases go through the shared hosts() object, which uses the
 * real core's normalisation, while the others call free functions on plain text. Input that cannot
 * be used gives an empty optional rather than a partial value.
 */
#include <gtest/gtest.h>

#include "forge_test_support.hpp"

namespace quarnel::app::forge {
namespace {

using testing::hosts;
using namespace std::chrono_literals;

TEST(ForgeHosts, account_host_and_authority) {
  // The raw content host folds into the account host github.com, so both share one account. Other
  // hosts are lowercased and keep a port such as 8443.
  EXPECT_EQ(hosts().account_host("RAW.GitHubUserContent.com"), "github.com");
  EXPECT_EQ(hosts().account_host("Git.Corp:8443"), "git.corp:8443");
  EXPECT_EQ(hosts().account_host("Under_Score"), "under_score");
  // Unlike account_host, authority leaves api.github.com as it is. It drops user info and the
  // default port 443, and gives nothing for an IPv6 literal or for a host with an underscore,
  // which account_host accepts.
  struct Case {
    std::string url;
    std::optional<std::string> authority;
  } cases[] = {
      {"https://API.github.com/repos", "api.github.com"},
      {"https://127.0.0.1:8443/x", "127.0.0.1:8443"},
      {"https://example.org:443/", "example.org"},
      {"https://user:pw@example.org/", "example.org"},
      {"https://[::1]:8443/", std::nullopt},
      {"https://under_score/", std::nullopt},
      {"mailto:someone", std::nullopt},
      {"no scheme", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hosts().authority(c.url), c.authority) << c.url;
}

TEST(ForgeHosts, encode_path_keeps_slashes_and_empty_segments) {
  EXPECT_EQ(encode_path("docs/a b#c.md"), "docs/a%20b%23c.md");
  // The percent sign is itself encoded, so a path must be passed in unencoded; one that already
  // holds %20 would come out with %2520.
  EXPECT_EQ(encode_path("100%;x"), "100%25%3Bx");
  EXPECT_EQ(encode_path("/a//b/"), "/a//b/");
  // Encoding works byte by byte: the two UTF-8 bytes c3 a9 become %C3%A9. The punctuation kept
  // here is legal in a URL path, whereas ? and # would end the path and are encoded.
  EXPECT_EQ(encode_path("r\xc3\xa9sum\xc3\xa9 (1)+x=y@z:~!$&'*,"),
            "r%C3%A9sum%C3%A9%20(1)+x=y@z:~!$&'*,");
  EXPECT_EQ(encode_path("a?b"), "a%3Fb");
}

// An entry without angle brackets is skipped, but a bracketed rel="next" whose address is unusable
// ends the search, even if a good one follows. The rel value is case-sensitive, and the
// 20,000-character address gives no link.
TEST(ForgeHosts, next_link) {
  struct Case {
    std::string header;
    std::optional<std::string> next;
  } cases[] = {
      {"<https://api.github.com/x?page=9>; rel=\"last\", <https://api.github.com/x?page=2>; "
       "rel=\"next\"",
       "https://api.github.com/x?page=2"},
      {"https://a.example/2; rel=\"next\", <https://a.example/3>; rel=\"next\"",
       "https://a.example/3"},
      {"<https://a.example/9>; rel=\"last\"", std::nullopt},
      {"<https://a.example/2>; rel=\"NEXT\"", std::nullopt},
      {"<https://a.example/2>;\trel=\"next\"\t", "https://a.example/2"},
      {"<not a url>; rel=\"next\", <https://a.example/3>; rel=\"next\"", std::nullopt},
      {",,;;,<>;rel=\"next\"", std::nullopt},
      {"", std::nullopt},
      {"<https://a.example/" + std::string(20'000, 'a') + ">; rel=\"next\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(next_link(c.header), c.next) << c.header.substr(0, 80);
}

TEST(ForgeHosts, direct_parent) {
  EXPECT_EQ(direct_parent("a/b/c.md"), "a/b");
  // A top-level file has the empty string as its parent, while a path with no file name has none,
  // so callers must keep the two apart.
  EXPECT_EQ(direct_parent("c.md"), "");
  EXPECT_EQ(direct_parent(""), std::nullopt);
  EXPECT_EQ(direct_parent("a/"), std::nullopt);
}

TEST(ForgeDates, rfc3339_with_and_without_fractions) {
  const Instant base = Instant{} + 1'714'557'600s;  // 2024-05-01T10:00:00Z
  EXPECT_EQ(parse_forge_date("2024-05-01T10:00:00Z"), base);
  // Offsets are subtracted to reach UTC: 12:00 at +02:00 and 05:30 at -04:30 are both 10:00Z.
  EXPECT_EQ(parse_forge_date("2024-05-01T12:00:00.250+02:00"), base + 250ms);
  EXPECT_EQ(parse_forge_date("2024-05-01T05:30:00-04:30"), base);
  // Refused are a missing zone, an offset without a colon, a dot without digits, trailing text and
  // days that do not exist. The years 9999 and 1000 are well formed but are refused as well.
  for (const char* bad :
       {"2024-05-01", "2024-05-01T10:00:00", "2024-13-01T10:00:00Z", "2024-02-30T10:00:00Z",
        "2024-05-01T10:00:00.Z", "x", "2024-05-01T10:00:00+0200", "2024-05-01T10:00:00Zjunk", "",
        "9999-12-31T23:59:59Z", "1000-01-01T00:00:00Z"})
    EXPECT_EQ(parse_forge_date(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quarnel::app::forge
