// Highlighted lines of raw text: the theme and language chosen, the engine's own markup
// walked through its highlighting tags, and each piece styled by the theme.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <cstdint>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/raw/elem.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/syntax/highlight.hpp"
#include "morvane/syntax/parser.hpp"

namespace morvane::library::raw {

namespace {

constexpr highlight::Color kBlack{0, 0, 0, 255};
constexpr std::size_t kHighlightCacheEntries = 1 << 14;
// The lines of a highlighted text take some 10 to 50 bytes for each byte of it (a piece of
// content for every token); an estimate of 64 keeps the cache of lines near this bound
// while a long session edits a large code block, each edit a new text.
constexpr std::size_t kLinesBytesPerTextByte = 64;
constexpr std::size_t kHighlightCacheBytes = std::size_t{256} << 20;

Content line_of(std::int64_t number, std::int64_t count, Str text, Content body, Span span) {
  RawLine line;
  line.number = number;
  line.count = count;
  line.text = std::move(text);
  line.body = std::move(body);
  return Content::make(std::move(line)).spanned(span);
}

// The default theme's styles of every stack met so far: the engine's own markup has few
// stacks, and each costs a walk over all the theme's selectors. Bounded like the lines'
// cache.
class DefaultThemeStyles {
 public:
  static constexpr std::size_t kMaxEntries = 1 << 12;
  std::optional<highlight::Style> find(const std::string& key) {
    const std::lock_guard guard(lock_);
    if (auto it = styles_.find(key); it != styles_.end()) return it->second;
    return std::nullopt;
  }
  void insert(const std::string& key, const highlight::Style& style) {
    const std::lock_guard guard(lock_);
    if (styles_.size() >= kMaxEntries) styles_.clear();
    styles_.emplace(key, style);
  }
  static DefaultThemeStyles& get() {
    static DefaultThemeStyles cache;
    return cache;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, highlight::Style> styles_;
};

// The distinct styles of one run, numbered from zero: equal styles get one number, so a
// piece's key can hold the number rather than the style. Asked once for each stack.
class StyleNumbers {
 public:
  std::uint32_t operator()(const highlight::Style& style) {
    const auto packed = [](const highlight::Color& c) {
      return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) |
             c.a;
    };
    const auto key =
        std::tuple(packed(style.foreground), packed(style.background), style.font_style);
    return numbers_.try_emplace(key, static_cast<std::uint32_t>(numbers_.size())).first->second;
  }

 private:
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>, std::uint32_t> numbers_;
};

// A style of a run with its number there.
struct NumberedStyle {
  highlight::Style style;
  std::uint32_t number = 0;
};

// The theme's styles of the stacks met in one run: a text repeats few stacks many times.
// The default theme's come from the shared cache, another theme's are looked up here.
class StyleCache {
 public:
  explicit StyleCache(const highlight::Theme& theme)
      : theme_(theme), shared_(&theme == &default_theme()) {}
  const NumberedStyle& operator()(const std::vector<std::string>& scopes) {
    key_.clear();
    for (const auto& s : scopes) {
      key_ += s;
      key_ += ' ';
    }
    auto it = styles_.find(key_);
    if (it != styles_.end()) return it->second;
    const auto numbered = [&](const highlight::Style& style) {
      return NumberedStyle{style, numbers_(style)};
    };
    if (shared_) {
      auto& cache = DefaultThemeStyles::get();
      if (auto found = cache.find(key_))
        return styles_.emplace(key_, numbered(*found)).first->second;
      const highlight::Style style = highlight::style_for(theme_, scopes);
      cache.insert(key_, style);
      return styles_.emplace(key_, numbered(style)).first->second;
    }
    return styles_.emplace(key_, numbered(highlight::style_for(theme_, scopes))).first->second;
  }

