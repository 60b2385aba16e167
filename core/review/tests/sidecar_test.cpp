// The sidecar text: reading, writing, and what survives a round trip.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "quarnel/review/model.hpp"
#include "quarnel/review/sidecar.hpp"
#include "quarnel/util/utf8.hpp"
#include "sidecar_fixture.hpp"

namespace quarnel::review {
namespace {

// Binary mode keeps the line ends as stored, which the byte comparison needs. A file that cannot
// be opened gives an empty string, so callers assert that the text is not empty first.
std::string example_text() {
  std::ifstream in(QUARNEL_SOURCE_DIR "/core/review/tests/data/example.review.md",
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts '\r' before each '\n' without looking at what precedes it, so "a\r\n" becomes "a\r\r\n".
std::string crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// On a refused text this records a failure and hands back an empty Review, so the calling test
// runs on and reports its other checks too.
Review parsed(std::string_view text) {
  auto r = Review::parse(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r.value_or(Review{});
}

// Gives "(read)" for a text that parses, so a case that should have been refused shows up as a
// plain mismatch in the failure output.
std::string format_error(std::string_view text) {
  const auto r = Review::parse(text);
  if (r) return "(read)";
  return r.error().message();
}

const std::string kHead = "---\nqnview_review: 1\ndocument: \"d.md\"\n---\n";
// Has neither uid nor created_at, so two copies of it share one identity; tests that need distinct
// notes must change the quote or add a uid.
const std::string kNote =
    R"({"id":"a1","kind":"text","action":"fix","quote":"q","start_line":1,"end_line":1,"status":"open"})";

std::string note_line(std::string_view json) {
  return "<!-- qnview " + std::string(json) + " -->\n";
}

// Writer and reader are each compared with the fixture on their own, because a round trip alone
// would also pass if both made the same mistake. The CRLF copy must read as the same review.
TEST(Sidecar, ExampleReadsAndRewritesByteForByte) {
  const std::string file = example_text();
  ASSERT_FALSE(file.empty());
  const Review example = testing::example_review();
  EXPECT_EQ(example.to_markdown(), file);
  EXPECT_EQ(parsed(file), example);
  EXPECT_EQ(parsed(file).to_markdown(), file);
  EXPECT_EQ(parsed(crlf(file)), example);
}

// Walks through the line rules in one text: delimiters may have spaces around them, a continuation
// line belongs to the key or comment above it, and lines without a usable key are dropped. A time
// that is not a number reads as 0 instead of refusing the file.
TEST(Sidecar, FrontMatter) {
  const Review r = parsed(
      "  ---  \n"
      "# a comment\n"
      "- dropped with the comment\n"
      "qnview_review: +1\n"
      "document: guide.md\n"
      "  dropped after a named key\n"
      "instruction: \"caf\\u00e9\"\n"
      "instruction_at: soon\n"
      "tags:\n"
      "- a\n"
      "  - b\n"
      "\n"
      "\"a:b\": quoted key\n"
      "zeta: 1\n"
      "zeta: 2\n"
      "no key here\n"
      ": empty key\n"
      "---   \n"
      "body\n");
  EXPECT_EQ(r.version, 1u);
  EXPECT_EQ(r.document, "guide.md");
  EXPECT_EQ(r.instruction, "café");
  EXPECT_EQ(r.instruction_at, 0u);
  // The blank line after "  - b" counts as a continuation, and joining it on with '\n' leaves the
  // newline at the end of the tags entry. A quoted key keeps its quotes, and of the two zeta lines
  // the later one wins.
  EXPECT_EQ(r.extra,
            (std::map<std::string, std::string, std::less<>>{{"tags", "tags:\n- a\n  - b\n"},
                                                             {"\"a:b\"", "\"a:b\": quoted key"},
                                                             {"zeta", "zeta: 2"}}));
  EXPECT_EQ(parsed("---\nqnview_review: 1\ninstruction_at: -5\n---\n").instruction_at, 0u);
  EXPECT_EQ(parsed("---\nqnview_review: 1\ninstruction_at: +5\n---\n").instruction_at, 5u);
  // Without a closing delimiter everything is front matter, a note line included.
  const Review open = parsed("---\nqnview_review: 1\n" + note_line(kNote));
  // The note line contains a colon, so it is split like any key line and ends up as the single
  // extra entry instead of a note.
  EXPECT_TRUE(open.notes.empty());
  EXPECT_EQ(open.extra.size(), 1u);
}

// Every key the reader keeps is written back, whatever line breaks ended its lines.
TEST(Sidecar, EveryKeyReadIsWrittenBack) {
  // Left without a closing delimiter, so that each tail decides whether the front matter ends at
  // "---" or at the end of the text.
  const std::string head = "---\nqnview_review: 1\ndocument: \"d.md\"\n";
  const struct {
    const char* tail;
    const char* key;
    const char* entry;
  } cases[] = {
      {"tags: x\r", "tags", "tags: x"},
      {"tags: x\r\r", "tags", "tags: x"},
      {"tags: x\r\r\n---\n", "tags", "tags: x"},
      {"tags:\n- a\r", "tags", "tags:\n- a"},
      {"tags:\n  b\r\r\n---\n", "tags", "tags:\n  b"},
      {"tags: a\rb\n---\n", "tags", "tags: a\rb"},
  };
  // Carriage returns at the end of an entry's last line are dropped, however many there are, while
  // one inside a line stays: "x\r\r" gives "x", but "a\rb" is kept whole.
  for (const auto& c : cases) {
    const Review r = parsed(head + c.tail);
    ASSERT_TRUE(r.extra.contains(c.key)) << c.tail;
    EXPECT_EQ(r.extra.at(c.key), c.entry) << c.tail;
    // Reading again proves that the writer accepts the stored entry, since it leaves out entries
    // that would not read back under their key.
    const Review again = parsed(r.to_markdown());
    EXPECT_EQ(again.extra, r.extra) << c.tail;
  }
}

// A value that reads as a JSON string is decoded. "C:\docs\a.md" is not one, because \d is no JSON
// escape, so it just loses its quotes and keeps the backslashes; ""x"" loses both pairs.
TEST(Sidecar, Scalars) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"guide.md", "guide.md"}, {R"("a\"b")", "a\"b"}, {R"("C:\docs\a.md")", R"(C:\docs\a.md)"},
      {R"(""x"")", "x"},        {R"("ok"  )", "ok"},   {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sidecar::scalar(in), out) << in;
}

// A colon inside a quoted key does not split the line. Double-quoted keys escape a quote with a
// backslash, single-quoted ones by doubling it, and a quote that never closes gives no key at all.
// The key is trimmed, but the value keeps its leading space.
TEST(Sidecar, SplittingKeyLines) {
  using Split = std::optional<std::pair<std::string_view, std::string_view>>;
  const std::pair<std::string_view, Split> cases[] = {
      {"key: value", Split{{"key", " value"}}},
      {" key :v", Split{{"key", "v"}}},
      {R"("a:b": c)", Split{{R"("a:b")", " c"}}},
      {R"("a\":b": c)", Split{{R"("a\":b")", " c"}}},
      {"'it''s:x': y", Split{{"'it''s:x'", " y"}}},
      {"\"", std::nullopt},
      {"'open: x", std::nullopt},
      {"no colon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, want] : cases)
    EXPECT_EQ(sidecar::split_front_matter_line(line), want) << line;
  // A dash continues an entry when it stands alone or a space follows it. "--" must not count, or
  // the closing "---" could be taken into the entry above it.
  for (const auto* line : {"\tx", " x", "-", "- x", "", "  \t"})
    EXPECT_TRUE(sidecar::is_continuation(line)) << line;
  for (const auto* line : {"-x", "x", "--"}) EXPECT_FALSE(sidecar::is_continuation(line)) << line;
}

TEST(Sidecar, Refusals) {
  // A JSON array of the names "n0" to "n63", exactly the largest number that one note may carry.
  const std::string aka64 = [] {
    std::string s = "[";
    for (int i = 0; i < 64; ++i) s += (i ? ",\"n" : "\"n") + std::to_string(i) + "\"";
    return s + "]";
  }();
  // The id goes into the JSON unescaped, so a caller can pass escapes such as x\t\" and have them
  // decoded by the reader. The uid is "u" plus the id, so notes with different ids never clash.
  auto with_aka = [&](std::string_view id, std::string_view aka) {
    return R"({"id":")" + std::string(id) +
           R"(","kind":"text","action":"fix","quote":"q","start_line":1,"end_line":1,"status":"open","uid":"u)" +
           std::string(id) + R"(","aka":)" + std::string(aka) + "}";
  };
  // Cuts off the closing bracket and adds one more name, which makes 65, the first count to be
  // refused.
  const std::string aka65 = aka64.substr(0, aka64.size() - 1) + ",\"x\"]";
  // The order of the checks matters in places. The format 2 case also has a broken note line, yet
  // must report the newer version, so the version is checked before any note is read. 4294967296
  // is 2^32, one more than 32 unsigned bits hold. In "legacy:a1:0:" the a1 is the note's id and
  // the 0 its absent creation time. The last case shows that an identity is escaped again when it
  // is put into a message.
  const std::pair<std::string, std::string> cases[] = {
      {"", "review notes format: missing front matter"},
      {"\n---\nqnview_review: 1\n---\n", "review notes format: missing front matter"},
      {"\xEF\xBB\xBF---\nqnview_review: 1\n---\n", "review notes format: missing front matter"},
      {"---\n", "review notes format: not a Quarnel Studio review file"},
      {"---\nqnview_review: 0\n---\n", "review notes format: not a Quarnel Studio review file"},
      {"---\nqnview_review: \"1\"\n---\n", "review notes format: bad version \"1\""},
      {"---\nqnview_review:\n---\n", "review notes format: bad version "},
      {"---\nqnview_review: 4294967296\n---\n", "review notes format: bad version 4294967296"},
      {"---\nqnview_review: 2\n---\n<!-- qnview {oops -->\n",
       "these review notes were saved by a newer version of Quarnel Studio (format 2); update Quarnel Studio to "
       "read them"},
      {kHead + "<!-- qnview  -->\n", "parse error"},
      {kHead + note_line(kNote) + "<!-- qnview {\"id\":1} -->\n", "invalid type"},
      {kHead + note_line(with_aka("a1", aka65)),
       "review notes format: note a1 has 65 aka names (at most 64)"},
      {kHead + "<!-- qnview-removed {\"uid\":\"u\",\"id\":\"a7\",\"at\":1,\"aka\":" + aka65 +
           "} -->\n",
       "review notes format: deletion record a7 has 65 aka names (at most 64)"},
      {kHead + "<!-- qnview-removed {\"uid\":\"u\",\"id\":\"a7\",\"at\":1,\"at\":2} -->\n",
       "duplicate field `at`"},
      {kHead + note_line(kNote) + note_line(kNote),
       "review notes format: two notes share the identity \"legacy:a1:0:af63ec4c860207bc\""},
      {kHead + note_line(with_aka(R"(x\t\")", "[]")) + note_line(with_aka(R"(x\t\")", "[]")),
       "review notes format: two notes share the identity \"ux\\t\\\"\""},
  };
  for (const auto& [text, message] : cases) {
    const std::string got = format_error(text);
    // The expected text may stand anywhere in the error, so an entry such as "parse error" fixes
    // the kind of failure without the wording around it.
    EXPECT_TRUE(got.starts_with(message) || got.find(message) != std::string::npos)
        << text.substr(0, 80) << "\n -> " << got;
  }
  // 312 notes of 64 names are 19,968 names; a 313th passes the file's 20,000.
  std::string many = kHead;
  // The uids differ, so the identity check does not get in the way. The same 64 names repeat in
  // each note, so the limit counts names as listed, not distinct ones.
  for (int i = 0; i < 313; ++i) many += note_line(with_aka("a" + std::to_string(i), aka64));
  EXPECT_EQ(format_error(many), "review notes format: more than 20000 aka names in the file");
  // Cuts off the last note line, which brings the file back under the limit.
  many.resize(many.rfind("<!-- qnview"));
  EXPECT_EQ(parsed(many).notes.size(), 312u);
}

// Spaces before a machine line are allowed, but any other prefix, such as "> ", turns it into
// prose. A bare qnview-removed line without JSON is skipped, unlike an empty qnview line, which is
// a parse error.
TEST(Sidecar, BodyLines) {
  const std::string tomb = R"(<!-- qnview-removed {"uid":"u","id":"a5","at":3} -->)";
  const Review r =
      parsed(kHead + "prose\n   " + note_line(kNote) + "> " + note_line(kNote) +
             "<!-- qnview-removed -->\n" + tomb + "\n" + tomb + "\n<!-- other comment -->\n");
  EXPECT_EQ(r.notes.size(), 1u);    // the quoted one is prose
  EXPECT_EQ(r.removed.size(), 2u);  // two tombstones of one uid are both read
  // Two notes without uid clash only when id, creation time and quote all agree.
  std::string other = kNote;
  // Changes the quote alone; id and missing creation time stay equal, so the quote has to be what
  // keeps the two identities apart.
  other.replace(other.find("\"q\""), 3, "\"r\"");
  EXPECT_EQ(parsed(kHead + note_line(kNote) + note_line(other)).notes.size(), 2u);
  // A hand-written "-->" inside the JSON reads: only the last four bytes are the suffix.
  std::string arrow = kNote;
  arrow.replace(arrow.find("\"q\""), 3, "\"a-->b\"");
  EXPECT_EQ(parsed(kHead + note_line(arrow)).notes[0].quote, "a-->b");
}

// Action names are case-sensitive, so "Fix" is unknown. The note reads as Action::Note and
// remembers the original JSON text under a reserved extra key; the writer puts that text back as
// the action and does not write the reserved key itself.
TEST(Sidecar, UnknownActionsRoundTrip) {
  std::string foreign = kNote;
  foreign.replace(foreign.find("\"fix\""), 5, "\"Fix\"");
  const Review r = parsed(kHead + note_line(foreign));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].action, Action::Note);
  EXPECT_EQ(r.notes[0].extra.at("qnstudio_unknown_action").text, "\"Fix\"");
  const std::string text = r.to_markdown();
  // The heading for people shows the action the app works with, while the machine line below it
  // keeps the foreign one.
  EXPECT_NE(text.find("## a1 · Note · open"), std::string::npos);
  EXPECT_NE(text.find(R"(<!-- qnview {"action":"Fix","block_hash":"","context_after":"")"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("qnstudio_unknown_action"), std::string::npos);
  EXPECT_EQ(parsed(text), r);
  EXPECT_EQ(parsed(text).to_markdown(), text);
  // A hand-written remembered action next to a known one is dropped.
  std::string both = kNote;
  // Position 1 is just after the opening brace, so the reserved key becomes the first member.
  both.insert(1, R"("qnstudio_unknown_action":"zap",)");
  EXPECT_TRUE(parsed(kHead + note_line(both)).notes[0].extra.empty());
}

