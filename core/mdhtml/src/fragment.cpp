// Fragments: the Markdown lines between two markers of a raw HTML block, parsed as a
// document of their own into the same arena.

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <set>

#include "quarnel/mdhtml/mdhtml.hpp"
#include "text.hpp"

namespace quarnel::mdhtml {

using markdown::Node;
using markdown::NodeKind;

// The result is the key of LinkDefinitions and the form of footnote labels, so both sides of a
// lookup must pass through here. Pure ASCII labels take a short path without ICU.
std::string normalized(std::string_view label) {
  bool ascii = true;
  for (char c : label)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  std::string out;
  out.reserve(label.size());
  if (ascii) {
    bool gap = false;
    for (char c : label) {
      if (ascii_space(c) || c == '\v') {
        // A gap is only remembered here and written before the next character, so leading and
        // trailing white space vanish: "  Foo \t Bar " becomes "foo bar".
        gap = !out.empty();
        continue;
      }
      if (gap) out += ' ';
      gap = false;
      out += ascii_lower(c);
    }
    return out;
  }
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(label.data(), static_cast<std::int32_t>(label.size())));
  icu::UnicodeString joined;
  bool gap = false;
  for (std::int32_t i = 0; i < s.length();) {
    UChar32 c = s.char32At(i);
    // Characters beyond the basic plane take two UTF-16 units, so the index moves by the length of
    // the character.
    i += U16_LENGTH(c);
    if (util::text::is_white_space(static_cast<char32_t>(c))) {
      gap = !joined.isEmpty();
      continue;
    }
    if (gap) joined.append(static_cast<UChar>(' '));
    gap = false;
    joined.append(c);
  }
  // The root locale keeps the result independent of the machine: under a Turkish locale "I" would
  // become a dotless i and labels would no longer match.
  joined.toLower(icu::Locale::getRoot());
  joined.toUTF8String(out);
  return out;
}

namespace {

std::size_t line_count(std::string_view text) {
  // A last line without a line feed counts too: "a\nb" and "a\nb\n" both give 2, an empty text
  // gives 0.
  std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++n;
  return n;
}

// The label of "[^label]:" at the start of a line (after at most three spaces).
std::optional<std::string_view> footnote_label(std::string_view line) {
  std::size_t p = 0;
  while (p < line.size() && p < 4 && line[p] == ' ') ++p;
  // Four spaces bring p to 4 and are refused. Tabs do not count as indentation here.
  if (p > 3 || !line.substr(p).starts_with("[^")) return std::nullopt;
  p += 2;
  std::size_t q = p;
  while (q < line.size() && line[q] != '[' && line[q] != ']') ++q;
  // The label must be non-empty, free of brackets and directly followed by "]:". For "[^a]: x" p
  // is 2 and q is 3, giving "a"; "[^]:" gives none.
  if (q == p || q + 1 >= line.size() || line[q] != ']' || line[q + 1] != ':') return std::nullopt;
  return line.substr(p, q - p);
}

template <class F>
void each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    f(split_ending(text.substr(0, n)).first);
    text.remove_prefix(n);
  }
}

// The normalized contents of the bracket pairs of a text, as a reference link may name a
// definition. A content holding a bracket can name none (labels hold no brackets), so only
// innermost pairs are kept: the work stays linear in the text.
std::set<std::string> bracket_labels(std::string_view text) {
  std::set<std::string> out;
  std::vector<std::size_t> open;
  std::vector<bool> nested;  // per open bracket: holds another bracket
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      // Opening a bracket marks the one around it as nested, so "[a [b] c]" yields only "b", while
      // "[a][b]" yields both. A "]" with nothing open is skipped, and a "[" that is never closed
      // adds nothing.
      if (!nested.empty()) nested.back() = true;
      open.push_back(i);
      nested.push_back(false);
    } else if (text[i] == ']' && !open.empty()) {
      std::size_t at = open.back();
      bool inner = nested.back();
      open.pop_back();
      nested.pop_back();
      if (!nested.empty()) nested.back() = true;
      std::size_t len = i - at - 1;
      if (!inner && len <= 999) out.insert(normalized(text.substr(at + 1, len)));
    }
  }
  return out;
}

