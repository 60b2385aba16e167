// What markup cannot see of the pdf module: the kinds the table functions store, the
// marker tags the layout makes, and the field ids.

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/model/table.hpp"
#include "morvane/library/pdf/pdf.hpp"

namespace morvane::library {
namespace {

using testing::node;

// Calls the module's native functions and element constructors directly, with hand-built
// arguments, and inspects the resulting content. The helpers make arguments with numbered spans,
// call sets up a fresh engine for each function call, and kind_of reads the stored cell kind. The
// tests then cover table functions, marker tags and field ids, including values that markup has no
// means to read back.
Arg pos(Value v, std::uint64_t n) {
  return Arg{node(1, n), std::nullopt, std::move(v), node(1, n)};
}
// The value's span is set 100 above the argument's, so the two differ: n = 3 gives 3 for the
// argument and 103 for the value.
Arg named_arg(const char* name, Value v, std::uint64_t n) {
  return Arg{node(1, n), SharedString(name), std::move(v), node(1, n + 100)};
}
Value str(std::string_view s) { return Value(Str{SharedString(s)}); }
Content text(std::string_view s) { return Content::make(TextElem{Str{SharedString(s)}}); }

// The engine refers to the other members, so it is declared last: members are initialised in order
// of declaration, and the world, sink and introspector must exist first.
struct EngineFixture {
  testing::FakeWorld world;
  Traced traced;
  Sink sink;
  struct NoIntrospector : EmptyIntrospector {
  } intro;
  Engine engine{memo::Tracked<World>(world),        nullptr,
                memo::Tracked<Introspector>(intro), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),       Route()};
};

// The engine lives only for the duration of the call. All arguments get node(1, 2) as the span of
// the call itself, so the tests number their arguments from 3.
SourceResult<Value> call(const NativeFuncData& f, std::vector<Arg> items) {
  EngineFixture fx;
  Args args(node(1, 2), std::move(items));
  return f.call(fx.engine, args);
}

// Needs at least one diagnostic, so use it only on a failed result.
std::string first_message(const Diagnostics& d) { return std::string(d[0].message.view()); }

TableCellKind kind_of(const Value& v) {
  const Content* c = v.get_if<Content>();
  EXPECT_TRUE(c != nullptr && c->is<TableCell>());
  // The field has two layers: whether it is set at all, and whether it is automatic or a concrete
  // kind. A cell marked by the functions must have a concrete kind.
  const auto& k = c->elem_data<TableCell>().kind;
  EXPECT_TRUE(k && !k->is_auto());
  return k->custom_value();
}

TEST(PdfTables, HeaderCellsTakeTheirLevelAndTheLastScope) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    TableCellKind want;
  };
  std::vector<Case> cases;
  // Covers both defaults at once: level 1 and the column scope.
  cases.push_back({"only a cell",
                   {pos(Value(text("a")), 3)},
                   TableCellKind::header(1, TableHeaderScope::Column)});
  // The two scopes differ, so the result shows which was used: the first would give Row, the last
  // gives Both.
  cases.push_back({"scope twice",
                   {named_arg("scope", str("row"), 3), named_arg("scope", str("both"), 4),
                    pos(Value(text("a")), 5)},
                   TableCellKind::header(1, TableHeaderScope::Both)});
  cases.push_back({"level 3 of a row",
                   {named_arg("level", Value(std::int64_t{3}), 3),
                    named_arg("scope", str("row"), 4), pos(Value(text("a")), 5)},
                   TableCellKind::header(3, TableHeaderScope::Row)});
  // Taken by mutable reference because each case's arguments are moved into its call.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = call(pdf::header_cell_function(), std::move(c.args));
    ASSERT_TRUE(v) << first_message(v.error());
    EXPECT_EQ(kind_of(*v), c.want);
  }
}

TEST(PdfTables, ACellKeepsItsFieldsAndDataCellsTakeNothingElse) {
  TableCell cell;
  cell.body = text("a");
  // A field unrelated to the kind. It would be lost if the function built a new cell around the
  // given one.
  cell.x = Smart<std::uint64_t>::custom(2);
  auto v = call(pdf::data_cell_function(), {pos(Value(Content::make(cell)), 3)});
  ASSERT_TRUE(v);
  EXPECT_EQ(kind_of(*v), TableCellKind::data());
  EXPECT_EQ(v->get_if<Content>()->elem_data<TableCell>().x, cell.x);
  // The cell itself is valid here, so the failure can only come from the leftover named argument.
  auto extra = call(pdf::data_cell_function(),
                    {pos(Value(text("a")), 3), named_arg("level", Value(std::int64_t{1}), 4)});
  ASSERT_FALSE(extra);
  EXPECT_EQ(first_message(extra.error()), "unexpected argument: level");
}

