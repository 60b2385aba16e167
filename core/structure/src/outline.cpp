/*
 * Turns headings into unique anchors, nests them into a tree and cuts one heading's section out of
 * a document's lines. headings() gives each node an explicit id or a slug, and Anchors numbers
 * repeats as they come, so ids depend on document order. Both slug functions run an ASCII pass and
 * hand the whole text to a Unicode twin at the first byte from 0x80 up, so the two paths must
 * agree on ASCII. outline_tree() and section::cut() rely on entries in document order and on a
 * smaller level being the outer heading.
 */
#include "quarnel/structure/outline.hpp"

#include <array>
#include <cstring>

#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/structure/attrs.hpp"
#include "quarnel/util/siphash.hpp"
#include "quarnel/util/utf8.hpp"
#include "unicode.hpp"

namespace quarnel::structure::outline {
namespace {

using structure::unicode::Class;
using structure::unicode::classify;

// The ASCII letters, digits and low line: the ASCII part of the word class.
constexpr bool ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string unicode_slug(std::string_view text) {
  // Lower-cased before the filter, so that marks the mapping adds are classified too: U+0130
  // becomes i and U+0307, and both are kept.
  std::string lowered = structure::unicode::lower(text);
  std::string out;
  out.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size();) {
    std::size_t start = i;
    char32_t c = util::utf8::next(lowered, i);
    // Each U+0020 gives its own hyphen, so "a  b" becomes "a--b"; other white space is dropped.
    if (c == U' ') {
      out += '-';
    } else if (c == U'-' || classify(c) == Class::Word) {
      out.append(lowered, start, i - start);
    }
  }
  return out.empty() ? "section" : out;
}

// What an ASCII character of a heading becomes in its slug; 0: nothing.
constexpr auto kSlugBytes = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c)
    if (c == '-' || ascii_word(static_cast<char>(c))) t[c] = static_cast<char>(c);
  // Overwrites the capitals the first loop stored as themselves, so this loop must come second.
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c - 'A' + 'a');
  t[' '] = '-';
  return t;
}();

std::string unicode_site_slug(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t c = util::utf8::next(text, i);
    Class k = classify(c);
    // Other characters go before runs are joined: "a & b" is "a  b" here and ends as "a-b".
    if (k != Class::Other || c == U'-') kept.append(text, start, i - start);
  }
  // Trim Unicode white space at both ends.
  std::size_t b = 0, e = kept.size();
  while (b < e) {
    std::size_t i = b;
    if (classify(util::utf8::next(kept, i)) != Class::Space) break;
    b = i;
  }
  std::string trimmed;
  {
    // UTF-8 is read forwards, so the end is found by remembering where the last character that is
    // no white space stopped. Starting at b makes a text of white space alone come out empty.
    std::size_t last_word_end = b;
    for (std::size_t i = b; i < e;) {
      char32_t c = util::utf8::next(kept, i);
      if (classify(c) != Class::Space) last_word_end = i;
    }
    trimmed = kept.substr(b, last_word_end - b);
  }
  std::string lowered = structure::unicode::lower(trimmed);
  std::string out;
  out.reserve(lowered.size());
  bool in_run = false;
  for (std::size_t i = 0; i < lowered.size();) {
    std::size_t start = i;
    char32_t c = util::utf8::next(lowered, i);
    if (c == U'-' || classify(c) == Class::Space) {
      if (!in_run) out += '-';
      in_run = true;
    } else {
      out.append(lowered, start, i - start);
      in_run = false;
    }
  }
  return out.empty() ? "section" : out;
}

}  // namespace

std::string slugify(std::string_view text) {
  // Most headings are ASCII: lower-cased and filtered in one pass, as the Unicode path
  // does for them, a table read a character.
  std::string out(text.size(), '\0');
  // w cannot pass the end: each character writes one byte and advances w by at most one.
  char* w = out.data();
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return unicode_slug(text);
    const char kept = kSlugBytes[b];
    *w = kept;
    // A dropped character leaves w in place, so the next one overwrites its zero: "A+ b" gives
    // "a-b".
    w += kept != 0;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out.empty() ? "section" : out;
}

