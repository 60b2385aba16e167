// Raw text between runs of backticks: returned as a finished `Raw` node whose
// children split delimiters, language tag, content lines and trimmed material.

#include <algorithm>
#include <cstdint>

#include "chars.hpp"
#include "morvane/syntax/lexer.hpp"

namespace morvane::syntax {
namespace {

// The gap between `end` and `next` is the newline itself, kept apart so that it can become trimmed
// material instead of content. For "a\nb" split from offset 0 the lines are {0, 1, 2} and {2, 3,
// 3}.
struct Line {
  std::size_t start;  // offsets within the raw element's inner text
  std::size_t end;    // end of the line's content
  std::size_t next;   // after its newline (== end for the last line)
};

// The last line is pushed after the loop, so the result is never empty and text ending in a
// newline yields a final empty line. Stepping by decoded characters keeps `pos` on character
// boundaries.
std::vector<Line> split_lines(std::string_view text, std::size_t from) {
  std::vector<Line> lines;
  std::size_t line_start = from, pos = from;
  while (pos < text.size()) {
    const std::size_t here = pos;
    if (eat_newline(text, &pos)) {
      lines.push_back({line_start, here, pos});
      line_start = pos;
    } else {
      std::size_t len = 0;
      chars::decode(text, pos, &len);
      pos += len;
    }
  }
  lines.push_back({line_start, text.size(), text.size()});
  return lines;
}

// Leading whitespace characters and whether the line holds anything else.
std::pair<std::size_t, bool> leading_whitespace(std::string_view line) {
  // `count` is in characters, not bytes, which is the unit `skip_chars` takes. A line of
  // whitespace alone returns its full count with false.
  std::size_t count = 0, pos = 0;
  while (pos < line.size()) {
    std::size_t len = 0;
    const char32_t c = chars::decode(line, pos, &len);
    if (!chars::is_whitespace(c)) return {count, true};
    ++count;
    pos += len;
  }
  return {count, false};
}

// The byte offset after `n` characters of `line` (fewer if it is shorter).
std::size_t skip_chars(std::string_view line, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < line.size(); ++i) {
    std::size_t len = 0;
    chars::decode(line, pos, &len);
    pos += len;
  }
  return pos;
}

}  // namespace