 private:
  const highlight::Theme& theme_;
  bool shared_;
  std::string key_;
  StyleNumbers numbers_;
  std::unordered_map<std::string, NumberedStyle> styles_;
};

// The pieces of one highlighting run, each made once: a piece of the same text, style and
// column on a line of the same span is the same block (blocks are copied before they
// change, so sharing one is safe), and a text repeats many of its lines' pieces. Asked
// once for every token, so the table is open-addressed, keyed by the style's number in
// the run rather than the style, and the hash reads the text by words.
class Pieces {
 public:
  explicit Pieces(highlight::Color foreground) : foreground_(foreground), slots_(64) {}
  // `text` must outlive the run.
  const Content& operator()(std::string_view text, const NumberedStyle& style, Span span,
                            std::size_t offset) {
    const std::uint64_t h = hash(text, style.number, span, offset);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.index == 0) return make(h, text, style, span, offset);
      if (slot.hash != h) continue;
      const Made& m = made_[slot.index - 1];
      if (m.offset == offset && m.style == style.number && m.span == span && m.text == text)
        return m.content;
    }
  }

 private:
  struct Made {
    std::string_view text;
    std::size_t offset;
    Span span;
    std::uint32_t style;
    Content content;
  };
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t index = 0;  // in `made_`, plus one; zero when empty
  };
  static std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x9E3779B97F4A7C15ULL;
  }
  static std::uint64_t hash(std::string_view text, std::uint32_t style, Span span,
                            std::size_t offset) {
    std::uint64_t h = mix(text.size() ^ (std::uint64_t{style} << 32), offset);
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, text.data() + i, 8);
      h = mix(h, w);
    }
    // The last bytes by fixed-size loads, two overlapping ones or three single bytes: a
    // copy of a length only known at run time is a library call, and most pieces are
    // shorter than a word.
    if (const std::size_t rest = text.size() - i; rest >= 4) {
      std::uint32_t lo = 0;
      std::uint32_t hi = 0;
      std::memcpy(&lo, text.data() + i, 4);
      std::memcpy(&hi, text.data() + i + rest - 4, 4);
      h = mix(h, (std::uint64_t{hi} << 32) | lo);
    } else if (rest > 0) {
      const auto byte = [&](std::size_t at) {
        return std::uint64_t{static_cast<unsigned char>(text[i + at])};
      };
      h = mix(h, byte(0) | (byte(rest / 2) << 8) | (byte(rest - 1) << 16));
    }
    h = mix(h, span.into_raw());
    // A product's low bits see only its factors' low bits: fold the high ones down, as
    // the table takes the low ones.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 33);
  }
  // A new piece, out of the lookup's way: most tokens find theirs.
  [[gnu::noinline]] const Content& make(std::uint64_t h, std::string_view text,
                                        const NumberedStyle& style, Span span, std::size_t offset) {
    made_.push_back(Made{text, offset, span, style.number,
                         styled(text, foreground_, style.style, span, offset)});
    if (made_.size() * 2 >= slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = h & mask;
    while (slots_[at].index != 0) at = (at + 1) & mask;
    slots_[at] = Slot{h, made_.size()};
    return made_.back().content;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index == 0) continue;
      std::size_t at = s.hash & mask;
      while (slots_[at].index != 0) at = (at + 1) & mask;
      slots_[at] = s;
    }
  }

  highlight::Color foreground_;
  std::vector<Made> made_;
  std::vector<Slot> slots_;  // a power of two, never more than half full
};

Content joined(std::vector<Content> pieces) {
  if (pieces.empty()) return Content::empty();
  if (pieces.size() == 1) return std::move(pieces.front());
  return sequence(std::move(pieces));
}

// The prepared lines joined by line feeds: the element's own text where that is what they
// are (no tab and no other break in it), else a new string kept in `joined`.
std::string_view joined_code(const RawContent& text, const std::vector<RawLineText>& lines,
                             std::string& joined) {
  if (const auto* str = std::get_if<Str>(&text.v)) {
    const std::string_view whole = str->text.view();
    std::size_t pos = 0;
    bool same = true;
    for (std::size_t i = 0; same && i < lines.size(); ++i) {
      const std::string_view line = lines[i].text.text.view();
      same = (i == 0 || (pos < whole.size() && whole[pos++] == '\n')) &&
             whole.substr(pos, line.size()) == line;
      pos += line.size();
    }
    if (same && pos == whole.size()) return whole;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i].text.text.view();
  }
  return joined;
}

// The engine's own markup, parsed whole and walked leaf by leaf, each leaf with the stack
// of its tagged ancestors' and its own tags.
syntax::HighlightLeaves markup_leaves(std::string_view code, std::string_view tag) {
  return syntax::highlight_leaves(tag == "mrvc"   ? syntax::parse_code(code)
                                  : tag == "mrvm" ? syntax::parse_math(code)
                                                  : syntax::parse(code));
}

