/*
 * Walks the syntax tree depth first and appends markup to out_ as it goes. convert is the hub: it
 * prints tokens itself and hands nodes to the convert_ methods, which call it again for their
 * children. What a token prints depends on shared state, chiefly math_mode_, env_state_ and
 * skip_space_, which an enclosing node sets before its children and puts back afterwards. A failed
 * Status is passed straight up, at times without restoring that state, so a Converter should not
 * be used again after a failure.
 */
#include "converter.hpp"

#include <cstdio>

#include "kelvex/convert/convert.hpp"
#include "kelvex/parser/views.hpp"
#include "text_util.hpp"

namespace kelvex::convert {

using parser::NodeRef;
using K = parser::SyntaxKind;

std::string quote_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

}  // namespace

EnvState Converter::enter(EnvState s) {
  const EnvState previous = env_state_;
  env_state_ = s;
  return previous;
}

void Converter::leave(EnvState previous) {
  // The test has to read env_state_ before it is overwritten, as it asks which state is being
  // left. indent_ is unsigned, so the guard on 2 keeps it from wrapping.
  if ((env_state_ == EnvState::Itemize || env_state_ == EnvState::Enumerate) && indent_ >= 2) {
    indent_ -= 2;
  }
  env_state_ = previous;
}

Status Converter::convert_children(NodeRef e) {
  for (NodeRef c : e.children())
    if (auto s = convert(c); !s) return s;
  return {};
}

Status Converter::convert(NodeRef e) {
  // Each nested call counts one level, which bounds the recursion on the call stack. The guard
  // object takes the level off again on every return path, failures included.
  if (depth_ >= kMaxNesting) return fail("formula nests too deeply");
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } guard(depth_);

  const K kind = e.kind();
  // The nodes that only hold a leading space (the root, a text run) do not end the
  // skipping, or it would end before the space is reached.
  if (kind != K::SpaceTok && kind != K::RootNode && kind != K::TextNode) skip_space_ = false;
  switch (kind) {
    case K::ErrorTok:
      return fail("error unexpected: " + quote_literal(e.text()));
    case K::LineBreakTok:
      out_ += e.token_text();
      out_.append(indent_, ' ');
      // The indentation just printed replaces the source's own, so a space token that comes next
      // is dropped.
      skip_space_ = true;
      return {};
    case K::SpaceTok:
      if (skip_space_) {
        skip_space_ = false;
      } else {
        out_ += e.token_text();
      }
      return {};
    case K::CommentTok:
    case K::LeftCurlyTok:
    case K::RightCurlyTok:
    case K::DollarTok:
    case K::MathOpenTok:
    case K::MathCloseTok:
    case K::BlockCommentNode:
      return {};
    case K::LeftBracketTok:
      out_ += "\\[";
      return {};
    case K::RightBracketTok:
      out_ += "\\]";
      return {};
    case K::LeftParenTok:
      out_ += "\\(";
      return {};
    case K::RightParenTok:
      out_ += "\\)";
      return {};
    case K::CommaTok:
      out_ += "\\,";
      return {};
    case K::SlashTok:
      out_ += "\\/";
      return {};
    case K::HashTok:
      out_ += "\\#";
      return {};
    case K::AsteriskTok:
      out_ += "\\*";
      return {};
    case K::AtTok:
      out_ += "\\@";
      return {};
    case K::UnderscoreTok:
      out_ += "\\_";
      return {};
    case K::CaretTok:
      out_ += "\\^";
      return {};
    case K::SemicolonTok:
      out_ += "\\;";
      return {};
    case K::DoubleQuoteTok:
      out_ += "\\\"";
      return {};
    case K::ApostropheTok:
      out_ += "'";
      return {};
    case K::TildeTok:
      out_ += math_mode_ ? "space.nobreak " : "\\~";
      return {};
    case K::WordTok: {
      const std::string_view w = e.token_text();
      if (!math_mode_) {
        out_ += w;
        return {};
      }
      // In LaTeX math a word is a run of separate symbols, so xy prints as "x y " and is not read
      // as one name. The step is a whole character, not a byte, to keep UTF-8 sequences together.
      for (std::size_t i = 0; i < w.size();) {
        const std::size_t n = char_len(w.substr(i));
        out_ += w.substr(i, n);
        out_ += ' ';
        i += n;
      }
      return {};
    }
    // In a matrix the comma separates cells, and the zws before it gives an empty cell some
    // content: a&b prints "a zws ,b ".
    case K::AmpersandTok:
      // LaTeX sets a quad between a case's value and its condition; the engine's cases
      // put nothing at an alignment point, and "0 & x < 0" would read as 0x < 0.
      out_ += env_state_ == EnvState::Matrix  ? "zws ,"
              : env_state_ == EnvState::Cases ? "& quad "
                                              : "&";
      return {};
    case K::NewLineTok:
      switch (env_state_) {
        case EnvState::Matrix:
          out_ += "zws ;";
          break;
        case EnvState::Cases:
          out_ += ",";
          break;
        // A line break inside plain braces in math prints nothing, even if the braces stand in a
        // matrix or cases, where it would otherwise start a new row.
        case EnvState::CurlyInMath:
          break;
        default:
          out_ += "\\ ";
      }
      return {};
    case K::SymbolTok: {
      const std::string_view text = e.token_text();
      const std::string_view name = text.empty() ? text : text.substr(1);
      const commands::CommandShape* shape = table_.get_cmd(name);
      if (!shape) return fail("unknown command: \\" + std::string(name));
      out_ += shape->alias ? *shape->alias : std::string(name);
      return {};
    }
    case K::CommandTok:
      return fail("command name outside of command");
    case K::BeginNode:
    case K::EndNode:
      return fail("clauses outside of environment");
    case K::ArgumentNode:
    case K::TextNode:
    case K::BracketNode:
    case K::ParenNode:
    case K::LeftRightNode:
    case K::RootNode:
      return convert_children(e);
    case K::CurlyNode:
      return convert_curly(e);
    case K::LeftRightClauseNode:
      return convert_clause(e);
    case K::CmdNode:
      return convert_command(e);
    case K::EnvNode:
      return convert_env(e);
    case K::MorvaneCodeNode:
      out_ += e.text();
      return {};
    case K::AttachNode:
      return convert_attach(e);
    case K::FormulaNode:
      return convert_formula(e);
  }
  return {};
}