// Measures the opening run, scans for a closing run of the same length, then cuts what lies
// between into children that cover it without gaps. Success leaves the node in `built_`; an
// unclosed element returns Error without setting it. `start` must be where the run begins, since
// the fence length is measured from there.
SyntaxKind Lexer::raw(std::size_t start) {
  while (eat_if('`')) {
  }
  const std::size_t n = cursor_ - start;
  const std::string_view opening = text_.substr(start, n);
  // Two backticks are an empty element that is already closed, so no search for a closing run may
  // follow.
  if (n == 2) {
    std::vector<SyntaxNode> children;
    children.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, "`"));
    children.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, "`"));
    built_ = SyntaxNode::inner(SyntaxKind::Raw, std::move(children));
    return SyntaxKind::Raw;
  }
  // Any other character resets the count, so shorter runs stay content. The scan stops at the n-th
  // backtick in a row: with n = 3, a run of four closes after three and leaves the fourth unread.
  std::size_t run = 0;
  while (!done() && run < n) {
    if (text_[cursor_] == '`')
      ++run;
    else
      run = 0;
    eat();
  }
  if (run < n) {
    error("unclosed raw text");
    return SyntaxKind::Error;
  }
  // The closing run is already consumed, hence the n taken off the cursor. For a single letter
  // fenced by three backticks at start 0, the cursor is 7, so `inner` begins at 3 and has length 7
  // - 3 - 3 = 1.
  const std::string_view inner = text_.substr(start + n, cursor_ - n - (start + n));
  std::vector<SyntaxNode> children;
  children.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, SharedString(opening)));
  auto emit = [&](SyntaxKind kind, std::size_t from, std::size_t to) {
    children.push_back(SyntaxNode::leaf(kind, SharedString(inner.substr(from, to - from))));
  };

  // A single backtick has neither language tag nor dedent: line contents stay whole and only the
  // newlines become trimmed children.
  if (n == 1) {
    const auto lines = split_lines(inner, 0);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      emit(SyntaxKind::Text, lines[i].start, lines[i].end);
      emit(SyntaxKind::RawTrimmed, lines[i].end, lines[i].next);
    }
    emit(SyntaxKind::Text, lines.back().start, lines.back().end);
    children.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, SharedString(from(cursor_ - n))));
    built_ = SyntaxNode::inner(SyntaxKind::Raw, std::move(children));
    return SyntaxKind::Raw;
  }

  // Tag candidate: no whitespace, no backtick.
  std::size_t tag_end = 0;
  while (tag_end < inner.size()) {
    std::size_t len = 0;
    const char32_t c = chars::decode(inner, tag_end, &len);
    if (c == '`' || chars::is_whitespace(c)) break;
    tag_end += len;
  }
  std::size_t lang_end = 0;
  if (tag_end > 0) {
    std::size_t len = 0;
    if (is_id_start(chars::decode(inner, 0, &len))) {
      lang_end = len;
      while (lang_end < tag_end) {
        const char32_t c = chars::decode(inner, lang_end, &len);
        if (!is_id_continue(c)) break;
        lang_end += len;
      }
      emit(SyntaxKind::RawLang, 0, lang_end);
    }
  }
  // The tag is incomplete when it runs on past its leading identifier. For the candidate `c++`,
  // tag_end is 3; where `+` ends the identifier, lang_end is 1 and the rest becomes text.
  const bool incomplete = tag_end > 0 && tag_end != lang_end;
  const std::size_t p = lang_end;

  auto lines = split_lines(inner, p);
  // Blank lines do not lower the dedent, except a blank last one, so the indentation of the
  // closing run counts. With two or more lines the last one makes the value finite; with one line
  // SIZE_MAX remains but is not read.
  std::size_t dedent = SIZE_MAX;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto [count, content] =
        leading_whitespace(inner.substr(lines[i].start, lines[i].end - lines[i].start));
    if (content || i + 1 == lines.size()) dedent = std::min(dedent, count);
  }
  {
    Line& last = lines.back();
    const std::string_view text = inner.substr(last.start, last.end - last.start);
    const auto [count, content] = leading_whitespace(text);
    (void)count;
    // This waits until the dedent loop has read the last line's indentation. If the only line is
    // blank, `lines` becomes empty and the final trimmed child takes it all.
    if (!content) {
      lines.pop_back();  // its material joins the final trimmed child
    } else if (text.back() == ' ') {
      // A space before the closing run lets the content end in a backtick.
      std::size_t k = text.size();
      while (k > 0) {
        const std::size_t prev = chars::prev_boundary(text, k);
        std::size_t len = 0;
        if (!chars::is_whitespace(chars::decode(text, prev, &len))) break;
        k = prev;
      }
      if (k > 0 && text[k - 1] == '`') --last.end;
    }
  }

  // `checkpoint` is the end of what has been emitted, so each trimmed child also picks up the
  // newline, and a blank first line, before it. For inner "\n  a\n    b\n  " the dedent is 2 and
  // the children are trimmed 0-3, text "a", trimmed 4-7, text "  b", trimmed 10-13.
  std::size_t checkpoint = p;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const std::string_view text = inner.substr(l.start, l.end - l.start);
    if (i == 0) {
      if (!leading_whitespace(text).second) continue;
      std::size_t at_text = l.start;
      // Only one space is dropped, so two spaces before the text leave one in it.
      if (text.front() == ' ') {
        emit(SyntaxKind::RawTrimmed, l.start, l.start + 1);
        ++at_text;
      }
      emit(SyntaxKind::Text, at_text, l.end);
      checkpoint = l.end;
      continue;
    }
    // A blank line shorter than the dedent is skipped to its end and gives an empty Text child,
    // which preserves the line.
    const std::size_t content = l.start + skip_chars(text, dedent);
    emit(SyntaxKind::RawTrimmed, checkpoint, content);
    emit(SyntaxKind::Text, content, l.end);
    checkpoint = l.end;
  }
  if (checkpoint < inner.size()) emit(SyntaxKind::RawTrimmed, checkpoint, inner.size());
  children.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, SharedString(from(cursor_ - n))));
  SyntaxNode node = SyntaxNode::inner(SyntaxKind::Raw, std::move(children));

  const std::string_view tag = inner.substr(0, lang_end);
  // Hint ranges count from the start of the node, so the n bytes of the opening run are added to
  // offsets within `inner`.
  const std::uint64_t tag_from = n, tag_to = n + tag_end, lang_to = n + lang_end;
  if (lang_end > 0 && !incomplete && inner.size() == lang_end) {
    node.warn("empty raw text");
    node.hint(SharedString("Morvane is treating `" + std::string(tag) + "` as the language tag"));
    node.hint_at(tag_from, lang_to,
                 "to treat this as text, add a space after the initial backticks");
  } else if (incomplete && lang_end == 0) {
    node.warn_at(tag_from, tag_to, "no whitespace before raw text");
    node.hint(
        "in the next version of Morvane, this text will be treated as the language tag for this element");
    node.hint("to avoid this, add a space after the initial backticks");
  } else if (incomplete) {
    node.warn_at(tag_from, tag_to, "no whitespace between language tag and raw text");
    node.hint(SharedString("currently, Morvane is treating `" + std::string(tag) +
                           "` as the language tag"));
    node.hint(
        "in the next version of Morvane, this will change and we will treat all text until the first whitespace as "
        "the language tag");
    node.hint_at(tag_from, lang_to,
                 SharedString("if the current behavior is correct, please add a space after `" +
                              std::string(tag) + "`"));
    node.hint_at(tag_from, lang_to,
                 "otherwise, add a space or newline after the initial backticks");
  }
  built_ = std::move(node);
  return SyntaxKind::Raw;
}

}  // namespace morvane::syntax