// The scope names of a stack, from the outermost.
std::vector<std::string> scopes_of(const std::vector<syntax::HighlightStack>& stacks,
                                   std::uint32_t stack) {
  std::vector<std::string> out;
  for (; stack != 0; stack = stacks[stack].under)
    out.emplace_back(syntax::scope_name(stacks[stack].tag));
  std::reverse(out.begin(), out.end());
  return out;
}

// Calls `piece(start, end)` for each stretch of the leaf [start, end) between line feeds
// (the break belongs to no piece), in order.
template <class Piece>
void split_at_breaks(std::string_view code, std::size_t start, std::size_t end, Piece&& piece) {
  std::size_t pos = start;
  while (pos < end) {
    const std::size_t in = code.substr(pos, end - pos).find('\n');
    const std::size_t brk = in == std::string_view::npos ? end : pos + in;
    if (brk > pos) piece(pos, brk);
    pos = brk + 1;
  }
}

std::atomic<std::size_t> token_runs{0};

// One run's leaves, and the style of each stack a leaf has, numbered among them.
struct StyledTokens {
  syntax::HighlightLeaves walked;
  std::vector<NumberedStyle> style_of_stack;
};

// Short code is often shown again (a value in every context body). The lines' memo shares
// it across places; the parse and the default theme's styles are the text's alone, so they
// are shared across the other settings too. Other themes are not kept.
constexpr std::size_t kSharedTokensMaxCode = 1024;

