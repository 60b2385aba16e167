/*
 * Tests the support rules and the report sheet's logic, mostly as tables of input and expected
 * result. Nothing here needs a server; the one look at the real system is the call to
 * system_version. The endpoint cases check the log as well as the result, since a refused address
 * must leave a trace and an absent one must not. The sheet tests build requests from combinations
 * of inputs and choices and compare them field by field.
 */
#include "quarnel/app/support.hpp"

#include "quarnel/app/report_sheet_model.hpp"

#include <gtest/gtest.h>

#include "quarnel/app/log.hpp"

namespace quarnel::app::support {
namespace {

struct LogLines {
  LogLines() {
    // The sink is installed for the whole process and captures this object, hence the reset in the
    // destructor.
    runtime::log::set_sink([this](const runtime::log::Record& r) {
      lines.push_back(std::string(r.category) + ": " + std::string(r.message));
    });
  }
  ~LogLines() { runtime::log::set_sink({}); }
  std::vector<std::string> lines;
};

// There are three outcomes: kept without a log line, absent without one, and refused with exactly
// one.
TEST(Support, EndpointRule) {
  struct Case {
    std::optional<std::string_view> text;
    bool kept;
    bool logged;
  };
  const Case cases[] = {
      {std::nullopt, false, false},
      {"", false, false},
      {"https://reports.example.org/v1/new", true, false},
      {"HTTPS://reports.example.org", true, false},
      {"https://127.0.0.1:8443", true, false},
      {"https://[::1]:8443/r", true, false},
      {"https://user@reports.example.org/", true, false},
      {"http://reports.example.org/v1/new", false, true},
      {"https://", false, true},
      {"https:///path", false, true},
      {"https://:443/", false, true},
      {"https://user@/x", false, true},
      {"https:reports.example.org", false, true},
      {"https://[::1", false, true},
      {"42", false, true},
      {"reports.example.org", false, true},
      {"ftp://reports.example.org", false, true},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that a line logged by one is not counted for the next.
    LogLines log;
    const auto got = endpoint_from(c.text);
    EXPECT_EQ(got.has_value(), c.kept) << c.text.value_or("(none)");
    if (got) {
      EXPECT_EQ(*got, *c.text) << "kept unchanged";
    }
    EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u) << c.text.value_or("(none)");
    if (c.logged && !log.lines.empty()) {
      EXPECT_EQ(log.lines[0],
                "reports: QUARNEL_REPORT_ENDPOINT is not an HTTPS URL; reports go by email");
    }
  }
}

TEST(Support, OsReleasePrettyName) {
  struct Case {
    std::string_view text;
    const char* name;
  };
  // The case with a NUL gives its length, 15, because a view made from the bare literal would end
  // at the NUL and test nothing. The commented line shows that the key must begin the trimmed
  // line.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nID=debian\n",
       "Debian GNU/Linux 13 (trixie)"},
      {"PRETTY_NAME=Plain\r\n", "Plain"},
      {"PRETTY_NAME='Single quoted'", "Single quoted"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"", "Say \"hi\" \\ there"},
      {"PRETTY_NAME=\"unterminated", "unterminated"},
      {"PRETTY_NAME=\"\"", "Linux"},
      {"  PRETTY_NAME=\"Indented\"  ", "Indented"},
      {"PRETTY_NAME=First\nPRETTY_NAME=Second", "Second"},
      {"#PRETTY_NAME=Comment\nNAME=x", "Linux"},
      {"", "Linux"},
      {std::string_view("PRETTY_NAME=A\0B", 15), "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_pretty_name(c.text), c.name) << c.text;
  // A huge file is read only so far.
  std::string big(1 << 20, 'x');
  // The name comes after a line of 1 MiB, far beyond the 64 KiB that are looked at, so the
  // fallback is returned.
  EXPECT_EQ(os_pretty_name(big + "\nPRETTY_NAME=Late"), "Linux");
  // The name depends on the machine, so the test asks only for some text; the "Linux" fallback
  // provides it even where no release file can be opened.
  EXPECT_FALSE(system_version().empty());
}

TEST(Support, FeedbackMessage) {
  const auto v = versions("Quarnel Studio 1.2 (abc)", "core 0.9", "Debian GNU/Linux 13 (trixie)");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].first, "app");
  EXPECT_EQ(v[1].first, "core");
  EXPECT_EQ(v[2].first, "system");
  EXPECT_EQ(feedback_body(v),
            "\n\n---\napp: Quarnel Studio 1.2 (abc)\ncore: core 0.9\nsystem: Debian GNU/Linux 13 "
            "(trixie)");
  // Sorted by key whatever the order given.
  EXPECT_EQ(feedback_body({{"system", "s"}, {"app", "a"}, {"core", "c"}}),
            "\n\n---\napp: a\ncore: c\nsystem: s");
  // Newlines become %0A, the colon %3A, the ampersand %26 and the question mark %3F. The hyphens
  // stay because they are unreserved, and the address keeps its @.
  EXPECT_EQ(mailto("help@example.org", kFeedbackSubject, "\n\n---\napp: 1 & 2?"),
            "mailto:help@example.org?subject=Quarnel%20Studio%20feedback&body=%0A%0A---%0Aapp%3A%"
            "201%20%26%202%3F");
  EXPECT_FALSE(email().empty());
  EXPECT_FALSE(report_endpoint()) << "no endpoint unless the build sets one";
}