TEST(Sidecar, ArrowsInEveryTextFieldStayInsideTheirComments) {
  Review r = testing::example_review();
  const std::string arrow = "x --> <!-- y -->";
  r.document = arrow;
  r.instruction = arrow;
  for (auto& n : r.notes) {
    // The id and uid keep their old endings, because the reader refuses a file in which two notes
    // share an identity.
    n.id = arrow + n.id;
    n.note = n.quote = n.context_before = n.context_after = n.block_hash = arrow;
    n.heading_path = {arrow};
    n.thread.push_back(Message{Author::Reader, arrow, 1, {{arrow, JsonValue{"\"-->\""}}}});
    n.read_at = ReadAt{arrow, arrow, 0, 0};
    n.uid = arrow + n.uid;
    n.aka = {arrow};
    // JsonValue holds raw JSON text, quotes included, so here the arrow reaches the writer inside
    // text that is already JSON and still has to be escaped there.
    n.extra[arrow] = JsonValue{"\"-->\""};
  }
  r.removed[0].uid = r.removed[0].id = arrow;
  r.removed[0].aka = {arrow};
  r.removed[0].extra[arrow] = JsonValue{"[\"-->\"]"};
  const std::string text = r.to_markdown();
  EXPECT_EQ(parsed(text), r);
  EXPECT_EQ(parsed(text).to_markdown(), text);
  // Each machine line holds "-->" once: at its end.
  std::size_t machine_lines = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("<!-- qnview")) continue;
    ++machine_lines;
    // The first arrow found must be the closing one; an earlier match means that a field's arrow
    // was written unescaped.
    EXPECT_EQ(line.find("-->"), line.size() - 3) << line;
  }
  // Three notes and one tombstone. The count also guards the loop, which would pass without
  // checking anything if no line matched.
  EXPECT_EQ(machine_lines, 4u);
}

