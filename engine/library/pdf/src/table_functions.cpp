// The functions that set what tagged exports need of a table: its summary, and whether a
// cell is a header (of a level, for its row, its column or both) or a data cell.

#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/model/table.hpp"
#include "morvane/library/pdf/pdf.hpp"

namespace morvane::library::pdf {

namespace {

using K = Value::Kind;

// Provides three native functions that take a table or a cell, change one field and return the
// result as content. Each call takes its named arguments first, then the positional one, and runs
// finish last so that leftovers are reported. The two cell functions share take_cell to obtain a
// cell and with_kind to mark it. The records at the end tie each call to its name and parameter
// descriptions, and the accessors hand them out. This macro declares var in the surrounding scope
// and returns early on failure; it expands to two statements, so it needs a braced block.
#define MORVANE_PDF_TRY(var, expr) \
  auto var = (expr);               \
  if (!var) return std::unexpected(std::move(var.error()))

// The first positional argument as a cell: a cell as it is, other content as the body of
// a new one.
SourceResult<Content> take_cell(Args& args) {
  MORVANE_PDF_TRY(content, expect<Content>(args, "cell"));
  // An existing cell passes through with its position and other fields intact. Wrapping it again
  // would nest a cell inside a cell.
  if (content->is<TableCell>()) return std::move(*content);
  TableCell cell;
  cell.body = std::move(*content);
  // A neutral start for the new cell: both callers replace the kind through with_kind.
  cell.kind = Smart<TableCellKind>();
  cell.is_repeated = false;
  Content made = Content::make(std::move(cell));
  made.set_span(content->span());
  return made;
}

// Replaces whatever kind the cell had, so when calls are nested the outermost one decides. The
// argument must already hold a TableCell, which take_cell ensures.
Content with_kind(Content cell, TableCellKind kind) {
  cell.elem_mut<TableCell>().kind = Smart<TableCellKind>::custom(kind);
  return cell;
}

SourceResult<Value> table_summary_call(Engine&, Args& args) {
  MORVANE_PDF_TRY(summary, named<Str>(args, "summary"));
  // Taken by hand instead of through expect, because the argument itself is still needed below:
  // both failures, not content and not a table, are reported against it.
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument("table")}));
  auto content = Cast<Content>::from(arg->value);
  if (!content) return std::unexpected(args_detail::cast_failure(*arg, std::move(content.error())));
  if (!content->is<TableElem>())
    return std::unexpected(args_detail::cast_failure(*arg, HintedString("expected table")));
  // Runs after the table checks, so a wrong first argument is reported before any surplus ones.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  Content table = std::move(*content);
  // Assigned even when no summary was given. The field then counts as set but holds none, which
  // clears a summary the table already had.
  table.elem_mut<TableElem>().summary = *summary;
  return Value(std::move(table));
}

// A named argument given twice counts with its last value: scope "row" followed by "both" makes a
// header for both.
SourceResult<Value> header_cell_call(Engine&, Args& args) {
  MORVANE_PDF_TRY(level, named<NonZero<std::uint32_t>>(args, "level"));
  MORVANE_PDF_TRY(scope, named<TableHeaderScope>(args, "scope"));
  MORVANE_PDF_TRY(cell, take_cell(args));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  // Without arguments this is a level 1 header for its column. The same two defaults are given by
  // one() and column() for the parameter list, so change them together.
  const TableCellKind kind =
      TableCellKind::header(*level ? (*level)->v : 1, scope->value_or(TableHeaderScope::Column));
  return Value(with_kind(std::move(*cell), kind));
}

// Takes no named arguments, so a level or scope meant for a header cell is left over and finish
// rejects it.
SourceResult<Value> data_cell_call(Engine&, Args& args) {
  MORVANE_PDF_TRY(cell, take_cell(args));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Value(with_kind(std::move(*cell), TableCellKind::data()));
}

// The parameter records store pointers to functions, so these small wrappers build each
// description or default when it is asked for.
CastInfo str_info() { return CastInfo::of(K::Str); }
CastInfo content_info() { return CastInfo::of(K::Content); }
CastInfo int_info() { return CastInfo::of(K::Int); }
CastInfo scope_info() { return Cast<TableHeaderScope>::info(); }
std::optional<Value> one() { return Value(std::int64_t{1}); }
std::optional<Value> column() { return Cast<TableHeaderScope>::into(TableHeaderScope::Column); }

// The names must match the strings the call function looks up. These entries describe the
// parameters, while the call does the parsing itself.
const ParamInfo summary_params[] = {
    ParamInfo{"summary", "A summary of the table's purpose and structure for assistive technology.",
              &str_info, nullptr, false, true, false, false},
    ParamInfo{"table", "The table.", &content_info, nullptr, true, false, false, true},
};
const ParamInfo header_params[] = {
    ParamInfo{"level", "The level of the header: a header cell of level 2 is below one of level 1.",
              &int_info, &one, false, true, false, false},
    ParamInfo{"scope", "Whether the header cell refers to its column, its row or both.",
              &scope_info, &column, false, true, false, false},
    ParamInfo{"cell", "The table cell, or content for a new one.", &content_info, nullptr, true,
              false, false, true},
};
const ParamInfo data_params[] = {
    ParamInfo{"cell", "The table cell, or content for a new one.", &content_info, nullptr, true,
              false, false, true},
};

// The record keeps a span over its parameter array and does not copy it, so the array must live as
// long as the record. Both are constants at namespace scope.
const NativeFuncData summary_rec{"table-summary",
                                 "Table Summary",
                                 "Gives a table a summary for assistive technology.",
                                 {},
                                 std::span<const ParamInfo>(summary_params),
                                 &content_info,
                                 table_summary_call};
const NativeFuncData header_rec{"header-cell",
                                "Header Cell",
                                "Makes a table cell a header cell of a level and scope.",
                                {},
                                std::span<const ParamInfo>(header_params),
                                &content_info,
                                header_cell_call};
const NativeFuncData data_rec{"data-cell",
                              "Data Cell",
                              "Makes a table cell a data cell.",
                              {},
                              std::span<const ParamInfo>(data_params),
                              &content_info,
                              data_cell_call};

}  // namespace

// Returns a reference to the one record, so repeated calls give the same address.
const NativeFuncData& table_summary_function() { return summary_rec; }
const NativeFuncData& header_cell_function() { return header_rec; }
const NativeFuncData& data_cell_function() { return data_rec; }

}  // namespace morvane::library::pdf