TEST(ReportSheet, choices_make_the_request) {
  const ReportInputs full{"export-failed",         "PDF failed", "at page 2",
                          "/home/r/notes/plan.md", "# Plan\n",   "PNG"};
  // Keeps the path but loses the text, which shows that a path alone puts no document name into
  // the request.
  ReportInputs bare = full;
  bare.document_text.reset();
  bare.screenshot.reset();
  const Versions v = versions("1.0", "core 2", "Debian");
  struct Case {
    const ReportInputs* inputs;
    ReportChoices choices;
    std::optional<std::string> name, text, note;
    std::size_t attachments;
  };
  // The first case pins the defaults: document in, screenshot out, no note. In the third the note
  // of two spaces has to arrive as it is. The last asks for everything, but bare has neither text
  // nor screenshot, so the note alone gets through.
  const Case cases[] = {
      {&full, {}, "plan.md", "# Plan\n", std::nullopt, 0},
      {&full, {false, true, false, ""}, std::nullopt, std::nullopt, std::nullopt, 0},
      {&full, {true, false, true, "  "}, "plan.md", "# Plan\n", "  ", 1},
      {&bare, {true, true, true, "x"}, std::nullopt, std::nullopt, "x", 0},
  };
  for (const auto& c : cases) {
    const auto r = make_request(*c.inputs, c.choices, v, 1700000000);
    EXPECT_EQ(r.kind, "export-failed");
    EXPECT_EQ(r.details, "at page 2");
    EXPECT_EQ(r.document_name, c.name);
    EXPECT_EQ(r.document_text, c.text);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.anonymize, c.choices.anonymize) << "carried even without the document";
    ASSERT_EQ(r.attachments.size(), c.attachments);
    // Guards the index, as most cases have no attachment.
    if (c.attachments) {
      EXPECT_EQ(r.attachments[0].name, "window.png");
    }
    // make_request does not set this member, so it has to stay empty whatever was chosen.
    EXPECT_FALSE(r.settings);
    EXPECT_EQ(r.created, 1700000000);
    EXPECT_EQ(r.versions.size(), 3u);
  }
  EXPECT_EQ(report_heading("user"), "Report a Rendering Problem");
  EXPECT_EQ(report_heading("export-failed"), "Send a Report?");
}

TEST(ReportSheet, sizes_and_refreshes) {
  // The values sit at the edges: 999 is the last plain count, 999999 would round to 1000.0 kB and
  // so moves up to 1.0 MB, and the largest 64-bit value reaches the last unit.
  const std::pair<std::uint64_t, std::string> sizes[] = {
      {0, "Zero bytes"},       {1, "1 byte"},
      {999, "999 bytes"},      {1000, "1.0 kB"},
      {48213, "48.2 kB"},      {999'999, "1.0 MB"},
      {20'000'000, "20.0 MB"}, {~std::uint64_t{0}, "18.4 EB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(byte_count(bytes), text) << bytes;
  const ReportChoices base;
  ReportChoices typed = base;
  typed.note = "a";
  ReportChoices more = typed;
  more.note = "ab";
  // Going from no note to "a" counts as a change; going on from "a" to "ab" does not, since both
  // are non-empty.
  EXPECT_TRUE(changes_files(base, typed));
  EXPECT_FALSE(changes_files(typed, more));
  ReportChoices off = base;
  off.anonymize = false;
  // This also shows that anonymize is on by default, or switching it off would make no difference.
  EXPECT_TRUE(changes_files(base, off));
}

}  // namespace
}  // namespace quarnel::app::support
