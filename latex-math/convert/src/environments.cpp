// Environments: the six printing schemes chosen by the body context of the table entry.

#include <vector>

#include "converter.hpp"
#include "kelvex/parser/views.hpp"
#include "text_util.hpp"

namespace kelvex::convert {

using commands::EnvContext;
using parser::NodeRef;
using K = parser::SyntaxKind;

namespace {

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

// Tokens count as body too, because `kind()` is compared just for nodes. The begin and end nodes
// hold the delimiters and must not be printed as content.
bool is_body(NodeRef c) {
  return !(c.is_node() && (c.kind() == K::BeginNode || c.kind() == K::EndNode));
}

// Matches the name token exactly, so `text` must carry its backslash. A command node without a
// name token matches nothing.
bool is_command_named(NodeRef c, std::string_view text) {
  if (!(c.is_node() && c.kind() == K::CmdNode)) return false;
  const auto name = parser::CmdItem::cast(c)->name_tok();
  return name && name->token_text() == text;
}

bool is_named_arg(NodeRef c) {
  return is_command_named(c, "\\centering") || is_command_named(c, "\\caption");
}

}  // namespace

// Looks up the table entry, prints the environment in the scheme its context selects, then writes
// a pending label. Text already appended to `out_` stays there when the conversion fails, so the
// returned status decides whether the output counts.
Status Converter::convert_env(NodeRef e) {
  const auto env = parser::EnvItem::cast(e);
  const auto name_tok = env ? env->name_tok() : std::nullopt;
  const std::string name(name_tok ? trim(name_tok->token_text()) : std::string_view());
  const commands::EnvironmentShape* shape = table_.get_env(name);
  if (!shape) return fail("unknown environment: \\" + name);
  const std::string printed = shape->alias ? *shape->alias : name;
  const std::vector<NodeRef> args = env->arguments();

  // Shared by the schemes that print children in source order. It stops at the first child that
  // fails and hands that error back.
  const auto body = [&]() -> Status {
    for (NodeRef c : e.children())
      if (is_body(c))
        if (auto s = convert(c); !s) return s;
    return {};
  };

  // Starts as success. The cases record a failure here instead of returning at once, so their
  // closing text and `leave` still run.
  Status status;
  switch (shape->ctx_feature) {
    case EnvContext::None: {
      const EnvState previous = enter(EnvState::None);
      out_ += "#" + printed + "[";
      status = body();
      out_ += "];";
      leave(previous);
      break;
    }
    case EnvContext::IsMath:
    case EnvContext::IsMatrix:
    case EnvContext::IsCases: {
      const EnvState previous =
          enter(shape->ctx_feature == EnvContext::IsMath     ? EnvState::Math
                : shape->ctx_feature == EnvContext::IsMatrix ? EnvState::Matrix
                                                             : EnvState::Cases);
      // Just the outermost math environment writes the dollar signs and switches the mode back. A
      // matrix inside an equation finds the mode already on and prints its call alone.
      const bool was = math_mode_;
      math_mode_ = true;
      if (!was) out_ += "$ ";
      out_ += printed + "(";
      // Arguments come before the body as named parameters, numbered from zero: two arguments give
      // "arg0: …,arg1: …,". A failed argument ends the loop and keeps the body from being
      // converted.
      for (std::size_t i = 0; i < args.size() && status; ++i) {
        out_ += "arg" + std::to_string(i) + ": ";
        status = convert(args[i]);
        out_ += ',';
      }
      if (status) status = body();
      out_ += ')';
      if (!was) {
        out_ += " $";
        math_mode_ = false;
      }
      leave(previous);
      break;
    }
    case EnvContext::IsFigure:
      status = convert_env_figure(e, printed);
      break;
    case EnvContext::IsTable:
      status = convert_env_table(e, printed);
      break;
    case EnvContext::IsItemize:
    case EnvContext::IsEnumerate: {
      const EnvState previous = enter(
          shape->ctx_feature == EnvContext::IsItemize ? EnvState::Itemize : EnvState::Enumerate);
      indent_ += 2;
      status = body();
      leave(previous);
      return status;
    }
  }
  if (!status) return status;
  // A label goes after the finished environment, outside the dollar signs. Inside a formula
  // `math_mode_` is still set, so a nested environment leaves `label_` pending for the outer one,
  // giving for example "$ …(…) $<eq:1>". The reset keeps the next environment from printing it
  // again.
  if (!math_mode_ && label_) {
    out_ += "<" + *label_ + ">";
    label_.reset();
  }
  return {};
}

// Works in two passes, since the caption must be printed as a parameter ahead of the body although
// it may stand anywhere in the source. The first pass finds the caption's argument, the second
// prints the remaining children.
Status Converter::convert_env_figure(NodeRef e, std::string_view printed) {
  std::optional<NodeRef> caption;
  for (NodeRef c : e.children()) {
    if (!is_body(c) || !is_command_named(c, "\\caption")) continue;
    std::optional<NodeRef> arg;
    for (NodeRef a : c.children()) {
      if (a.is_node() && a.kind() == K::ArgumentNode) {
        arg = a;
        break;
      }
    }
    // This failure comes before `enter`, so there is no state to restore.
    if (!arg) return fail("\\caption command must have one argument");
    // With several captions the last one wins, as each overwrites the one before.
    caption = arg;
  }
  const EnvState previous = enter(EnvState::Figure);
  out_ += "#";
  out_ += printed;
  out_ += "(";
  Status status;
  if (caption) {
    out_ += "caption: [";
    status = convert(*caption);
    out_ += "],";
  }
  out_ += ")[";
  for (NodeRef c : e.children()) {
    if (!status) break;
    // The caption has been printed already and \centering has no output here, so both are left out
    // of the body.
    if (is_body(c) && !is_named_arg(c)) status = convert(c);
  }
  out_ += "];";
  leave(previous);
  return status;
}

// Turns the column specification into alignments and vertical rules, then walks the body as a
// small state machine that opens and closes one bracketed cell at a time.
Status Converter::convert_env_table(NodeRef e, std::string_view printed) {
  const std::vector<NodeRef> args = parser::EnvItem::cast(e)->arguments();
  if (args.empty()) return fail("tabular environment must have one argument");
  // `columns` is a view into this string, so the string must stay alive while the specification is
  // read.
  const std::string spec_text = args[0].text();
  const std::string_view columns = unbraced(spec_text);
  std::vector<std::string_view> align;
  std::vector<std::size_t> rules;
  for (std::size_t i = 0; i < columns.size();) {
    // The width matters for the error below: a multi-byte character is reported whole instead of
    // as its first byte.
    const std::size_t n = char_len(columns.substr(i));
    const char c = columns[i];
    if (c == 'l') {
      align.push_back("left, ");
    } else if (c == 'c') {
      align.push_back("center, ");
    } else if (c == 'r') {
      align.push_back("right, ");
    } else if (c == '|') {
      // A rule's position is the number of columns already read. "{|c|r}" gives rules at 0 and 1
      // with the alignments center and right.
      rules.push_back(align.size());
    } else {
      return fail("unknown alignment: " + std::string(columns.substr(i, n)));
    }
    i += n;
  }
  const EnvState previous = enter(EnvState::Tabular);
  out_ += "#";
  out_ += printed;
  out_ += "(stroke: none,\ncolumns: " + std::to_string(align.size()) + ",\nalign: (";
  // Each alignment brings its own trailing comma, so a single column prints as "(center, )", which
  // is still a list and not a parenthesized value.
  for (const auto a : align) out_ += a;
  out_ += "),\n";
  for (const std::size_t r : rules)
    out_ += "table.vline(stroke: .5pt, x: " + std::to_string(r) + "), ";
  out_ += '\n';

  Status status;
  // Tells whether a "[" is waiting for its "]". For "a&b\\c" the cells come out as "[a], [b],", a
  // line feed and "[c]".
  bool in_cell = false;
  for (NodeRef c : e.children()) {
    if (!is_body(c) || !status) continue;
    const K k = c.kind();
    const bool token = c.is_token();
    if (!in_cell) {
      // Blank space between cells is dropped, so a cell holding nothing else counts as empty.
      if (token && (k == K::LineBreakTok || k == K::SpaceTok)) continue;
      if (token && k == K::AmpersandTok) {
        // A separator met before any content stands for an empty cell. It must still be printed,
        // or the later cells of the row would move one column to the left.
        out_ += "[], ";
        continue;
      }
      if (token && k == K::NewLineTok) {
        out_ += "[],\n";
        continue;
      }
      // Rules are recognized just between cells, where they become table items of their own. Once
      // a cell is open, such a command goes to `convert` like other content.
      if (is_command_named(c, "\\hline") || is_command_named(c, "\\midrule")) {
        out_ += "table.hline(stroke: .5pt),\n";
        continue;
      }
      if (is_command_named(c, "\\toprule") || is_command_named(c, "\\bottomrule")) {
        out_ += "table.hline(stroke: 1pt),\n";
        continue;
      }
      // The first real content opens the cell and then falls through, so this same child is
      // converted below.
      out_ += '[';
      in_cell = true;
    }
    if (token && k == K::AmpersandTok) {
      out_ += "], ";
      in_cell = false;
    } else if (token && k == K::NewLineTok) {
      out_ += "],\n";
      in_cell = false;
    } else {
      status = convert(c);
    }
  }
  // The last row may end without a row separator, which leaves its final cell open.
  if (in_cell) out_ += ']';
  out_ += ");";
  leave(previous);
  return status;
}

}  // namespace kelvex::convert
