// Command items: \item, \label, \includegraphics and every other command.

#include <vector>

#include "converter.hpp"
#include "kelvex/parser/views.hpp"
#include "text_util.hpp"

namespace kelvex::convert {

using commands::ArgPattern;
using commands::ArgShape;
using parser::NodeRef;
using K = parser::SyntaxKind;

namespace {

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

bool is_argument(NodeRef n) { return n.is_node() && n.kind() == K::ArgumentNode; }

// A width or height value the engine reads as a length: a number with a unit, or a number
// before \textwidth or \textheight (a share of the available width). Others are dropped.
bool image_length(std::string_view value, std::string& out) {
  for (const std::string_view word :
       {std::string_view("\\textwidth"), std::string_view("\\textheight")}) {
    if (!value.ends_with(word)) continue;
    while (value.ends_with(word)) value.remove_suffix(word.size());
    value = trim(value);
    std::string n;
    // Only a bare factor may stand before the width word: 0.5\textwidth gives 0.5 * 100%, and text
    // left over after the number drops the value. Nothing is appended to out on a false return.
    if (!read_number(value, n) || !value.empty()) return false;
    out += n + " * 100%";
    return true;
  }
  std::string n;
  if (!read_number(value, n)) return false;
  // What remains after the number must equal a unit exactly, so 3cm is kept, while a number with
  // no unit or one outside this list is dropped.
  for (const std::string_view unit : {"pt", "mm", "cm", "in", "em"}) {
    if (value == unit) {
      out += n;
      out += unit;
      return true;
    }
  }
  return false;
}

}  // namespace

Status Converter::convert_command(NodeRef e) {
  const auto item = parser::CmdItem::cast(e);
  const auto name_tok = item ? item->name_tok() : std::nullopt;
  if (!name_tok) return fail("command name outside of command");
  const std::string_view text = name_tok->token_text();
  if (text == "\\item") return convert_command_item();
  if (text == "\\label") return convert_command_label(e);
  if (text == "\\includegraphics") return convert_command_includegraphics(e);
  return convert_normal_command(e, text.substr(1));
}

// The command's shape picks one of four forms: the name and a space, a parenthesised list made
// from one argument, bracketed text blocks, or a math call with commas between its arguments. A
// name the table lacks fails before anything is printed.
Status Converter::convert_normal_command(NodeRef e, std::string_view name) {
  const auto is_name = [](NodeRef c) { return c.is_token() && c.kind() == K::CommandTok; };
  const commands::CommandShape* shape = table_.get_cmd(name);
  if (!shape) return fail("unknown command: \\" + std::string(name));
  std::string printed = shape->alias ? *shape->alias : std::string(name);
  if (!math_mode_ && name == "textbf") printed = "#strong";
  if (!math_mode_ && name == "textit") printed = "#emph";
  out_ += printed;

  const bool substack = printed == "substack";
  const EnvState previous = env_state_;
  if (substack) env_state_ = EnvState::Substack;
  Status status;
  const ArgShape& a = shape->args;
  if (a.kind == ArgShape::Kind::Right && a.pattern.kind == ArgPattern::Kind::None) {
    out_ += ' ';
  } else if (a.kind == ArgShape::Kind::Right && a.pattern.kind == ArgPattern::Kind::Greedy) {
    out_ += '(';
    // Only the first argument node is read, and its curly children become the items: in math mode
    // {a}{b} prints (a ,b ). A curly child in last place gets no comma.
    for (NodeRef arg : e.children()) {
      if (!is_argument(arg)) continue;
      const std::size_t n = arg.child_count();
      for (std::size_t i = 0; i < n && status; ++i) {
        const NodeRef c = arg.child(i);
        status = convert(c);
        if (status && c.is_node() && c.kind() == K::CurlyNode && i + 1 < n) out_ += ',';
      }
      break;
    }
    out_ += ')';
  } else if (!math_mode_ || printed.starts_with('#')) {
    for (NodeRef arg : e.children()) {
      if (!is_argument(arg) || !status) continue;
      out_ += '[';
      const bool was = math_mode_;
      // Arguments are printed as text even if the command stands in math, and the mode is put back
      // after each one. In text mode \textbf{a} comes out as #strong[a]; here.
      math_mode_ = false;
      status = convert(arg);
      math_mode_ = was;
      out_ += ']';
    }
    out_ += ';';
  } else {
    out_ += '(';
    const std::size_t n = e.child_count();
    std::size_t last = n;
    // Children that are not arguments may follow the last argument, so its index is found first; a
    // comma then goes only between arguments.
    for (std::size_t i = 0; i < n; ++i)
      if (is_argument(e.child(i))) last = i;
    for (std::size_t i = 0; i < n && status; ++i) {
      const NodeRef arg = e.child(i);
      // The name is already printed, and convert would fail on its token.
      if (is_name(arg)) continue;
      status = convert(arg);
      if (status && is_argument(arg) && i != last) out_ += ',';
    }
    out_ += ')';
  }
  if (substack) env_state_ = previous;
  return status;
}

Status Converter::convert_command_item() {
  if (env_state_ != EnvState::Itemize && env_state_ != EnvState::Enumerate) {
    return fail("item command outside of itemize or enumerate");
  }
  out_ += '\n';
  // The marker is two columns wide, so it starts two short of indent_: with indent_ at 4, two
  // spaces and "- " put the item's text in line with its continuation lines. Below 2 no spaces are
  // printed, as the unsigned subtraction would wrap.
  out_.append(indent_ >= 2 ? indent_ - 2 : 0, ' ');
  out_ += env_state_ == EnvState::Itemize ? "- " : "+ ";
  return {};
}

Status Converter::convert_command_label(NodeRef e) {
  std::optional<NodeRef> arg;
  for (NodeRef c : e.children()) {
    if (is_argument(c)) {
      arg = c;
      break;
    }
  }
  if (!arg) return fail("\\label command must have one argument");
  const std::string text = arg->text();
  const std::string_view label = unbraced(text);
  // A label the engine could not read as one is dropped: it would end early and leave the
  // rest of its text to be read as markup.
  const bool usable = is_label_text(label);
  // In these states the label is printed where it stands, but only in text mode; in math it is
  // dropped without an error.
  if (env_state_ == EnvState::None || env_state_ == EnvState::Itemize ||
      env_state_ == EnvState::Enumerate) {
    if (!math_mode_ && usable) {
      out_ += '<';
      out_ += label;
      out_ += '>';
    }
    return {};
  }
  // The remaining states keep the label in label_ instead of printing it. The last one wins, and
  // an unusable label also clears one kept earlier.
  if (usable) {
    label_ = std::string(label);
  } else {
    label_.reset();
  }
  return {};
}

Status Converter::convert_command_includegraphics(NodeRef e) {
  std::optional<NodeRef> options;
  std::optional<NodeRef> path;
  for (NodeRef c : e.children()) {
    // The first bracketed argument is taken as the options and the first braced one as the path.
    // An argument without children is passed over, since child(0) is read next.
    if (!is_argument(c) || c.child_count() == 0) continue;
    const K first = c.child(0).kind();
    if (!options && first == K::BracketNode) options = c;
    if (!path && first == K::CurlyNode) path = c;
  }
  if (!path) return fail("\\includegraphics command must have one argument");
  const std::string path_text = path->text();
  out_ += "#image(";
  if (options) {
    const std::string text = options->text();
    std::string_view rest = unbraced(text);
    // Each kept option prints its own trailing comma, which works because the path comes after
    // them. [width=0.5\textwidth,angle=90]{a.png} gives #image(width: 0.5 * 100%, "a.png").
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = trim(rest.substr(0, comma));
      const std::size_t eq = piece.find('=');
      // A piece with no = sign, or with more than one, leaves value empty; image_length turns that
      // down, so the option is skipped and the others still print.
      const bool one_eq =
          eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos;
      const std::string_view key = trim(piece.substr(0, eq));
      const std::string_view value = one_eq ? trim(piece.substr(eq + 1)) : std::string_view();
      if (key == "width" || key == "height") {
        std::string length;
        if (image_length(value, length)) {
          out_ += key;
          out_ += ": ";
          out_ += length;
          out_ += ", ";
        }
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  out_ += quote_literal(unbraced(path_text));
  out_ += ')';
  return {};
}

}  // namespace kelvex::convert
