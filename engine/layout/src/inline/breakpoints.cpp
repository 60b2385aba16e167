#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/layout/lines.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par {

// The Chinese and Japanese line rules, embedded when the program is built.
std::string_view line_cj_rules();

namespace {

using library::TextElem;
using shaping::ShapedText;

struct BreakIteratorCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// The process-wide iterators are made once and only ever cloned: an ICU break iterator
// is not safe to use from two threads, its clone is.
const UBreakIterator* prototype(UBreakIteratorType type, const char* locale) {
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* b = ubrk_open(type, locale, nullptr, 0, &err);
  if (U_FAILURE(err)) library::throw_internal("the Unicode line segmenter could not be made");
  return b;
}

const UBreakIterator* line_segmenter() {
  static const UBreakIterator* b = prototype(UBRK_LINE, "");
  return b;
}
// Chinese and Japanese break by rules the program carries: ICU's Japanese line rules of
// ordinary strictness without a dictionary, so runs of Thai and the other complex
// scripts keep together. The same interface as the default segmenter.
const UBreakIterator* cj_segmenter() {
  static const UBreakIterator* b = [] {
    const std::string_view utf8 = line_cj_rules();
    std::u16string rules(utf8.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(rules.data()), static_cast<std::int32_t>(rules.size()),
                  &length, utf8.data(), static_cast<std::int32_t>(utf8.size()), &err);
    UParseError where{};
    UBreakIterator* it = U_SUCCESS(err)
                             ? ubrk_openRules(reinterpret_cast<const UChar*>(rules.data()), length,
                                              nullptr, 0, &where, &err)
                             : nullptr;
    if (U_FAILURE(err) || it == nullptr)
      library::throw_internal("the Chinese and Japanese line rules could not be built");
    return it;
  }();
  return b;
}
const UBreakIterator* word_segmenter() {
  static const UBreakIterator* b = prototype(UBRK_WORD, "");
  return b;
}

// A thread's own copy of a process-wide iterator.
UBreakIterator* local(const UBreakIterator* proto, BreakIterator& slot) {
  if (!slot) {
    UErrorCode err = U_ZERO_ERROR;
    slot.reset(ubrk_clone(proto, &err));
    if (U_FAILURE(err)) library::throw_internal("the Unicode line segmenter could not be cloned");
  }
  return slot.get();
}

struct UTextCloser {
  void operator()(UText* t) const { utext_close(t); }
};

// An iterator set to UTF-8 text; its offsets are byte offsets.
class Segmented {
 public:
  Segmented(UBreakIterator* it, std::string_view text) : it_(it) {
    UErrorCode err = U_ZERO_ERROR;
    ut_.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err));
    if (U_SUCCESS(err)) ubrk_setUText(it_, ut_.get(), &err);
    if (U_FAILURE(err)) library::throw_internal("the Unicode segmenter could not read the text");
  }
  UBreakIterator* get() const { return it_; }

 private:
  UBreakIterator* it_;
  std::unique_ptr<UText, UTextCloser> ut_;
};

std::int32_t line_break_class(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK);
}