Status Converter::convert_curly(NodeRef e) {
  const bool changed = math_mode_ && env_state_ != EnvState::Substack;
  const EnvState previous = env_state_;
  if (changed) env_state_ = EnvState::CurlyInMath;
  bool content = false;
  for (NodeRef c : e.children()) {
    const K k = c.kind();
    if (!(c.is_token() && (k == K::LineBreakTok || k == K::SpaceTok || k == K::LeftCurlyTok ||
                           k == K::RightCurlyTok))) {
      content = true;
    }
    if (auto s = convert(c); !s) return s;
  }
  // An empty group still has to leave something behind as an argument or a base, so {} in math
  // prints "zws ".
  if (math_mode_ && !content) out_ += "zws ";
  if (changed) env_state_ = previous;
  return {};
}

// The parenthesis opened for \left is closed by the separate clause for \right, so \left(x\right)
// gives lr(\( x \) ). A "." stands for no delimiter and prints only the space.
Status Converter::convert_clause(NodeRef e) {
  if (e.child_count() == 0) return {};
  const std::string_view text = e.child(0).token_text();
  const std::string_view name = text.empty() ? text : text.substr(1);
  if (name == "left") out_ += "lr(";
  bool first = true;
  for (NodeRef c : e.children()) {
    if (first) {
      first = false;
      continue;
    }
    if (!(c.is_token() && c.kind() == K::WordTok && c.token_text() == ".")) {
      if (auto s = convert(c); !s) return s;
    }
    out_ += ' ';
  }
  if (name == "right") out_ += ")";
  return {};
}

// In math the script is wrapped in parentheses: x_2 gives "x _(2 )", and a script with nothing
// before it gets a zws base, as in "zws_(2 )". In text mode the mark goes through convert and is
// escaped.
Status Converter::convert_attach(NodeRef e) {
  if (!math_mode_) return convert_children(e);
  bool base = false;
  bool script = false;
  for (NodeRef c : e.children()) {
    if (!script && c.is_token() && (c.kind() == K::UnderscoreTok || c.kind() == K::CaretTok)) {
      // The script mark bypasses convert, which would have cleared this flag.
      skip_space_ = false;
      if (!base) out_ += "zws";
      out_ += c.token_text();
      out_ += '(';
      script = true;
      continue;
    }
    if (auto s = convert(c); !s) return s;
    if (!script && (c.is_node() || c.kind() != K::SpaceTok)) base = true;
  }
  if (script) out_ += ')';
  return {};
}

Status Converter::convert_formula(NodeRef e) {
  const auto formula = parser::FormulaItem::cast(e);
  if (!formula || !formula->is_valid()) return fail("formula is not valid");
  const bool was = math_mode_;
  const bool inline_ = formula->is_inline();
  // Dollars are printed only on entry from text; a formula already inside math adds just its
  // children. For an inline formula block: false is spelled out, so $x$ gives
  // #math.equation(block: false, $x $); whatever spaces lie inside the dollars.
  if (!was) out_ += inline_ ? "#math.equation(block: false, $" : "$ ";
  math_mode_ = true;
  auto s = convert_children(e);
  math_mode_ = was;
  if (!s) return s;
  if (!was) out_ += inline_ ? "$);" : " $";
  return {};
}

}  // namespace kelvex::convert
