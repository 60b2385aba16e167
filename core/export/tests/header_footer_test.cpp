/*
 * Checks the path from a timestamp to the text at the top and bottom of an exported page. Seconds
 * become a civil date, the date fills placeholders in a slot template, and the resulting pieces
 * become either preview text or Typst markup. Literal text leaves the markup through a map of
 * inputs, while page numbers stay as counters that Typst evaluates. Most tests are tables whose
 * failing row is named by the streamed input.
 */
#include "quarnel/export/header_footer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quarnel/export/operations.hpp"

namespace quarnel::exports {
namespace {

using theme::SlotPiece;
using K = SlotPiece::Kind;

// Days are found by rounding toward minus infinity: -1 belongs to 1969-12-31, whereas plain
// integer division would give day 0 and so 1970-01-01. Input whose year does not fit in 32 bits
// gives no date instead of a wrapped one.
TEST(ExportDate, CivilDaysFromSeconds) {
  struct Case {
    std::int64_t seconds;
    std::optional<ExportDate> date;
  } const cases[] = {
      {0, ExportDate{1970, 1, 1}},
      {86399, ExportDate{1970, 1, 1}},
      {1709200800, ExportDate{2024, 2, 29}},               // a leap day
      {11016LL * 86400 + 86399, ExportDate{2000, 2, 29}},  // leap in a year of 400
      {11017LL * 86400, ExportDate{2000, 3, 1}},
      {4107542400, ExportDate{2100, 3, 1}},  // the day after 2100-02-28: no leap in 100
      {-1, ExportDate{1969, 12, 31}},
      {-86400, ExportDate{1969, 12, 31}},
      {-86401, ExportDate{1969, 12, 30}},
      {-62135596800, ExportDate{1, 1, 1}},
      {-62135596801, ExportDate{0, 12, 31}},
      {253402300799, ExportDate{9999, 12, 31}},
      {67767976233532799, ExportDate{INT32_MAX, 12, 31}},  // the last day a date holds
      {67767976233532800, std::nullopt},
      {-67768100567971200, ExportDate{INT32_MIN, 1, 1}},  // the first
      {-67768100567971201, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(date_of(c.seconds), c.date) << c.seconds;
  // An explicit timestamp supplies the export date, and five seconds after the epoch still fall on
  // its first day.
  ExportOptions options;
  options.timestamp = 5;
  EXPECT_EQ(export_date(options), (ExportDate{1970, 1, 1}));
}

// An unknown directive and a lone percent sign at the end are copied through, so a mistyped
// pattern stays visible in the output. A multi-byte character after the percent sign must come out
// whole.
TEST(FormatDate, DirectivesAndEverythingElse) {
  const ExportDate d{2025, 3, 9};
  struct Case {
    std::string_view pattern, out;
  } const cases[] = {
      {"%Y-%m-%d", "2025-03-09"},
      {"%d.%m.%y", "09.03.25"},
      {"%e %B %Y", "9 March 2025"},
      {"%b", "Mar"},
      {"%Q", "%Q"},
      {"50%", "50%"},
      {"%%", "%"},
      {"%é", "%é"},
  };
  for (const auto& c : cases) EXPECT_EQ(theme::format_date(d, c.pattern), c.out) << c.pattern;
  // Fields outside the calendar must not index past the month names: month 13 is held to December.
  // The two-digit year is a non-negative remainder, so -44 gives 56.
  EXPECT_EQ(theme::format_date({-44, 13, 1}, "%Y %y %B"), "-44 56 December");
}

TEST(Slot, PiecesOfATemplate) {
  // The value of "date" does not parse as a date, so a format on it is ignored and the text is
  // used as it stands. The brace inside "v" shows that substituted values are not expanded again.
  const settings::Values values = {
      {"title", "T"}, {"day", "2025-03-09"}, {"date", "not a date"}, {"v", "x{y"}};
  const ExportDate d{2025, 3, 9};
  struct Case {
    std::string_view tpl;
    std::vector<SlotPiece> pieces;
  } const cases[] = {
      {"Page {page} of {pages}",
       {{K::Text, "Page "}, {K::Page, ""}, {K::Text, " of "}, {K::Pages, ""}}},
      {"{author}", {}},
      {"{title} – {day:%e %B %Y}", {{K::Text, "T – 9 March 2025"}}},
      {"{date:%B}", {{K::Text, "not a date"}}},
      {"100% {v} {open", {{K::Text, "100% x{y {open"}}},
      {"{{title}}", {{K::Text, "}"}}},
  };
  // Neighbouring text is merged into one piece, and a missing value adds none. In "{{title}}" the
  // name runs from the first brace to the first closing one, giving the unknown name "{title";
  // only the last brace is left.
  for (const auto& c : cases) EXPECT_EQ(theme::slot(c.tpl, values, d), c.pieces) << c.tpl;
  const settings::Values none;
  // With no "date" setting the export date stands in, in ISO form unless the placeholder carries a
  // format.
  EXPECT_EQ(theme::slot("{date}", none, d), (std::vector<SlotPiece>{{K::Text, "2025-03-09"}}));
  EXPECT_EQ(theme::slot("{date:%d.%m.%y}", none, d),
            (std::vector<SlotPiece>{{K::Text, "09.03.25"}}));
  EXPECT_TRUE(theme::slot("{date}", none, std::nullopt).empty());
}

TEST(ExportPreviewOp, SettingsHeaderAndFooterAsTheExportWouldSee) {
  ::setenv("SOURCE_DATE_EPOCH", "1741478400", 1);  // 2025-03-09
  // The epoch variable has to be set before this call, because the preview takes its date from the
  // environment.
  const auto p = ops::export_preview("", "# Heading\n", std::nullopt,
                                     {{"paper", "A4"},
                                      {"theme", "nonsense"},
                                      {"footer.center", "Page {page} of {pages}"},
                                      {"header.left", "{title} {date}"}});
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(p.paper, "a4");
  // An unknown theme falls back to the default instead of failing the preview.
  EXPECT_EQ(p.theme, "technical");
  EXPECT_EQ(p.preset, std::nullopt);
  ASSERT_EQ(p.footer.size(), 3u);
  // Slots are ordered left, center, right, so index 1 is the center. The preview has no laid-out
  // pages, hence the fixed 1 and the letter N.
  EXPECT_EQ(p.footer[1], "Page 1 of N");
  ASSERT_EQ(p.header.size(), 3u);
  EXPECT_EQ(p.header[0], "Heading 2025-03-09");
  EXPECT_TRUE(std::is_sorted(p.values.begin(), p.values.end(),
                             [](auto& a, auto& b) { return a.key < b.key; }));
  EXPECT_EQ(p.refusal, std::nullopt);
}

}  // namespace
}  // namespace quarnel::exports

namespace quarnel::exports {
namespace {

// Holds just the given values, without the defaults that resolving would add, so a test can tell
// an absent slot from an empty one.
settings::Settings slots(settings::Values values) {
  settings::Settings s;
  s.values = std::move(values);
  return s;
}

// Equal outer columns keep the center cell in the middle of the page whatever the lengths of the
// side texts.
constexpr std::string_view kAreaStart =
    "context [#set text(font: (\"Inter\", \"Noto Emoji\"), size: 8pt, fill: qnv.muted)\n"
    "#grid(columns: (1fr, auto, 1fr), align: (left, center, right), ";

TEST(Area, SlotsAsMarkupWithTheirTextsAsInputs) {
  const ExportDate date{2025, 3, 9};
  std::map<std::string, std::string> inputs;
  EXPECT_EQ(theme::area(slots({}), "header", date, inputs), "none");
  EXPECT_TRUE(inputs.empty());
  // A slot that is set but empty still produces the grid; "none" is for an area with no slot set.
  EXPECT_EQ(theme::area(slots({{"header.center", ""}}), "header", date, inputs),
            std::string(kAreaStart) + "[], [], [])]");
  // An input is named by area, slot and piece position. Counters take up positions too: "Page " is
  // 0, the page number 1, " of " 2 and the page total 3, so no input has the number 1 or 3.
  EXPECT_EQ(
      theme::area(slots({{"footer.center", "Page {page} of {pages}"}}), "footer", date, inputs),
      std::string(kAreaStart) +
          "[], [#sys.inputs.at(\"footer.center.0\")#counter(page).display()"
          "#sys.inputs.at(\"footer.center.2\")#counter(page).final().first()], [])]");
  EXPECT_EQ(inputs.at("footer.center.0"), "Page ");
  EXPECT_EQ(inputs.at("footer.center.2"), " of ");
  EXPECT_EQ(theme::area(slots({{"header.left", "{author}"}}), "header", date, inputs),
            std::string(kAreaStart) + "[], [], [])]");
  inputs.clear();
  theme::area(slots({{"header.left", "{date}"}, {"header.right", "{date:%d.%m.%y}"}}), "header",
              date, inputs);
  EXPECT_EQ(inputs.at("header.left.0"), "2025-03-09");
  EXPECT_EQ(inputs.at("header.right.0"), "09.03.25");
}

TEST(Area, DefaultsHaveNoHeaderAndThePageCountAtTheFooterRight) {
  const auto resolved = ExportOptions::resolve(std::nullopt, "", std::nullopt, {}, std::nullopt);
  std::map<std::string, std::string> inputs;
  EXPECT_EQ(theme::area(resolved.settings, "header", std::nullopt, inputs), "none");
  EXPECT_EQ(theme::area(resolved.settings, "footer", std::nullopt, inputs),
            std::string(kAreaStart) +
                "[], [], [#counter(page).display()#sys.inputs.at(\"footer.right.1\")"
                "#counter(page).final().first()])]");
  // Comparing the whole map proves that the counters add no inputs of their own.
  EXPECT_EQ(inputs, (std::map<std::string, std::string>{{"footer.right.1", " / "}}));
}

}  // namespace
}  // namespace quarnel::exports
