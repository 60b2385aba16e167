// Field ids by name, exactly as spelled, for every model element; internal fields and
// misspellings have none.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "morvane/library/generated/divider.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/terms.hpp"

namespace morvane::library {
namespace {

// Pairs each element's vtable with the field names it must know and a few it must not. The test
// walks the rows and checks three things: the number of fields, the id found for each name, and
// that the rejected names find nothing. A name's position in its row is the expected id, so adding
// or moving a field means editing the row in the same place.
struct Table {
  const ContentVtable& table;
  std::vector<std::string_view> names;  // in field order
  std::vector<std::string_view> none;   // names that find no field
};

TEST(FieldIds, EveryNameAsSpelled) {
  // Names use hyphens, so the underscore forms serve as rejected spellings. Other rejected names
  // are internal fields, such as "parents", or fields that belong to a different element.
  const Table tables[] = {
      {ParElem::table(),
       {"leading", "spacing", "justify", "justification-limits", "linebreaks", "first-line-indent",
        "hanging-indent", "body"},
       {"first_line_indent", "line"}},
      {ParLine::table(),
       {"numbering", "number-align", "number-margin", "number-clearance", "numbering-scope"},
       {"body"}},
      {ParLineMarker::table(), {}, {"body"}},
      {ParbreakElem::table(), {}, {"body"}},
      {ListElem::table(),
       {"tight", "marker", "indent", "body-indent", "spacing", "marker-align", "children"},
       {"body_indent", "depth"}},
      {ListItem::table(), {"body"}, {"number"}},
      {EnumElem::table(),
       {"tight", "numbering", "start", "full", "reversed", "indent", "body-indent", "spacing",
        "number-align", "children"},
       {"parents", "marker"}},
      {EnumItem::table(), {"number", "body"}, {"term"}},
      {TermsElem::table(),
       {"tight", "separator", "indent", "hanging-indent", "spacing", "children"},
       {"inside-terms", "inside_terms"}},
      {TermItem::table(), {"term", "description"}, {"body"}},
      {QuoteElem::table(), {"block", "quotes", "attribution", "body"}, {"depth"}},
      {StrongElem::table(), {"delta", "body"}, {"attribution"}},
      {EmphElem::table(), {"body"}, {"delta"}},
      {DividerElem::table(), {}, {"body", "stroke"}},
  };
  for (const Table& t : tables) {
    // Catches a field added to the vtable but not to the row, which the loop over names would
    // miss. The internal fields are not part of this count.
    EXPECT_EQ(t.table.fields.size(), t.names.size()) << t.table.name;
    for (std::size_t i = 0; i < t.names.size(); ++i) {
      EXPECT_EQ(t.table.field_id(t.names[i]), std::optional<std::uint8_t>(i))
          << t.table.name << "." << t.names[i];
    }
    for (std::string_view n : t.none)
      EXPECT_FALSE(t.table.field_id(n).has_value()) << t.table.name << "." << n;
  }
  // The internal fields follow the public ones.
  EXPECT_EQ(ListElem::k_depth, 7);
  // The ten public names of the numbered list take ids 0 to 9, so its first internal field is 10.
  // A new public field shifts this constant.
  EXPECT_EQ(EnumElem::k_parents, 10);
  EXPECT_EQ(TermsElem::k_inside_terms, 6);
  EXPECT_EQ(QuoteElem::k_depth, 4);
}

}  // namespace
}  // namespace morvane::library