TEST(Sidecar, WriterEdgeCases) {
  Review empty;
  // A line break in the name is escaped in the front matter but becomes a space in the heading,
  // which has to stay on one line.
  empty.document = "a\nb.md";
  EXPECT_EQ(
      empty.to_markdown(),
      "---\nqnview_review: 1\ndocument: \"a\\nb.md\"\n---\n\n# Review notes: a b.md\n\n"
      "Written by Quarnel Studio. Agents: address open notes and resolve each with a one-line summary (MCP "
      "`resolve_annotation`). Edits to this file outside the app or MCP are not kept.\n\n");

  Review r;
  Annotation n;
  n.id = "a1";
  // The quote mixes line ends and finishes with one. It must come out as "> a" and "> b", with no
  // empty quote line after them.
  n.quote = "a\r\nb\n";
  n.note = "one\n  <!-- two\nthree <!-- four";
  n.start_line = 3;
  n.end_line = 3;
  r.notes = {n};
  // Just a and b survive, in key order. The others would not read back as the one entry they are
  // stored under: a leading space makes " lead: x" a continuation, "other" is not the key "wrong",
  // "not continued" would start a new line of its own, the cr entry holds a carriage return, and
  // "---" would close the front matter. The newline at the end of a's text shows up as the blank
  // line before b.
  r.extra = {{"b", "b: 2"},           {"a", "a: 1\n  more\n"},          {"lead", " lead: x"},
             {"wrong", "other: x"},   {"bad", "bad: x\nnot continued"}, {"cr", "cr: x\r\n  y"},
             {"dash", "dash: x\n---"}};
  const std::string text = r.to_markdown();
  EXPECT_NE(text.find("document: \"\"\na: 1\n  more\n\nb: 2\n---\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n> a\n> b\n\nLine 3  \n"), std::string::npos) << text;
  // "<!--" is escaped where it starts a line, indented or not, since a machine line is recognized
  // there; in the middle of a line it stays as typed.
  EXPECT_NE(text.find("**Note:** one\n  &lt;!-- two\nthree <!-- four\n\n"), std::string::npos)
      << text;
  EXPECT_EQ(sidecar::prose("<!--x\n\t<!--y"), "&lt;!--x\n\t&lt;!--y");
  EXPECT_EQ(sidecar::json("é\x01\"\\"), "\"é\\u0001\\\"\\\\\"");
}

