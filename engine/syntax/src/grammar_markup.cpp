// Markup: line-oriented text whose list-like markers count only at the start of a
// line; the extent of items follows from the newline modes.

#include "parser.hpp"

namespace morvane::syntax::parser {
namespace {

// Reads markup as a sequence of items until a stop token. markup_exprs runs the loop and
// markup_expr picks the rule for one item; headings, lists, terms and emphasis call markup_exprs
// again for their bodies under their own newline mode and stop set. Two values travel through the
// loop: whether a line has just begun, which decides if a marker counts or is plain text, and the
// number of open plain brackets. content_block, equation and embedded_code_expr switch the lexer
// mode for their contents.
void markup_expr(Parser& p, bool at_start, std::size_t& nesting);

void strong_or_emph(Parser& p, SyntaxKind delim, SyntaxKind kind) {
  const KindSet stop{K::End, K::RightBracket, delim};
  bool closed = false;
  const std::size_t m = p.marker();
  p.with_nl_mode({NewlineMode::StopParBreak, 0}, [&] {
    p.assert_at(delim);
    markup_exprs(p, p.had_newline(), stop);
    // Spaces before the closing delimiter are put into the list first, so the wrap takes them into
    // the Markup body. The body starts at m + 1 because the node at m is the opening delimiter.
    p.flush_trivia();
    p.wrap(m + 1, K::Markup);
    closed = p.eat_if(delim);
    if (!closed) p.nodes[m].convert_to_error("unclosed delimiter");
    p.wrap(m, kind);
  });
  SyntaxNode& node = p.nodes[m];
  // A length of 2 means two one-character delimiters with nothing between them, not even a space.
  if (closed && node.len() == 2) {
    // Every empty pair of this thread is the same node but for its spans, so all share
    // the first one's record: a run of `**` costs its entries, not a record each.
    thread_local SyntaxNode first[2];
    SyntaxNode& same = first[kind == K::Strong ? 0 : 1];
    const auto kids = node.children();
    // Only the bare shape of delimiter, empty body and delimiter may be shared; a pair holding a
    // further node keeps its own record.
    const bool plain = kids.size() == 3 && kids[1].children().empty();
    // The kind check also tells whether the slot has been filled yet.
    if (plain && same.kind() == kind) {
      node = same;
      return;
    }
    if (kind == K::Strong) {
      node.warn("no text within stars");
      node.hint("using multiple consecutive stars (e.g. **) has no additional effect");
    } else {
      node.warn("no text within underscores");
      node.hint("using multiple consecutive underscores (e.g. __) has no additional effect");
    }
    if (!plain) return;
    node.share_spans();
    // Kept as the common node only after the warning and hint were added, so later copies carry
    // them too, and only if sharing the spans took effect.
    if (node.shares_spans()) same = node;
  }
}

void heading(Parser& p) {
  p.with_nl_mode({NewlineMode::Stop, 0}, [&] {
    const std::size_t m = p.marker();
    p.assert_at(K::HeadingMarker);
    const std::size_t body = p.marker();
    // A label ends the heading's body and stays outside the node, for the caller to read as the
    // next item.
    markup_exprs(p, p.had_newline(), {K::End, K::Label, K::RightBracket});
    p.wrap(body, K::Markup);
    p.wrap(m, K::Heading);
  });
}

void list_item(Parser& p, SyntaxKind kind) {
  // The column must be taken while the marker is still the current token. It is the measure by
  // which later lines are counted into this item.
  const std::size_t column = p.current_column();
  p.with_nl_mode({NewlineMode::RequireColumn, column}, [&] {
    const std::size_t m = p.marker();
    p.eat();
    const std::size_t body = p.marker();
    // The text after the marker counts as a line start, so `- - a` is a list within a list item.
    markup_exprs(p, true, {K::End, K::RightBracket});
    p.wrap(body, K::Markup);
    p.wrap(m, kind);
  });
}

void term_item(Parser& p) {
  const std::size_t column = p.current_column();
  const NlMode saved = p.nl_mode();
  p.with_nl_mode({NewlineMode::Stop, 0}, [&] {
    const std::size_t m = p.marker();
    p.assert_at(K::TermMarker);
    const std::size_t term = p.marker();
    // The first colon at this level ends the term, which like a heading has to fit on its line.
    markup_exprs(p, p.had_newline(), {K::End, K::Colon, K::RightBracket});
    p.wrap(term, K::Markup);
    // Set before the colon is eaten, because eating it reads the next token, and that one already
    // belongs to the description, which may continue on deeper lines.
    p.set_nl_mode({NewlineMode::RequireColumn, column});
    p.expect(K::Colon);
    const std::size_t desc = p.marker();
    markup_exprs(p, true, {K::End, K::RightBracket});
    p.wrap(desc, K::Markup);
    p.wrap(m, K::TermItem);
  });
  // The mode was changed partway through the lambda, so the caller's mode is put back explicitly.
  p.set_nl_mode(saved);
}

// Reads one item. at_start lets markers open a heading, list or term; elsewhere the same token
// turns into text, as the `-` in `a - b`. nesting belongs to the calling loop and is changed here
// when plain brackets open and close.
void markup_expr(Parser& p, bool at_start, std::size_t& nesting) {
  DepthStep step(p);
  if (!step.ok()) {
    p.depth_check_error(false, {});
    return;
  }
  switch (p.current()) {
    case K::Text:
    case K::Linebreak:
    case K::Escape:
    case K::Shorthand:
    case K::SmartQuote:
    case K::Raw:
    case K::Link:
    case K::Label:
      p.eat();
      return;
    case K::RefMarker: {
      const std::size_t m = p.marker();
      p.eat();
      // Only a bracket touching the reference is its supplement; after a space it is ordinary
      // text.
      if (p.directly_at(K::LeftBracket)) content_block(p);
      p.wrap(m, K::Ref);
      return;
    }
    case K::HeadingMarker:
      if (at_start) return heading(p);
      return p.convert_and_eat(K::Text);
    case K::ListMarker:
      if (at_start) return list_item(p, K::ListItem);
      return p.convert_and_eat(K::Text);
    case K::EnumMarker:
      if (at_start) return list_item(p, K::EnumItem);
      return p.convert_and_eat(K::Text);
    case K::TermMarker:
      if (at_start) return term_item(p);
      return p.convert_and_eat(K::Text);
    case K::Colon:
      return p.convert_and_eat(K::Text);
    case K::LeftBracket:
      ++nesting;
      return p.convert_and_eat(K::Text);
    case K::RightBracket:
      // A bracket that closes an earlier plain one is text. The error below needs a caller whose
      // stop set lacks the closing bracket, since otherwise the loop ends before getting here.
      if (nesting > 0) {
        --nesting;
        return p.convert_and_eat(K::Text);
      }
      p.unexpected();
      p.hint("try using a backslash escape: \\]");
      return;
    case K::Star:
      return strong_or_emph(p, K::Star, K::Strong);
    case K::Underscore:
      return strong_or_emph(p, K::Underscore, K::Emph);
    case K::Dollar:
      return equation(p);
    case K::Hash:
      return embedded_code_expr(p);
    default:
      p.unexpected();
      return;
  }
}

}  // namespace

void markup_exprs(Parser& p, bool at_start, const KindSet& stop) {
  if (p.depth >= kMaxDepth) {
    p.depth_check_error(true, stop);
    return;
  }
  std::size_t nesting = 0;
  // A closing bracket ends the loop only when no plain bracket is open. In `[a [b] c]` the inner
  // `[` raises nesting to 1, the first `]` lowers it to 0 as text, and the second one ends the
  // block. The count is local, so brackets are balanced separately within each body.
  while (!(p.at_set(stop) && !(p.at(K::RightBracket) && nesting > 0))) {
    markup_expr(p, at_start, nesting);
    at_start = p.had_newline();
  }
}

void content_block(Parser& p) {
  const std::size_t m = p.marker();
  // The block starts with its own newline rule, so content inside a heading or list item may span
  // lines that would end the item itself.
  p.enter_modes(SyntaxMode::Markup, {NewlineMode::Continue, 0}, [&] {
    p.assert_at(K::LeftBracket);
    markup_exprs(p, true, {K::End, K::RightBracket});
    p.flush_trivia();
    p.wrap(m + 1, K::Markup);
    if (!p.eat_if(K::RightBracket)) p.nodes[m].convert_to_error("unclosed delimiter");
  });
  p.wrap(m, K::ContentBlock);
}

void equation(Parser& p) {
  const std::size_t m = p.marker();
  p.enter_modes(SyntaxMode::Math, {NewlineMode::Continue, 0}, [&] {
    p.assert_at(K::Dollar);
    const std::size_t body = p.marker();
    math_exprs(p, {K::End, K::Dollar});
    p.wrap(body, K::Math);
    if (!p.eat_if(K::Dollar)) p.nodes[m].convert_to_error("unclosed delimiter");
  });
  p.wrap(m, K::Equation);
}

void embedded_code_expr(Parser& p) {
  p.enter_modes(SyntaxMode::Code, {NewlineMode::Stop, 0}, [&] {
    p.assert_at(K::Hash);
    // The expression has to touch the hash. An error token already there is taken as it is,
    // instead of adding a message about a missing expression.
    if (p.had_trivia() || p.at(K::End)) {
      if (p.at(K::Error)) {
        p.trim_errors();
        p.eat();
      } else {
        p.expected("expression");
      }
      return;
    }
    static constexpr KindSet kStatements{K::Let, K::Set, K::Show, K::Return, K::Import, K::Include};
    // Must be recorded before parsing, while the first token is still current.
    const bool statement = p.at_set(kStatements);
    // Atomic reading leaves ` + 1` in `#x + 1` as text.
    code_expr_prec(p, true, 0);
    if (statement) {
      if (p.at(K::End) || p.at(K::RightBracket)) return;
      if (p.at(K::Semicolon)) {
        p.eat();
      } else if (p.at(K::Error)) {
        p.trim_errors();
        p.eat();
      } else {
        p.expected("semicolon or line break");
      }
    } else if (p.directly_at(K::Semicolon)) {
      p.eat();
    }
  });
}

}  // namespace morvane::syntax::parser