std::string site_slug(std::string_view text) {
  // An ASCII heading in one pass: its Other characters dropped, white space trimmed at both
  // ends, letters lowered and each run of white space and hyphens made one hyphen, as the
  // Unicode path does. A run at either end counts only for the hyphens it holds.
  std::string out;
  out.reserve(text.size());
  // run is set while white space or hyphens are pending, hyphen once that run holds a hyphen.
  // Writing waits for the next word character: " a -b " gives "a-b" and "- a" gives "-a".
  bool run = false, hyphen = false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return unicode_site_slug(text);
    if (ascii_word(c)) {
      if (run && (hyphen || !out.empty())) out += '-';
      run = hyphen = false;
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (c == '-') {
      run = hyphen = true;
    } else if (c == ' ' || (b >= 0x09 && b <= 0x0d)) {
      run = true;
    }
  }
  if (hyphen) out += '-';
  return out.empty() ? "section" : out;
}

// The Id borrows the text it is made from, so it serves for lookups only while that string is
// unchanged.
Anchors::Id Anchors::id_of(std::string_view text) {
  return {text, util::siphash::KeyedHash{}(text)};
}

void Anchors::give(Id id) {
  // The table's key must outlive the caller's string, so the bytes are copied into the pool. The
  // hash stays right because the copied text is equal.
  if (!id.text.empty()) {
    auto* bytes = static_cast<char*>(pool_.allocate(id.text.size(), 1));
    std::memcpy(bytes, id.text.data(), id.text.size());
    id.text = std::string_view(bytes, id.text.size());
  }
  // The value is the next suffix to try, so the first repeat of this id gets 1.
  given_.emplace(id, 1);
}

std::pair<std::string, bool> Anchors::assign(std::string_view heading_text) {
  return unique(style_ == SlugStyle::Site ? site_slug(heading_text) : slugify(heading_text));
}

// An explicit id is not slugged but joins the same numbering, so a later heading that slugs to it
// gets a suffix.
std::pair<std::string, bool> Anchors::assign_id(std::string_view wanted) {
  return unique(std::string(wanted));
}

// The flag in the result tells whether a suffix was added. In the default style "intro" three
// times gives "intro", "intro-1" and "intro-2"; if "intro-1" was already given, the second "intro"
// goes on to "intro-2".
std::pair<std::string, bool> Anchors::unique(std::string base) {
  const Id wanted = id_of(base);
  auto taken = given_.find(wanted);
  // Most ids are new: one insertion settles them.
  if (taken == given_.end()) {
    // wanted views base, so it must be stored before base is moved out.
    give(wanted);
    return {std::move(base), false};
  }
  const char separator = style_ == SlugStyle::Site ? '_' : '-';
  // The reference stays valid as the table grows.
  std::uint64_t& next = taken->second;
  std::uint64_t n = next;
  const std::size_t stem = base.size();
  base += separator;
  base += std::to_string(n);
  Id tried = id_of(base);
  while (given_.contains(tried)) {
    ++n;
    base.resize(stem + 1);
    base += std::to_string(n);
    tried = id_of(base);
  }
  // The numbered id is entered too, so a later heading that slugs to it finds it taken.
  give(tried);
  // The counter keeps the first number not yet tried: the next equal id starts there.
  next = n + 1;
  return {std::move(base), true};
}

std::vector<HeadingInfo> headings(markdown::Node* root, SlugStyle style) {
  std::vector<markdown::Node*> found;
  std::vector<std::string> texts;
  for (markdown::Node* n = root; n != nullptr; n = next_block(root, n))
    if (n->kind == markdown::NodeKind::Heading) {
      found.push_back(n);
      texts.push_back(markdown::heading_text(n));
    }
  return headings(found, texts, style);
}