// Random reviews over an alphabet that holds every character the format treats specially.
class Generator {
 public:
  // The same seed gives the same review, so the seed printed by a failing test is enough to repeat
  // it.
  explicit Generator(unsigned seed) : rng_(seed) {}

  Review review() {
    Review r;
    // A version of 0 must not reach the file as it is, because the reader refuses it.
    r.version = pick(2) ? 1 : 0;
    r.document = text();
    if (pick(2)) r.instruction = text();
    r.instruction_at = pick(2) ? number() : 0;
    for (int i = pick(3); i > 0; --i) {
      // With just five possible keys a later round may replace an earlier entry. The value has to
      // start with its own key, or the writer would drop it.
      const std::string key = "k" + std::to_string(pick(5));
      std::string value = key + ":" + text_without_lines();
      if (pick(2)) value += "\n  " + text_without_lines();
      if (pick(3) == 0) value += "\n- item\n";
      r.extra[key] = value;
    }
    for (int i = pick(5); i > 0; --i) r.notes.push_back(note(i));
    // The arguments stand in braces, which fixes their evaluation from left to right and with it
    // the order of the random draws.
    for (int i = pick(3); i > 0; --i)
      r.removed.push_back(
          Removed{hex(), "a" + std::to_string(number() % 50), names(), number(), extras()});
    return r;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1; pick(3) as a loop count means no, one or two
  // rounds.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  Seconds number() { return static_cast<Seconds>(pick(1'000'000)); }

  std::string text() {
    // Pieces are joined without separators, so neighbours can form new sequences, such as "\r"
    // followed by "\n".
    static const char* pieces[] = {"a",    "b",   " ",    "\t", "\n", "\r\n", "\r",    "-->",
                                   "<!--", "---", "\"",   "\\", "é",  "日",   "#",     ":",
                                   "- ",   "> ",  "\x01", "/",  "{",  "]",    "qnview"};
    std::string s;
    for (int i = pick(8); i > 0; --i) s += pieces[pick(std::size(pieces))];
    return s;
  }
  // Without line breaks the text can go into a front matter entry, where review() adds breaks just
  // before lines that count as continuations.
  std::string text_without_lines() {
    std::string s = text();
    std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
    return s;
  }
  std::string hex() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) s += digits[pick(16)];
    return s;
  }
  std::vector<std::string> names() {
    std::vector<std::string> v;
    for (int i = pick(3); i > 0; --i) v.push_back(pick(2) ? hex() : text());
    return v;
  }
  ExtraMembers extras() {
    static const char* values[] = {
        "1", "-7", "null", "true", "\"s-->\"", "[1,{\"a\":[]}]", "{\"a\":1,\"b\":\"\\n\"}"};
    ExtraMembers e;
    // The "x" in front keeps a random key from being empty or matching one of the note's own
    // member names.
    for (int i = pick(3); i > 0; --i)
      e["x" + text_without_lines()] = JsonValue{values[pick(std::size(values))]};
    return e;
  }
  Annotation note(int i) {
    Annotation n;
    n.id = pick(4) ? "a" + std::to_string(i) : text();
    n.kind = static_cast<AnnotationKind>(pick(2));
    // The enum casts rely on the counts given to pick, so a newly added enumerator is not tested
    // until its count grows.
    n.action = static_cast<Action>(pick(8));
    n.note = text();
    n.quote = text();
    n.context_before = text();
    n.context_after = text();
    for (int k = pick(3); k > 0; --k) n.heading_path.push_back(text());
    n.start_line = number();
    // Otherwise the end may come before the start; the text format must carry such a range
    // unchanged.
    n.end_line = pick(2) ? n.start_line : number();
    n.block_hash = pick(2) ? hex() : "";
    n.status = static_cast<Status>(pick(3));
    n.created_at = number();
    for (int k = pick(3); k > 0; --k)
      n.thread.push_back(Message{static_cast<Author>(pick(2)), text(), number(), extras()});
    // A random uid for each note lets ids repeat or be empty without two notes sharing an
    // identity.
    n.uid = hex();
    n.updated_at = number();
    n.aka = names();
    if (pick(2))
      n.read_at = ReadAt{text(), hex(), number() * static_cast<Seconds>(pick(2)), number()};
    n.extra = extras();
    if (pick(6) == 0) {
      // What the reader leaves for an action it does not know.
      n.action = Action::Note;
      n.extra["qnstudio_unknown_action"] = JsonValue{"\"Polish\""};
    }
    return n;
  }

  // One stream feeds all the draws, so adding or moving a draw changes what each seed produces
  // from there on.
  std::mt19937 rng_;
};