bool is_mandatory_class(std::int32_t lb) {
  return lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN || lb == U_LB_LINE_FEED ||
         lb == U_LB_NEXT_LINE;
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_digit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return c >= 0xB2 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

enum class LinkClass : std::uint8_t { Letter, Digit, Open, Other };

LinkClass link_class(char32_t c) {
  if (is_letter(c)) return LinkClass::Letter;
  if (is_digit(c)) return LinkClass::Digit;
  if (c == '(' || c == '[') return LinkClass::Open;
  return LinkClass::Other;
}

std::uint8_t cap(std::size_t n) { return static_cast<std::uint8_t>(n > 255 ? 255 : n); }

const ShapedText* text_item_at(const Preparation& p, std::size_t offset) {
  if (offset >= p.indices.size()) return nullptr;
  const std::uint32_t i = p.indices[offset];
  if (i >= p.items.size()) return nullptr;
  return std::get_if<ShapedText>(&p.items[i].item.v);
}

// The syllable breaks of the words this thread has hyphenated: prose repeats its words,
// and matching the patterns costs far more than finding a word. Emptied when it grows
// large; long words are not kept.
const std::vector<std::size_t>& known_breaks(library::text::Lang lang, std::string_view word) {
  constexpr std::size_t kLongestKept = 64, kMostKept = 1 << 14;
  thread_local std::unordered_map<std::string, std::vector<std::size_t>> memo;
  thread_local std::string key;
  thread_local std::vector<std::size_t> uncached;
  if (word.size() > kLongestKept) {
    hyphenation::syllable_breaks(lang, word, uncached);
    return uncached;
  }
  key.assign(lang.as_str());
  key.push_back('\0');
  key.append(word);
  if (const auto it = memo.find(key); it != memo.end()) return it->second;
  if (memo.size() >= kMostKept) memo.clear();
  std::vector<std::size_t> breaks;
  hyphenation::syllable_breaks(lang, word, breaks);
  return memo.emplace(key, std::move(breaks)).first->second;
}

class Enumeration {
 public:
  Enumeration(const Preparation& p, const std::function<void(const Breakpoint&)>& f)
      : p_(p), text_(p.text), f_(f) {}

  void run() {
    if (text_.empty()) return;
    thread_local BreakIterator line_slot, cj_slot, word_slot;
    const bool cj = p_.config != nullptr && segmenter_for(*p_.config) == Segmenter::ChineseJapanese;
    Segmented lines(local(cj ? cj_segmenter() : line_segmenter(), cj ? cj_slot : line_slot), text_);
    word_ = local(word_segmenter(), word_slot);
    const InlineConfig* config = p_.config;
    hyphenate_ = !(config != nullptr && config->hyphenate && !*config->hyphenate);
    // A paragraph-wide language without patterns (Chinese and Japanese among them) has
    // no word to hyphenate: its stretches are not even split into words.
    if (config != nullptr && config->lang &&
        (config->lang->as_str().size() != 2 || !hyphenation::supported(*config->lang)))
      hyphenate_ = false;
    std::int32_t candidate = ubrk_first(lines.get());
    // An address follows a scheme's slashes or starts with www.: most paragraphs hold
    // neither, and their opportunities need not look.
    const bool may_hold_addresses =
        text_.find("://") != std::string_view::npos || text_.find("www.") != std::string_view::npos;
    for (;;) {
      if (may_hold_addresses) addresses();
      candidate = ubrk_next(lines.get());
      if (candidate == UBRK_DONE) break;
      if (candidate == 0) continue;
      const std::size_t end = static_cast<std::size_t>(candidate);
      // Candidates inside a web address were passed by its own opportunities.
      if (end < last_ || (end == last_ && reported_ == last_)) continue;
      Breakpoint b{end, BreakKind::Normal};
      if (end == text_.size()) {
        b.kind = BreakKind::Mandatory;
      } else {
        // The characters of mandatory classes are U+000A to U+000D, U+0085, U+2028 and
        // U+2029, and only a mark before an object is looked at otherwise: the last byte
        // of the character before and the first after spare most candidates decoding it.
        const auto last_byte = static_cast<unsigned char>(text_[end - 1]);
        const bool may_be_mandatory =
            last_byte < 0x80 ? last_byte <= 0x0D
                             : last_byte == 0x85 || last_byte == 0xA8 || last_byte == 0xA9;
        const bool before_object = static_cast<unsigned char>(text_[end]) == 0xEF &&
                                   text_.substr(end).starts_with("\uFFFC");
        if (may_be_mandatory || before_object) {
          const auto before = utils::decode_utf8_before(text_, end);
          const std::int32_t lb = line_break_class(before.scalar);
          if (is_mandatory_class(lb)) {
            b.kind = BreakKind::Mandatory;
          } else if (lb == U_LB_COMBINING_MARK && before_object && end - before.length == last_) {
            // An isolate mark stays on the line of the inline object it opens.
            continue;
          }
        }
      }
      if (hyphenate_) hyphens(end);
      f_(b);
      last_ = reported_ = end;
    }
  }

 private:
  // Extra opportunities inside a web address that starts at `last_`; moves `last_` past
  // it and the line segmenter along.
  void addresses() {
    const bool after_scheme = last_ >= 3 && text_.substr(last_ - 3, 3) == "://";
    const bool www = text_.substr(last_).starts_with("www.");
    if (!after_scheme && !www) return;
    const std::string_view rest = text_.substr(last_);
    const std::size_t len = syntax::link_prefix(rest).len;
    if (len == 0) return;
    const std::string_view prefix = rest.substr(0, len);
    LinkClass prev = LinkClass::Other;
    std::size_t piece_start = 0;
    for (std::size_t o = 0; o < prefix.size();) {
      const auto dec = utils::decode_utf8(prefix, o);
      const LinkClass cur = link_class(dec.scalar);
      const bool opportunity = o > 0 && prev != LinkClass::Open &&
                               ((cur == LinkClass::Other && prev == LinkClass::Other) ||
                                (cur != LinkClass::Other && cur != prev));
      if (opportunity) {
        if (o - piece_start < 16) {
          f_(Breakpoint{last_ + o, BreakKind::Normal});
        } else {
          // A long unbroken piece may break after any of its characters.
          for (std::size_t k = piece_start; k < o;) {
            k += utils::decode_utf8(prefix, k).length;
            f_(Breakpoint{last_ + k, BreakKind::Normal});
          }
        }
        piece_start = o;
      }
      prev = cur;
      o += dec.length;
    }
    last_ += len;
  }

  // Hyphenation points in the words between `last_` and `end`.
  void hyphens(std::size_t end) {
    const std::string_view stretch = text_.substr(last_, end - last_);
    if (stretch.size() < 2) return;
    // Most stretches are an ASCII word and its spaces: that word is their only piece of
    // letters, found without running the word segmenter.
    std::size_t letters = 0;
    const auto ascii_letter = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    while (letters < stretch.size() && ascii_letter(stretch[letters])) ++letters;
    std::size_t rest = letters;
    while (rest < stretch.size() && stretch[rest] == ' ') ++rest;
    if (rest == stretch.size()) {
      word_hyphens(last_, stretch.substr(0, letters));
      return;
    }
    // ASCII without letters (numbers, punctuation, spaces) holds no word to hyphenate.
    if (std::none_of(stretch.begin(), stretch.end(), [&](char c) {
          return static_cast<unsigned char>(c) >= 0x80 || ascii_letter(c);
        }))
      return;
    Segmented words(word_, stretch);
    std::int32_t from = ubrk_first(words.get());
    for (std::int32_t to = ubrk_next(words.get()); to != UBRK_DONE;
         from = to, to = ubrk_next(words.get())) {
      const std::size_t w = last_ + static_cast<std::size_t>(from);
      const std::string_view word =
          stretch.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      word_hyphens(w, word);
    }
  }

  void word_hyphens(std::size_t w, std::string_view word) {
    if (word.size() < 2) return;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < word.size();) {
      const auto dec = utils::decode_utf8(word, at);
      if (!is_letter(dec.scalar)) return;
      ++chars;
      at += dec.length;
    }
    const auto lang = lang_at(p_, w);
    if (!lang) return;
    const std::vector<std::size_t>& points = known_breaks(*lang, word);
    if (points.empty()) return;
    const InlineConfig* config = p_.config;
    const bool undecided = config == nullptr || !config->hyphenate;
    std::size_t before_chars = 0, counted_to = 0;
    for (const std::size_t local : points) {
      if (local >= word.size()) continue;
      for (; counted_to < local; ++before_chars)
        counted_to += utils::decode_utf8(word, counted_to).length;
      const std::size_t b = w + local;
      if (undecided && !item_hyphenates(b)) continue;
      const std::int32_t lb = line_break_class(utils::decode_utf8_before(text_, b).scalar);
      if (lb == U_LB_GLUE || lb == U_LB_WORD_JOINER || lb == U_LB_ZWJ) continue;
      f_(Breakpoint{b, BreakKind::Hyphen, cap(before_chars), cap(chars - before_chars)});
    }
  }

  // When the paragraph's children disagree: the text's own setting, auto meaning "when
  // the paragraph is justified".
  bool item_hyphenates(std::size_t offset) const {
    const ShapedText* t = text_item_at(p_, offset);
    if (t == nullptr) return false;
    const library::Smart<bool> h = TextElem::get_hyphenate(t->styles);
    if (h.is_custom()) return h.custom_value();
    return p_.config != nullptr && p_.config->justify;
  }

  const Preparation& p_;
  std::string_view text_;
  const std::function<void(const Breakpoint&)>& f_;
  UBreakIterator* word_ = nullptr;
  std::size_t last_ = 0;
  std::size_t reported_ = static_cast<std::size_t>(-1);
  bool hyphenate_ = true;
};

}  // namespace

Segmenter segmenter_for(const InlineConfig& config) {
  if (config.lang) {
    const std::string_view code = config.lang->as_str();
    if (code == "zh" || code == "ja") return Segmenter::ChineseJapanese;
  }
  return Segmenter::Default;
}

std::optional<library::text::Lang> lang_at(const Preparation& p, std::size_t offset) {
  std::optional<library::text::Lang> lang;
  if (p.config != nullptr && p.config->lang) {
    lang = p.config->lang;
  } else {
    const ShapedText* t = text_item_at(p, offset);
    if (t == nullptr) return std::nullopt;
    lang = TextElem::get_lang(t->styles);
  }
  if (lang->as_str().size() != 2 || !hyphenation::supported(*lang)) return std::nullopt;
  return lang;
}

void breakpoints(const Preparation& p, const std::function<void(const Breakpoint&)>& f) {
  Enumeration(p, f).run();
}

std::vector<Breakpoint> breakpoints(const Preparation& p) {
  std::vector<Breakpoint> out;
  breakpoints(p, [&](const Breakpoint& b) { out.push_back(b); });
  return out;
}

}  // namespace morvane::layout::par