std::vector<HeadingInfo> headings(std::span<markdown::Node* const> found,
                                  std::span<std::string> texts, SlugStyle style) {
  std::vector<HeadingInfo> out;
  out.reserve(found.size());
  Anchors anchors(style);
  for (std::size_t k = 0; k < found.size() && k < texts.size(); ++k) {
    markdown::Node* n = found[k];
    // Empties the caller's string: the texts span is consumed by this call.
    std::string raw = std::move(texts[k]);
    std::pair<std::string, bool> id;
    auto marker = attrs::of(n);
    if (marker && marker->id) {
      id = anchors.assign_id(*marker->id);
    } else {
      // Slugged before the white space is collapsed: "a  b" gets the default id "a--b" while its
      // text becomes "a b".
      id = anchors.assign(raw);
    }
    // White space collapsed in place: each word moves left, never right.
    std::size_t w = 0;
    for (std::size_t i = 0; i < raw.size();) {
      while (i < raw.size() && ascii_space(raw[i])) ++i;
      std::size_t s = i;
      while (i < raw.size() && !ascii_space(raw[i])) ++i;
      if (i > s) {
        // At least one white space character lies between w and the word at s, so this space
        // cannot overwrite the word.
        if (w > 0) raw[w++] = ' ';
        if (w == s) {
          w = i;  // nothing to move yet
        } else {
          while (s < i) raw[w++] = raw[s++];
        }
      }
    }
    raw.resize(w);
    out.push_back(HeadingInfo{std::move(raw), std::move(id.first), n, id.second, n->heading.level,
                              n->pos.start_line});
  }
  return out;
}

// The stack holds the open ancestors, their levels strictly rising. Levels 2, 3, 2, 1 give roots
// 0, 2 and 3, with entry 1 under entry 0; levels 1, 3, 2 put both later entries under the first.
// Roots and children are indices into entries.
OutlineTree outline_tree(std::span<const OutlineEntry> entries) {
  OutlineTree tree;
  tree.children.resize(entries.size());
  std::vector<std::uint32_t> stack;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    while (!stack.empty() && entries[stack.back()].level >= entries[i].level) stack.pop_back();
    if (stack.empty()) {
      tree.roots.push_back(i);
    } else {
      tree.children[stack.back()].push_back(i);
    }
    stack.push_back(i);
  }
  return tree;
}

}  // namespace quarnel::structure::outline

namespace quarnel::structure::section {
namespace {

bool blank_line(std::string_view l) {
  for (char c : l) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Bytes from 0x80 up must match exactly, so É and é differ.
bool equal_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<HeadingSection> cut(std::span<const outline::OutlineEntry> outline,
                                  std::span<const std::string_view> lines,
                                  std::string_view anchor) {
  while (!anchor.empty() && blank_line(anchor.substr(0, 1))) anchor.remove_prefix(1);
  while (!anchor.empty() && blank_line(anchor.substr(anchor.size() - 1))) anchor.remove_suffix(1);
  while (anchor.starts_with('#')) anchor.remove_prefix(1);
  // outline.size() stands for "not found" and keeps both searches running; the first match stops
  // them.
  std::size_t found = outline.size();
  for (std::size_t i = 0; i < outline.size() && found == outline.size(); ++i) {
    if (outline[i].id == anchor) found = i;
  }
  // Heading texts are tried only when no id matched, so an id wins over an equal text.
  for (std::size_t i = 0; i < outline.size() && found == outline.size(); ++i) {
    if (equal_ascii_case(outline[i].text, anchor)) found = i;
  }
  if (found == outline.size()) return std::nullopt;
  const outline::OutlineEntry& entry = outline[found];
  std::uint64_t start = entry.line;
  std::uint64_t end = lines.size();
  for (std::size_t i = found + 1; i < outline.size(); ++i) {
    if (outline[i].level <= entry.level) {
      end = outline[i].line - 1;
      break;
    }
  }
  // An outline may name lines beyond the given ones; the clamp keeps lines[end - 1] in range
  // below.
  if (end > lines.size()) end = lines.size();
  while (end > start && blank_line(lines[end - 1])) --end;
  HeadingSection s{entry.text, entry.id, {}, start, end, entry.level};
  for (std::uint64_t l = start; l >= 1 && l <= end; ++l) {
    s.markdown += lines[l - 1];
    s.markdown += '\n';
  }
  if (s.markdown.empty()) s.markdown = "\n";
  return s;
}

}  // namespace quarnel::structure::section