TEST(Sidecar, PropertyWritingWhatWasReadGivesTheSameBytes) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const Review r = Generator(seed).review();
    const std::string once = r.to_markdown();
    const auto back = Review::parse(once);
    ASSERT_TRUE(back) << "seed " << seed << ": " << back.error().message() << "\n" << once;
    EXPECT_TRUE(back->to_markdown() == once) << "seed " << seed << "\n" << once;
    // Notes and tombstones are compared with the generated review, but the whole review is not: a
    // generated version of 0 cannot come back.
    EXPECT_TRUE(back->notes == r.notes) << "seed " << seed;
    EXPECT_TRUE(back->removed == r.removed) << "seed " << seed;
    // JSON strings hold their line breaks escaped, so this changes the ends of the machine lines
    // and not the values in them.
    EXPECT_TRUE(*back == *Review::parse(crlf(once))) << "seed " << seed;
  }
}

TEST(Sidecar, PropertyDamagedFilesFailCleanlyOrSettle) {
  const std::string file = example_text();
  // The fixed seed makes each run damage the file in the same way.
  std::mt19937 rng(7);
  const char bytes[] = {'{', '}', '"', '\\', ':', ',',    '\n', '\r', '-',
                        '>', '#', ' ', 'a',  '1', '\xff', '\0', '['};
  int settled = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = file;
    for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0; --k) {
      // The text must not be empty here, or size() - 1 would wrap around. One round erases at most
      // 4 times 8, or 32 bytes, far less than the example holds.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(rng);
      switch (rng() % 3) {
        case 0:
          damaged[at] = bytes[rng() % std::size(bytes)];
          break;
        case 1:
          // A count that reaches past the end is cut to what is left.
          damaged.erase(at, 1 + rng() % 8);
          break;
        default:
          damaged.insert(at, 1, bytes[rng() % std::size(bytes)]);
          break;
      }
    }
    // The reader runs on each damaged text, even one that is then skipped, so it has to return an
    // answer for invalid UTF-8 as well.
    const auto r = Review::parse(damaged);
    // Sidecars reach the reader as UTF-8 only (the store refuses other bytes).
    if (!r || !util::utf8::is_valid(damaged)) continue;
    // Damage may lose data on the first read, but what is then written must read back and give the
    // same bytes again.
    const std::string once = r->to_markdown();
    const auto back = Review::parse(once);
    ASSERT_TRUE(back) << back.error().message() << "\n" << damaged;
    EXPECT_TRUE(back->to_markdown() == once) << damaged;
    ++settled;
  }
  EXPECT_GT(settled, 500);  // most damage lands in prose, which the reader skips
}

}  // namespace
}  // namespace quarnel::review