// A snapshot, so callers can detach or move the nodes while they loop.
std::vector<Node*> children(Node* n) {
  std::vector<Node*> out;
  for (Node* c = n->first; c; c = c->next) out.push_back(c);
  return out;
}

std::string_view footnote_text(markdown::Arena& arena, std::string_view label,
                               std::string_view tail) {
  std::string s = "[^";
  s += label;
  s += ']';
  s += tail;
  return arena.intern(s);
}

// Turns footnote nodes back into the source form. References become text nodes in place; each
// definition directly under the document gives up its children to the document, with "[^label]: "
// put in front of the first one.
void dissolve_footnotes(markdown::Arena& arena, Node* doc) {
  std::vector<Node*> refs;
  for (Node* n = doc; n; n = markdown::next_preorder(doc, n))
    if (n->kind == NodeKind::FootnoteReference) refs.push_back(n);
  for (Node* r : refs) {
    std::string_view label = r->footnote_ref.label;
    r->kind = NodeKind::Text;
    r->literal = footnote_text(arena, label, "");
  }
  for (Node* d : children(doc)) {
    if (d->kind != NodeKind::FootnoteDefinition) continue;
    Node* text = arena.make(NodeKind::Text, d->pos);
    text->literal = footnote_text(arena, d->footnote_def.label, ": ");
    Node* para = d->first;
    // A definition that is empty or starts with, say, a list has no paragraph to hold the label,
    // so one is made for it.
    if (!para || para->kind != NodeKind::Paragraph) {
      Node* fresh = arena.make(NodeKind::Paragraph, d->pos);
      markdown::prepend_child(d, fresh);
      para = fresh;
    }
    markdown::prepend_child(para, text);
    while (Node* c = d->first) markdown::insert_before(d, c);
    // The loop above moved the children out in order, each to just before the definition, which is
    // now empty and can go.
    markdown::detach(d);
  }
}

}  // namespace

std::optional<std::string> footnote_definition_label(std::string_view line) {
  auto label = footnote_label(line);
  if (!label) return std::nullopt;
  return normalized(*label);
}

Node* parse_fragment(markdown::Arena& arena, std::string_view fragment,
                     const markdown::Options& options, const LinkDefinitions& definitions) {
  const std::size_t n = line_count(fragment);
  // Views into `fragment`, with the label as written; duplicates are kept.
  std::vector<std::string_view> own_notes;
  each_line(fragment, [&](std::string_view line) {
    if (auto label = footnote_label(line)) own_notes.push_back(*label);
  });

  std::string text(fragment);
  if (!text.ends_with('\n')) text += '\n';
  // Everything added goes after the fragment's n lines, so its own positions do not shift. The
  // blank line keeps the additions from continuing a last paragraph.
  text += '\n';
  if (!definitions.empty() && fragment.find('[') != std::string_view::npos) {
    // The labels come from a set, so each definition is added once. If the fragment defines the
    // same label itself, its own definition stands first and wins, as CommonMark takes the first.
    for (const std::string& label : bracket_labels(fragment))
      if (auto it = definitions.find(label); it != definitions.end()) text += it->second;
  }
  // A reference to each of the fragment's own footnotes, so the parser keeps them.
  for (std::string_view label : own_notes) {
    text += "\n[^";
    text += label;
    text += "]\n";
  }

  Node* doc = markdown::parse(arena, text, options);
  for (Node* b = doc->first; b; b = b->next)
    if (b->pos.start_line <= n && b->pos.end_line > n) {
      doc = markdown::parse(arena, fragment, options);  // the additions ran into the fragment
      break;
    }
  // Drops the blocks that came from the additions, such as the paragraphs holding the extra
  // footnote references.
  for (Node* b : children(doc))
    if (b->pos.start_line > n) markdown::detach(b);
  dissolve_footnotes(arena, doc);

  std::vector<Node*> blocks = children(doc);
  // Blocks from a dissolved definition may stand away from where they were written; sorting by
  // first line puts them back. The sort is stable, so blocks starting on the same line keep their
  // order.
  std::stable_sort(blocks.begin(), blocks.end(), [](const Node* a, const Node* b) {
    return a->pos.start_line < b->pos.start_line;
  });
  for (Node* b : blocks) {
    markdown::detach(b);
    markdown::append_child(doc, b);
  }
  return doc;
}

}  // namespace quarnel::mdhtml