std::shared_ptr<const StyledTokens> styled_tokens(std::string_view code, std::string_view tag,
                                                  const highlight::Theme& theme) {
  const auto compute = [&] {
    ++token_runs;
    auto out = std::make_shared<StyledTokens>();
    out->walked = markup_leaves(code, tag);
    // A stack is styled once, however many leaves it has. Each stack is its own list of
    // scopes, so a cache of lists within the run would never be asked twice: the
    // default theme's styles come from the shared cache, another theme's straight from
    // it.
    const bool shared = &theme == &default_theme();
    std::string key;
    const auto& stacks = out->walked.stacks;
    std::vector<bool> styled(stacks.size(), false);
    StyleNumbers numbers;
    out->style_of_stack.resize(stacks.size());
    for (const syntax::HighlightLeaf& leaf : out->walked.leaves) {
      if (styled[leaf.stack]) continue;
      styled[leaf.stack] = true;
      NumberedStyle& numbered = out->style_of_stack[leaf.stack];
      highlight::Style& style = numbered.style;
      const std::vector<std::string> scopes = scopes_of(stacks, leaf.stack);
      if (shared) {
        key.clear();
        for (const auto& sc : scopes) {
          key += sc;
          key += ' ';
        }
        auto& cache = DefaultThemeStyles::get();
        if (auto found = cache.find(key)) {
          style = *found;
        } else {
          style = highlight::style_for(theme, scopes);
          cache.insert(key, style);
        }
      } else {
        style = highlight::style_for(theme, scopes);
      }
      numbered.number = numbers(style);
    }
    return std::shared_ptr<const StyledTokens>(std::move(out));
  };
  if (&theme != &default_theme() || code.size() > kSharedTokensMaxCode) return compute();
  std::string key(tag);
  key += '\0';
  key += code;
  static std::mutex lock;
  static std::unordered_map<std::string, std::shared_ptr<const StyledTokens>> cache;
  {
    const std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  auto tokens = compute();
  const std::lock_guard guard(lock);
  if (cache.size() >= kHighlightCacheEntries) cache.clear();
  cache.emplace(std::move(key), tokens);
  return tokens;
}

// The engine's own markup, parsed whole and walked leaf by leaf; each leaf is styled for
// the scopes of its tagged ancestors and itself, split where a line ends.
std::vector<Content> markup_lines(std::string_view code, const std::vector<RawLineText>& lines,
                                  std::string_view tag, const highlight::Theme& theme) {
  const auto count = static_cast<std::int64_t>(lines.size());
  const highlight::Color fg = theme.foreground.value_or(kBlack);
  const auto span_of = [&](std::size_t i) {
    return i < lines.size() ? lines[i].span : Span::detached();
  };
  std::vector<Content> out;
  std::vector<Content> pieces;
  std::size_t line = 0;
  std::size_t line_start = 0;
  const auto end_line = [&](std::size_t end) {
    // The prepared line's text is shared when it is this line's, as it is unless a line
    // given as a list holds a break.
    const std::string_view text = code.substr(line_start, end - line_start);
    Str str = line < lines.size() && lines[line].text.text.view() == text
                  ? lines[line].text
                  : Str{utils::SharedString(text)};
    // The pieces gathered in one vector kept for every line, then moved to one of their
    // exact size: a vector grown piece by piece for each line allocates several times.
    std::vector<Content> body(std::make_move_iterator(pieces.begin()),
                              std::make_move_iterator(pieces.end()));
    pieces.clear();
    out.push_back(line_of(static_cast<std::int64_t>(line) + 1, count, std::move(str),
                          joined(std::move(body)), span_of(line)));
  };
  const auto tokens = styled_tokens(code, tag, theme);
  Pieces piece(fg);
  // The next line feed, found once for each line: a long line has many leaves, and most
  // end before it, as one piece.
  std::size_t brk = code.find('\n');
  std::size_t leaf_end = 0;
  for (const syntax::HighlightLeaf& leaf : tokens->walked.leaves) {
    const NumberedStyle& style = tokens->style_of_stack[leaf.stack];
    const std::size_t leaf_start = leaf_end;
    leaf_end += leaf.length;
    for (std::size_t pos = leaf_start; pos < leaf_end;) {
      for (; brk < pos; brk = code.find('\n', line_start)) {
        end_line(brk);
        line_start = brk + 1;
        ++line;
      }
      const std::size_t end = std::min(leaf_end, brk);
      if (end > pos)
        pieces.push_back(
            piece(code.substr(pos, end - pos), style, span_of(line), pos - line_start));
      pos = end == brk ? end + 1 : end;
    }
  }
  // Every prepared line gets its raw line, the last empty one too.
  while (out.size() < lines.size()) {
    const std::size_t last = std::min(code.find('\n', line_start), code.size());
    end_line(last);
    line_start = std::min(last + 1, code.size());
    ++line;
  }
  return out;
}

// A foreign language, line by line through its definition; each token is one piece.
std::vector<Content> syntax_lines(const std::vector<RawLineText>& lines,
                                  std::shared_ptr<const highlight::Syntax> syntax,
                                  const highlight::Theme& theme) {
  const auto count = static_cast<std::int64_t>(lines.size());
  const highlight::Color fg = theme.foreground.value_or(kBlack);
  highlight::LineHighlighter h(std::move(syntax));
  StyleCache style_of(theme);
  Pieces piece(fg);
  std::vector<Content> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = lines[i].text.text.view();
    std::vector<Content> pieces;
    for (const highlight::Token& t : h.line(text))
      pieces.push_back(
          piece(text.substr(t.start, t.end - t.start), style_of(t.scopes), lines[i].span, t.start));
    out.push_back(line_of(static_cast<std::int64_t>(i) + 1, count, lines[i].text,
                          joined(std::move(pieces)), lines[i].span));
  }
  return out;
}

// The styles of a piece: its fill where its colour is not the theme's, then its offset
// in its line, as wrapping the text in the offset and then the fill lists them. Pieces
// of one colour at one offset share one list, so that grouping finds their styles equal
// by the entries' address rather than flattening each anew. Bounded like the other
// caches; a list is never changed in place (copies are made on write), so sharing it is
// safe.
Styles piece_styles(const highlight::Color* fill, std::size_t offset) {
  const auto make = [&] {
    Content c = Content::make(TextElem{Str{}});
    if (offset != 0) c = TextElem::set_source_offset(std::move(c), text::SourceOffset{offset});
    if (fill != nullptr) {
      const highlight::Color& f = *fill;
      Styles paint;
      paint.set(TextElem::elem(), TextElem::k_fill,
                Paint::solid(make_color(ProcessColor::of(
                    ColorVariant::Rgb, f.r / 255.0F, f.g / 255.0F, f.b / 255.0F, f.a / 255.0F))));
      c = library::styled_with_map(std::move(c), std::move(paint));
    }
    return c.elem_data<StyledElem>().styles;
  };
  constexpr std::size_t kMaxSharedOffset = std::size_t{1} << 30;
  if (offset >= kMaxSharedOffset) return make();
  constexpr std::size_t kMaxLists = 1 << 12;
  thread_local std::unordered_map<std::uint64_t, Styles> lists;
  std::uint64_t key = std::uint64_t{offset} << 33;
  if (fill != nullptr)
    key |= (std::uint64_t{1} << 32) | (std::uint64_t{fill->r} << 24) |
           (std::uint64_t{fill->g} << 16) | (std::uint64_t{fill->b} << 8) | fill->a;
  if (auto it = lists.find(key); it != lists.end()) return it->second;
  if (lists.size() >= kMaxLists) lists.clear();
  return lists.emplace(key, make()).first->second;
}

}  // namespace

