/*
 * Tests the forge record types and the choice of a ref from an ambiguous path. The record tests
 * cover text clean-up, conversion to a FileCommit and JSON round trips. The ref tests build
 * candidates with splits() and pass them to resolve() together with two lookups from a scripted
 * Service, whose log shows which questions were asked and in what order.
 */
#include <gtest/gtest.h>

#include "quarnel/app/forge_records.hpp"

namespace quarnel::app::forge {
namespace {

using namespace std::chrono_literals;
using core_api::RefCandidate;

TEST(ForgeRecords, summary_and_file_commit) {
  EXPECT_EQ(ForgeHistoryEntry::summary_of("first\n\nbody"), "first");
  EXPECT_EQ(ForgeHistoryEntry::summary_of("\nbody"), "");
  EXPECT_EQ(ForgeHistoryEntry::summary_of(""), "");
  EXPECT_EQ(ForgeHistoryEntry::summary_of("  two  \nx"), "  two  ");
  // Only the line feed ends the summary, so a carriage return before it stays.
  EXPECT_EQ(ForgeHistoryEntry::summary_of("a\r\nb"), "a\r");
  ForgeHistoryEntry e{"0123456789abcdef", "s", "ann", std::nullopt, {}};
  // The short id is the first seven characters, and a missing date becomes time 0.
  EXPECT_EQ(e.file_commit(), (core_api::FileCommit{"0123456789abcdef", "0123456", "s", "ann", 0}));
  e.date = Instant{} + 1900ms;
  EXPECT_EQ(e.file_commit().time, 1);
  // Seconds are cut toward zero, so -1.9 s becomes -1 and not -2.
  e.date = Instant{} - 1900ms;
  EXPECT_EQ(e.file_commit().time, -1);
  EXPECT_NE((ForgeListing{{}, true}), (ForgeListing{{}, false}));
}

// The limit is 80 characters as a reader sees them, not bytes or code points. In the last case 79
// x and one accented e make 80, so the second accented e is replaced by an ellipsis. Runs of white
// space become one space and the ends are trimmed, while control and invisible formatting
// characters vanish without leaving a space.
TEST(ForgeRecords, clean_title) {
  const std::string eighty(80, 'a');
  struct Case {
    std::string in, out;
  } cases[] = {
      {eighty, eighty},
      {eighty + "b", eighty + "\u2026"},
      {" \n\t \r\n", ""},
      {"a\tb\n\nc  d", "a b c d"},
      {"bell\x07here", "bellhere"},
      {"\U0001F468\u200D\U0001F469", "\U0001F468\U0001F469"},
      {"\u202Eevil\u202C name\u00AD", "evil name"},
      {std::string(79, 'x') + "e\u0301e\u0301", std::string(79, 'x') + "e\u0301\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title(c.in), c.out) << c.in;
  // make() cleans the title, author and head label, which are display text, but keeps the head
  // ref, head commit and merge base exactly as given, including their white space.
  const auto r = ForgeRequest::make(7, " A\ttitle ", ForgeRequest::State::open, "ann\u200B", "main",
                                    " head\t", "fork:\nhead", " abc", "def\n", {}, false);
  EXPECT_EQ(r.title, "A title");
  EXPECT_EQ(r.author, "ann");
  EXPECT_EQ(r.head_ref, " head\t");
  EXPECT_EQ(r.head_label, "fork: head");
  EXPECT_EQ(r.head_commit, " abc");
  EXPECT_EQ(r.merge_base, "def\n");
}

TEST(ForgeRecords, json_forms) {
  const ForgeChangedFile plain{"a.md", std::nullopt, ForgeChangedFile::Status::modified};
  // An absent old path is left out of the JSON instead of being written as null.
  EXPECT_EQ(to_json(plain).dump(), R"({"path":"a.md","status":"modified"})");
  const ForgeChangedFile moved{"b.md", "a.md", ForgeChangedFile::Status::renamed};
  EXPECT_EQ(changed_file_from_json(to_json(moved)), moved);
  // An unknown status makes the whole file unreadable; it is not mapped to a near match.
  EXPECT_EQ(changed_file_from_json(nlohmann::json::parse(R"({"path":"a","status":"copied"})")),
            std::nullopt);
  EXPECT_EQ(parse_state("opened"), std::nullopt);
  ForgeRequest r;
  r.title = std::string(100, 't');  // decoding keeps what is stored
  r.state = ForgeRequest::State::merged;
  r.files = {moved};
  EXPECT_EQ(request_from_json(to_json(r)), r);
  // The key is required when decoding, so a record stored without it is refused and gets no
  // default.
  auto missing = to_json(r);
  missing.erase("filesCapped");
  EXPECT_EQ(request_from_json(missing), std::nullopt);
  const ForgeComparison c{{plain}, 3, {"cid", "ann"}, true};
  EXPECT_EQ(comparison_from_json(to_json(c)), c);
}

TEST(ForgeRecords, distinct_authors_newest_first) {
  using V = std::vector<std::string>;
  // The input runs from oldest to newest and is read from the end. For ann, bob, "", ann that
  // gives ann, skips the empty name, gives bob, and drops the first ann as a repeat.
  EXPECT_EQ(ForgeComparison::authors_of({"ann", "bob", "cid"}), (V{"cid", "bob", "ann"}));
  EXPECT_EQ(ForgeComparison::authors_of({"ann", "bob", "", "ann"}), (V{"ann", "bob"}));
  EXPECT_EQ(ForgeComparison::authors_of({}), V{});
  EXPECT_EQ(ForgeComparison::authors_of({"Ann", "ann"}), (V{"ann", "Ann"}));
  // Composed and decomposed accents count as the same name, and the newest spelling is kept.
  // Letter case still separates names.
  EXPECT_EQ(ForgeComparison::authors_of({"Ren\u00e9e", "Rene\u0301e"}), (V{"Rene\u0301e"}));
}

// A scripted service: which commits and refs exist, and every lookup asked.
struct Service {
  // The value is a result, so a test can script an error for a ref; a ref that is not in the map
  // answers not found.
  std::map<std::string, ForgeResult<ForgeCommit>> commits;
  std::set<std::string> refs;
  std::vector<std::string> asked;
  // Both lookups capture this, so the Service must outlive the functions it hands out.
  ref_resolution::CommitLookup commit() {
    return [this](const std::string& ref) -> ForgeResult<ForgeCommit> {
      asked.push_back("commit " + ref);
      const auto it = commits.find(ref);
      if (it == commits.end()) return std::unexpected(ForgeError::not_found(false));
      return it->second;
    };
  }
  // Matching is by plain text prefix, so asking for "main" also returns "main-old". resolve() has
  // to tell real path boundaries apart itself.
  ref_resolution::RefsStartingWith prefix() {
    return [this](const std::string& p) -> ForgeResult<std::set<std::string>> {
      asked.push_back("refs " + p);
      std::set<std::string> out;
      for (const auto& r : refs)
        if (r.starts_with(p)) out.insert(r);
      return out;
    };
  }
};

// Lists the ways to cut the segments into ref and path, longest ref first. For a, b, c the
// candidates are a/b/c with no path, a/b with c, and a with b/c. No segments give no candidates.
std::vector<RefCandidate> splits(const std::vector<std::string>& segments) {
  std::vector<RefCandidate> out;
  for (std::size_t n = segments.size(); n >= 1; --n) {
    RefCandidate c;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      std::string& into = i < n ? c.git_ref : c.path;
      if (!into.empty()) into += '/';
      into += segments[i];
    }
    out.push_back(c);
  }
  return out;
}

TEST(RefResolution, longest_existing_ref_wins) {
  Service s;
  s.refs = {"main", "main-old", "release", "release/2.0", "feature", "feature/x"};
  s.commits = {{"main", ForgeCommit{"aaa", {}}},
               {"release/2.0", ForgeCommit{"bbb", {}}},
               {"feature/x", ForgeCommit{"ccc", {}}}};
  auto r = ref_resolution::resolve(splits({"main", "docs", "guide.md"}), s.commit(), s.prefix());
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->candidate, (RefCandidate{"main", "docs/guide.md"}));
  // One prefix query on the first segment is enough to choose the ref, and only the chosen ref is
  // then looked up as a commit.
  EXPECT_EQ(s.asked, (std::vector<std::string>{"refs main", "commit main"}));
  // Both release and release/2.0 exist here; the longer one wins, so 2.0 is not taken for a
  // folder.
  r = ref_resolution::resolve(splits({"release", "2.0", "docs", "a.md"}), s.commit(), s.prefix());
  EXPECT_EQ((*r)->candidate, (RefCandidate{"release/2.0", "docs/a.md"}));
  r = ref_resolution::resolve(splits({"feature", "x", "README.md"}), s.commit(), s.prefix());
  EXPECT_EQ((*r)->candidate, (RefCandidate{"feature/x", "README.md"}));
  // Finding no ref is a successful result holding nothing, not an error.
  EXPECT_EQ(*ref_resolution::resolve({}, s.commit(), s.prefix()), std::nullopt);
  EXPECT_EQ(*ref_resolution::resolve(splits({"nothing", "a"}), s.commit(), s.prefix()),
            std::nullopt);
}

TEST(RefResolution, hexadecimal_heads) {
  Service s;
  // The first id starts with the text asked for, ignoring case; the second does not, which marks
  // deadbeef as a ref name rather than a commit id.
  s.commits = {{"ABCDEF1", ForgeCommit{"abcdef1234", {}}},
               {"deadbeef", ForgeCommit{"0123", {}}},
               {"cafe123", std::unexpected(ForgeError::rate_limited(std::nullopt))}};
  s.refs = {"deadbeef"};
  auto r = ref_resolution::resolve(splits({"ABCDEF1", "a.md"}), s.commit(), s.prefix());
  EXPECT_EQ((*r)->candidate.git_ref, "ABCDEF1");
  // A head that looks like a commit id is asked as a commit first, and a matching id settles it
  // without a refs query.
  EXPECT_EQ(s.asked, std::vector<std::string>{"commit ABCDEF1"});
  s.asked.clear();
  r = ref_resolution::resolve(splits({"deadbeef", "a.md"}), s.commit(), s.prefix());
  EXPECT_EQ((*r)->candidate.git_ref, "deadbeef");
  // When the id does not match, resolution goes on to the refs, which costs a second commit lookup
  // for the same name.
  EXPECT_EQ(s.asked,
            (std::vector<std::string>{"commit deadbeef", "refs deadbeef", "commit deadbeef"}));
  const auto limited = ref_resolution::resolve(splits({"cafe123"}), s.commit(), s.prefix());
  // A failure other than not found is passed on, so a rate limit is not mistaken for a missing
  // ref.
  EXPECT_EQ(limited.error(), ForgeError::rate_limited(std::nullopt));
  // Six digits are too few and 41 too many; the seven-digit ABCDEF1 above is treated as an id, and
  // capitals are accepted.
  EXPECT_FALSE(ref_resolution::looks_like_sha("abcdef"));
  EXPECT_FALSE(ref_resolution::looks_like_sha(std::string(41, 'a')));
  EXPECT_TRUE(ref_resolution::looks_like_sha(std::string(40, 'F')));
}

}  // namespace
}  // namespace quarnel::app::forge