TEST(PdfTables, ASummaryIsSetOrCleared) {
  TableElem table;
  // Starts with a summary, so that the call without one has something to clear.
  table.summary = std::optional<Str>(Str{SharedString("old")});
  const Value t(Content::make(table));
  auto cleared = call(pdf::table_summary_function(), {pos(t, 3)});
  ASSERT_TRUE(cleared);
  const auto& none = cleared->get_if<Content>()->elem_data<TableElem>().summary;
  // The outer optional says the field was set, the inner one that it was set to none. Both are
  // checked because an unset field would also show no summary.
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto set = call(pdf::table_summary_function(), {named_arg("summary", str("new"), 3), pos(t, 4)});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->get_if<Content>()->elem_data<TableElem>().summary->value().text.view(), "new");
  // Text is content and passes the first cast, so this reaches the separate check for a table.
  auto not_table = call(pdf::table_summary_function(), {pos(Value(text("a")), 3)});
  ASSERT_FALSE(not_table);
  EXPECT_EQ(first_message(not_table.error()), "expected table");
}

TEST(PdfMarkers, MadeOnlyByTheLayoutWithTheBodysSpan) {
  EngineFixture fx;
  Args args(node(1, 2), {pos(Value(text("a")), 3)});
  auto refused = pdf::PdfMarkerTag::table().construct(fx.engine, args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(first_message(refused.error()), "cannot be constructed manually");
  // The error points at the call, node(1, 2), and not at the argument at node(1, 3).
  EXPECT_EQ(refused.error()[0].span, syntax::DiagSpan::from(node(1, 2)));
  // The set rule accepts only an empty argument list, so it gets its own Args and not the one
  // above.
  Args none(node(1, 2), {});
  auto styles = pdf::PdfMarkerTag::table().set(fx.engine, none);
  ASSERT_TRUE(styles);
  EXPECT_TRUE(styles->list.empty());

  Content body = text("a");
  // A span used nowhere else in this test, so finding it on a tag proves that it came from the
  // body.
  body.set_span(node(1, 9));
  using MK = pdf::PdfMarkerTagKind::Kind;
  // One entry for each marker kind, pairing a wrapper with the kind it must store. A new wrapper
  // should be added here too.
  const std::pair<Content, pdf::PdfMarkerTagKind> made[] = {
      {pdf::outline_body(body), {MK::OutlineBody}},
      {pdf::bibliography(true, body), {MK::Bibliography, true}},
      {pdf::bib_entry(body), {MK::BibEntry}},
      {pdf::list_item_label(body), {MK::ListItemLabel}},
      {pdf::list_item_body(body), {MK::ListItemBody}},
      {pdf::terms_item_label(body), {MK::TermsItemLabel}},
      {pdf::terms_item_body(body), {MK::TermsItemBody}},
      {pdf::label(body), {MK::Label}},
  };
  for (const auto& [c, kind] : made) {
    SCOPED_TRACE(std::string(pdf::name_of(kind)));
    EXPECT_EQ(c.span(), body.span());
    EXPECT_EQ(c.elem_data<pdf::PdfMarkerTag>().kind, kind);
    EXPECT_EQ(c.elem_data<pdf::PdfMarkerTag>().body, body);
  }
  // The flag of a bibliography is part of its identity.
  EXPECT_NE(pdf::bibliography(true, body), pdf::bibliography(false, body));
  // Separately built tags with the same flag must be equal, which shows that the inequality above
  // comes from the flag alone.
  EXPECT_EQ(pdf::bibliography(true, body), pdf::bibliography(true, body));
  // The hash must separate the flag as equality does, since hash_value writes it for
  // bibliographies.
  EXPECT_NE(pdf::bibliography(true, body).hash128(), pdf::bibliography(false, body).hash128());
}

// Field ids are looked up by the hyphenated spelling documents use, so the member's own spelling,
// mime_type, finds nothing.
TEST(PdfFields, IdsAsSpelled) {
  const Element attach = pdf::AttachElem::elem();
  EXPECT_EQ(attach.field_id("mime-type"), std::optional<std::uint8_t>(3));
  EXPECT_EQ(attach.field_id("mime_type"), std::nullopt);
  EXPECT_EQ(attach.field_id("description"), std::optional<std::uint8_t>(4));
  EXPECT_EQ(pdf::ArtifactElem::elem().field_id("kind"), std::optional<std::uint8_t>(0));
  EXPECT_EQ(pdf::PdfMarkerTag::elem().field_id("body"), std::optional<std::uint8_t>(0));
  // The marker's kind is stored in the element but has no id by name, unlike the artifact's kind,
  // which is field 0.
  EXPECT_EQ(pdf::PdfMarkerTag::elem().field_id("kind"), std::nullopt);
  EXPECT_EQ(pdf::PdfMarkerTag::elem().name(), "pdf-marker-tag");
  EXPECT_EQ(attach.name(), "attach");
}

}  // namespace
}  // namespace morvane::library