Content styled(std::string_view text, highlight::Color foreground, const highlight::Style& style,
               Span span, std::size_t offset) {
  Content c = Content::make(TextElem{Str{utils::SharedString(text)}}).spanned(span);
  const bool filled = style.foreground != foreground;
  if (filled || offset != 0)
    c = library::styled_with_map(std::move(c),
                                 piece_styles(filled ? &style.foreground : nullptr, offset));
  if (style.font_style & highlight::kBold) {
    StrongElem e;
    e.body = std::move(c);
    c = Content::make(std::move(e)).spanned(span);
  }
  if (style.font_style & highlight::kItalic) {
    EmphElem e;
    e.body = std::move(c);
    c = Content::make(std::move(e)).spanned(span);
  }
  if (style.font_style & highlight::kUnderline) {
    UnderlineElem e;
    e.body = std::move(c);
    c = Content::make(std::move(e)).spanned(span);
  }
  return c;
}

std::vector<MarkupToken> markup_tokens(std::string_view code, std::string_view tag) {
  const syntax::HighlightLeaves walked = markup_leaves(code, tag);
  std::vector<MarkupToken> out;
  out.reserve(walked.leaves.size());
  std::size_t leaf_end = 0;
  for (const syntax::HighlightLeaf& leaf : walked.leaves) {
    const std::size_t leaf_start = leaf_end;
    leaf_end += leaf.length;
    split_at_breaks(code, leaf_start, leaf_end, [&](std::size_t start, std::size_t end) {
      out.push_back(MarkupToken{start, end, scopes_of(walked.stacks, leaf.stack)});
    });
  }
  return out;
}

std::string language_tag(const std::optional<Str>& lang) {
  if (!lang) return "txt";
  return text::apply(text::Case::Lower, lang->text.view());
}

namespace {

std::atomic<std::size_t> runs{0};
std::atomic<std::size_t> respans{0};

std::vector<Content> highlight_uncached(const Content& elem, const RawLineSettings& settings) {
  const auto& e = elem.elem_data<RawElem>();
  const auto lines = prepare_lines(e.text, settings.tab_size, elem.span());
  if (settings.theme.is_custom() && !settings.theme.custom_value()) return plain_lines(lines);
  const highlight::Theme& theme =
      settings.theme.is_custom() ? *settings.theme.custom_value()->derived.theme : default_theme();
  if (settings.tag == "mrv" || settings.tag == "morvane" || settings.tag == "mrvc" ||
      settings.tag == "mrvm") {
    std::string joined;
    return markup_lines(joined_code(e.text, lines, joined), lines, settings.tag, theme);
  }
  const auto syntax = find_syntax(settings.syntaxes.derived, settings.tag);
  if (!syntax) return plain_lines(lines);  // no set knows the language
  return syntax_lines(lines, syntax, theme);
}

}  // namespace

namespace {

// The pieces of one line carry its span, the sequences and style wrappers between them
// none: lines highlighted for one place become another's by putting `to` where `from`
// is. False for a piece of another kind or span, which the caller makes anew. The
// pieces nest a few deep by construction; the bound only keeps the walk finite.
bool respan(Content& c, Span from, Span to, int depth = 0) {
  if (depth > 8) return false;
  if (c.span() == from)
    c.set_span(to);
  else if (!c.span().is_detached())
    return false;
  const auto inner = [&](Content& body) { return respan(body, from, to, depth + 1); };
  if (c.is<TextElem>()) return true;
  if (c.is<SequenceElem>()) {
    if (c.elem_data<SequenceElem>().children.empty()) return true;
    for (Content& child : c.elem_mut<SequenceElem>().children)
      if (!inner(child)) return false;
    return true;
  }
  if (c.is<StyledElem>()) return inner(c.elem_mut<StyledElem>().child);
  if (c.is<StrongElem>()) return inner(c.elem_mut<StrongElem>().body);
  if (c.is<EmphElem>()) return inner(c.elem_mut<EmphElem>().body);
  if (c.is<UnderlineElem>()) return inner(c.elem_mut<UnderlineElem>().body);
  if (c.is<RawLine>()) return inner(c.elem_mut<RawLine>().body);
  return false;
}

// The shared lines given the spans of this place: each line's own where the text is a
// list kept as it is, else the element's. Nothing when a line's span cannot be told from
// the wrappers' (a detached one) or the pieces are not the expected kinds.
std::optional<std::vector<Content>> respanned(std::vector<Content> lines, const Content& elem) {
  const auto* kept = kept_lines(elem.elem_data<RawElem>().text);
  if (kept != nullptr && kept->size() != lines.size()) return std::nullopt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Span to = kept != nullptr ? (*kept)[i].span : elem.span();
    const Span from = lines[i].span();
    if (from == to) continue;
    if (from.is_detached() || !respan(lines[i], from, to)) return std::nullopt;
  }
  return lines;
}

}  // namespace

std::vector<Content> highlight_lines(const Content& elem, const StyleChain& styles) {
  const auto& e = elem.elem_data<RawElem>();
  const RawLineSettings settings{e.get_tab_size(styles), language_tag(e.get_lang(styles)),
                                 e.get_theme(styles), e.get_syntaxes(styles)};
  // The lines depend on the text, its spans and these settings only. The cache keys on
  // the text and settings, not on the whole element or chain, so that the same text shown
  // again shares its lines whatever location, label or unrelated styles the element has;
  // and not on the spans, which are put on a copy for each place (a value shown in every
  // context body is one text at many places). Preparation gives the element its location
  // between the selection's synthesis and its own.
  utils::StableHasher h;
  std::size_t text_bytes = 0;
  if (const auto* lines = std::get_if<std::vector<RawLineText>>(&e.text.v)) {
    h.write_u8(1);
    h.write_usize(lines->size());
    for (const RawLineText& line : *lines) {
      h.write_str(line.text.text.view());
      text_bytes += line.text.text.view().size() + 1;
    }
  } else {
    h.write_u8(0);
    h.write_str(std::get<Str>(e.text.v).text.view());
    text_bytes = std::get<Str>(e.text.v).text.view().size();
  }
  h.write_u64(settings.tab_size);
  h.write_str(settings.tag);
  hash_value(h, settings.theme);
  hash_value(h, settings.syntaxes);
  const utils::Hash128 key = h.finish128();
  static std::mutex lock;
  static std::map<utils::Hash128, std::vector<Content>> cache;
  static std::size_t cached_bytes = 0;
  std::optional<std::vector<Content>> shared;
  {
    const std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) shared = it->second;
  }
  if (shared) {
    if (auto lines = respanned(std::move(*shared), elem)) {
      ++respans;
      return std::move(*lines);
    }
  }
  ++runs;
  std::vector<Content> lines = highlight_uncached(elem, settings);
  const std::size_t cost = kLinesBytesPerTextByte * text_bytes + sizeof(Content) * lines.size();
  if (cost > kHighlightCacheBytes) return lines;
  const std::lock_guard guard(lock);
  // Bounded: a long session of edits starts the cache afresh rather than grow it.
  if (cache.size() >= kHighlightCacheEntries || cached_bytes + cost > kHighlightCacheBytes) {
    cache.clear();
    cached_bytes = 0;
  }
  auto [it, inserted] = cache.try_emplace(key);
  if (inserted) cached_bytes += cost;
  it->second = lines;
  return lines;
}

std::size_t highlight_runs() { return runs.load(); }

std::size_t highlight_respans() { return respans.load(); }

std::size_t markup_token_runs() { return token_runs.load(); }

}  // namespace morvane::library::raw
