/*
 * Turns the LaTeX of a field into rich text segments, and from there into plain text or sentence
 * case. A `Converter` walks the input by index, gathers characters in a pending run and keeps a
 * stack of frames for the open groups. The pending run belongs to the top frame, so it must be
 * flushed into a segment before a frame is pushed, popped or given new formatting. Math is stored
 * as written, in segments of its own. Accents convert their argument through `latex_to_plain`,
 * which starts a fresh `Converter`, and only for arguments of at most 32 bytes.
 */
#include "latex.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

namespace morvane::csl::biblatex {

namespace {

struct Accent {
  std::string_view name;
  std::string_view mark;  // a combining character
};
constexpr std::array kAccents{
    Accent{"'", "\u0301"}, Accent{"`", "\u0300"}, Accent{"^", "\u0302"}, Accent{"\"", "\u0308"},
    Accent{"~", "\u0303"}, Accent{"=", "\u0304"}, Accent{".", "\u0307"}, Accent{"u", "\u0306"},
    Accent{"v", "\u030C"}, Accent{"H", "\u030B"}, Accent{"c", "\u0327"}, Accent{"d", "\u0323"},
    Accent{"b", "\u0331"}, Accent{"r", "\u030A"}, Accent{"k", "\u0328"}, Accent{"t", "\u0361"}};

struct Symbol {
  std::string_view name;
  std::string_view text;
};
// Entries with empty text, such as `\-` and `\relax`, are matched here so that they print nothing
// and leave a following group to `step`. A forced line break `\\` becomes a space.
constexpr std::array kSymbols{Symbol{"i", "\u0131"},
                              Symbol{"j", "\u0237"},
                              Symbol{"o", "\u00F8"},
                              Symbol{"O", "\u00D8"},
                              Symbol{"l", "\u0142"},
                              Symbol{"L", "\u0141"},
                              Symbol{"ss", "\u00DF"},
                              Symbol{"ae", "\u00E6"},
                              Symbol{"AE", "\u00C6"},
                              Symbol{"oe", "\u0153"},
                              Symbol{"OE", "\u0152"},
                              Symbol{"aa", "\u00E5"},
                              Symbol{"AA", "\u00C5"},
                              Symbol{"dh", "\u00F0"},
                              Symbol{"DH", "\u00D0"},
                              Symbol{"th", "\u00FE"},
                              Symbol{"TH", "\u00DE"},
                              Symbol{"&", "&"},
                              Symbol{"%", "%"},
                              Symbol{"$", "$"},
                              Symbol{"#", "#"},
                              Symbol{"_", "_"},
                              Symbol{"{", "{"},
                              Symbol{"}", "}"},
                              Symbol{" ", " "},
                              Symbol{"\\", " "},
                              Symbol{",", "\u202F"},
                              Symbol{"-", ""},
                              Symbol{"/", ""},
                              Symbol{"@", ""},
                              Symbol{"textendash", "\u2013"},
                              Symbol{"textemdash", "\u2014"},
                              Symbol{"ldots", "\u2026"},
                              Symbol{"dots", "\u2026"},
                              Symbol{"textellipsis", "\u2026"},
                              Symbol{"textquoteleft", "\u2018"},
                              Symbol{"textquoteright", "\u2019"},
                              Symbol{"textquotedblleft", "\u201C"},
                              Symbol{"textquotedblright", "\u201D"},
                              Symbol{"S", "\u00A7"},
                              Symbol{"P", "\u00B6"},
                              Symbol{"copyright", "\u00A9"},
                              Symbol{"textregistered", "\u00AE"},
                              Symbol{"texttrademark", "\u2122"},
                              Symbol{"pounds", "\u00A3"},
                              Symbol{"euro", "\u20AC"},
                              Symbol{"textdegree", "\u00B0"},
                              Symbol{"LaTeX", "LaTeX"},
                              Symbol{"TeX", "TeX"},
                              Symbol{"BibTeX", "BibTeX"},
                              Symbol{"guillemotleft", "\u00AB"},
                              Symbol{"guillemotright", "\u00BB"},
                              Symbol{"textbackslash", "\\"},
                              Symbol{"relax", ""},
                              Symbol{"quad", "\u2003"},
                              Symbol{"slash", "/"},
                              Symbol{"hyphen", "-"},
                              Symbol{"nobreakspace", "\u00A0"}};

enum class Style { None, Italic, Bold, SmallCaps, Super, Sub, Plain, Quote };

struct Styled {
  std::string_view name;
  Style style;
};
// Commands taking an argument that they format, and declarations (`\em`) that format the
// rest of their group.
constexpr std::array kStyled{Styled{"emph", Style::Italic},
                             Styled{"textit", Style::Italic},
                             Styled{"textsl", Style::Italic},
                             Styled{"mkbibemph", Style::Italic},
                             Styled{"textbf", Style::Bold},
                             Styled{"mkbibbold", Style::Bold},
                             Styled{"textsc", Style::SmallCaps},
                             Styled{"textsuperscript", Style::Super},
                             Styled{"mkbibsuperscript", Style::Super},
                             Styled{"textsubscript", Style::Sub},
                             Styled{"textup", Style::Plain},
                             Styled{"textnormal", Style::Plain},
                             Styled{"textrm", Style::Plain},
                             Styled{"textsf", Style::Plain},
                             Styled{"texttt", Style::Plain},
                             Styled{"mbox", Style::Plain},
                             Styled{"url", Style::Plain},
                             Styled{"mkbibquote", Style::Quote},
                             Styled{"enquote", Style::Quote},
                             Styled{"textquote", Style::Quote}};
constexpr std::array kDeclarations{
    Styled{"em", Style::Italic},      Styled{"it", Style::Italic},
    Styled{"itshape", Style::Italic}, Styled{"sl", Style::Italic},
    Styled{"bf", Style::Bold},        Styled{"bfseries", Style::Bold},
    Styled{"sc", Style::SmallCaps},   Styled{"scshape", Style::SmallCaps},
    Styled{"rm", Style::Plain},       Styled{"tt", Style::Plain},
    Styled{"upshape", Style::Plain}};
// Commands whose arguments print nothing (sorting hints, index entries).
constexpr std::array<std::string_view, 6> kDropped{"noopsort", "index",  "label",
                                                   "cite",     "nocite", "sortname"};

// Italic toggles, so emphasis within emphasis turns upright: in `\emph{a \emph{b}}` the `b` is
// normal again. Bold, small caps and the vertical alignments just set their value, and the last
// three styles leave the formatting as it was.
void apply(Formatting& f, Style s) {
  switch (s) {
    case Style::Italic:
      f.font_style = f.font_style == FontStyle::Italic ? FontStyle::Normal : FontStyle::Italic;
      break;
    case Style::Bold:
      f.font_weight = FontWeight::Bold;
      break;
    case Style::SmallCaps:
      f.font_variant = FontVariant::SmallCaps;
      break;
    case Style::Super:
      f.vertical_align = VerticalAlign::Superscript;
      break;
    case Style::Sub:
      f.vertical_align = VerticalAlign::Subscript;
      break;
    case Style::None:
    case Style::Plain:
    case Style::Quote:
      break;
  }
}

// The state of one open group. A new group starts from a copy of the enclosing frame, so whatever
// changes inside it is gone once it is popped.
struct Frame {
  Formatting formatting;
  bool nocase = false;
  // Quotations open around this group, and whether the group itself is one: it closes
  // its mark when it ends.
  std::uint16_t quotes = 0;
  bool quoted = false;
};

// English quotation marks, double outside and single within.
std::string_view quote_mark(std::uint16_t depth, bool open) {
  // Depth counts from 1 for the outermost quotation: 1 gives double marks, 2 single ones, 3 double
  // again.
  if (depth % 2 == 1) return open ? "\u201C" : "\u201D";
  return open ? "\u2018" : "\u2019";
}

class Converter {
 public:
  // The bottom frame stands for text outside any group. It is never popped, so `frames_.back()` is
  // valid throughout.
  explicit Converter(std::string_view s) : s_(s) { frames_.push_back({}); }

  // Good for one call per object, since the result is moved out. Groups still open at the end of
  // the input lose no text: the last flush writes it with the top frame's formatting.
  RichText run() {
    while (i_ < s_.size()) step();
    flush();
    trim();
    return std::move(out_);
  }

 private:
  void flush() {
    if (run_.empty()) return;
    const Frame& f = frames_.back();
    // Text that looks the same joins the previous segment, so `a\mbox{b}c` stays one segment. Math
    // is left out of this because its text is raw LaTeX.
    if (!out_.segments.empty() && !out_.segments.back().math &&
        out_.segments.back().formatting == f.formatting && out_.segments.back().nocase == f.nocase)
      out_.segments.back().text += run_;
    else
      out_.segments.push_back(RichSegment{std::move(run_), f.formatting, f.nocase, false});
    // The string may have been moved from, which leaves its content unspecified; clearing it makes
    // it usable again on both paths.
    run_.clear();
  }

  // A group inside a quotation is no quotation of its own unless it says so.
  void push(Frame f, bool quoted = false) {
    // The pending text was gathered under the enclosing frame, so it has to be written out before
    // the new frame becomes the top one.
    flush();
    f.quoted = quoted;
    frames_.push_back(f);
  }

  void space() {
    // Collapses blanks to one space, also across a group boundary: with an empty run the end of
    // the last segment decides. With no text at all yet, nothing is added.
    if (run_.empty() ? (!out_.segments.empty() && !out_.segments.back().text.ends_with(' '))
                     : !run_.ends_with(' '))
      run_ += ' ';
  }

  // The argument of an accent or dropped command: a group's text, or one character.
  std::string_view argument() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    if (i_ >= s_.size()) return {};
    if (s_[i_] == '{') {
      std::size_t depth = 0;
      const std::size_t start = ++i_;
      // Finds the matching brace: in `{a{b}c}` the depth goes to 1 at the inner brace and back to
      // 0, and the result is `a{b}c`. Without a closing brace the argument reaches to the end of
      // the input.
      while (i_ < s_.size()) {
        if (s_[i_] == '{') ++depth;
        if (s_[i_] == '}') {
          if (depth == 0) break;
          --depth;
        }
        ++i_;
      }
      const std::string_view a = s_.substr(start, i_ - start);
      if (i_ < s_.size()) ++i_;
      return a;
    }
    if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
      // A command as the argument, as in `\'\i`: the result keeps the backslash, and `accent`
      // compares it in that form.
      const std::size_t start = i_++;
      while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
      return s_.substr(start, i_ - start);
    }
    // One character may be several bytes in UTF-8; continuation bytes have the form 10xxxxxx and
    // must stay with their lead byte.
    std::size_t n = 1;
    while (i_ + n < s_.size() && (static_cast<unsigned char>(s_[i_ + n]) & 0xC0) == 0x80) ++n;
    const std::string_view a = s_.substr(i_, n);
    i_ += n;
    return a;
  }

  void accent(std::string_view mark) {
    std::string_view arg = argument();
    std::string base;
    // An accented i or j is built on the dotted letter, because Unicode has no composed forms for
    // the dotless ones. Without this, `\'\i` would give a dotless i and a loose mark instead of
    // one character.
    if (arg == "\\i" || arg == "i")
      base = "i";
    else if (arg == "\\j")
      base = "j";
    else if (arg.size() <= 32)  // short, so nested accents stay shallow
      base = latex_to_plain(arg);
    else
      for (char ch : arg)
        if (ch != '{' && ch != '}' && ch != '\\') base += ch;
    // An accent over nothing, as in `\'{}`, leaves the bare mark, which then combines with the
    // text before it.
    if (base.empty()) {
      run_ += mark;
      return;
    }
    std::size_t n = 1;
    while (n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) ++n;
    // LaTeX puts the accent before the letter, Unicode the mark after it, and only the first
    // character takes it: `\"{ue}` becomes u, U+0308, e, and normalisation turns the first two
    // into ü.
    std::string composed = base.substr(0, n) + std::string(mark) + base.substr(n);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If normalisation fails, the text keeps the letter and its separate mark.
    if (U_SUCCESS(status)) {
      const icu::UnicodeString u = nfc->normalize(icu::UnicodeString::fromUTF8(composed), status);
      if (U_SUCCESS(status)) {
        composed.clear();
        u.toUTF8String(composed);
      }
    }
    run_ += composed;
  }

  void command() {
    ++i_;  // the backslash
    // A backslash at the very end of the input prints nothing.
    if (i_ >= s_.size()) return;
    std::size_t start = i_;
    if (std::isalpha(static_cast<unsigned char>(s_[i_]))) {
      while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
    } else {
      ++i_;
    }
    const std::string_view name = s_.substr(start, i_ - start);
    const bool word = std::isalpha(static_cast<unsigned char>(name[0]));
    for (const Accent& a : kAccents) {
      if (a.name == name) {
        accent(a.mark);
        return;
      }
    }
    if (name == "(") {  // \( … \) is math as $ … $ is
      const std::size_t end = s_.find("\\)", i_);
      math(end == std::string_view::npos ? s_.size() : end, 2);
      return;
    }
    // As in TeX, blanks after a command made of letters only end its name: `\ss x` gives `ßx`,
    // while `\& x` keeps its space.
    if (word)
      while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t')) ++i_;
    for (const Symbol& sym : kSymbols) {
      if (sym.name == name) {
        run_ += sym.text;
        return;
      }
    }
    for (const Styled& st : kStyled) {
      // The formatting needs a braced argument. `\emph x` matches nothing further down either, so
      // the command vanishes and `x` stays unformatted.
      if (st.name == name && i_ < s_.size() && s_[i_] == '{') {
        ++i_;
        Frame f = frames_.back();
        apply(f.formatting, st.style);
        const bool quoted = st.style == Style::Quote;
        if (quoted) {
          if (f.quotes < UINT16_MAX) ++f.quotes;
          // The opening mark joins the pending run before `push` flushes it, so it lands in front
          // of the group's text.
          run_ += quote_mark(f.quotes, true);
        }
        push(f, quoted);
        return;
      }
    }
    for (const Styled& st : kDeclarations) {
      if (st.name == name) {
        // Text before the declaration keeps the old formatting, so it is flushed first. The change
        // is made to the current frame itself and ends with its group, as in `{a \em b} c`, where
        // only `b` is italic.
        flush();
        apply(frames_.back().formatting, st.style);
        return;
      }
    }
    for (std::string_view d : kDropped) {
      if (d == name) {
        (void)argument();
        return;
      }
    }
    if (name == "href") {  // the address goes, the text stays
      (void)argument();
      // The second argument stays in the input; `step` then reads it as an ordinary braced group,
      // with protection from case changes.
      return;
    }
    // Any other command prints its arguments.
    if (i_ < s_.size() && s_[i_] == '{') {
      // Only the first group is opened here, and it inherits the frame as it is, without
      // protection from case changes. Further groups are read by `step`.
      ++i_;
      push(frames_.back());
    }
  }

  void math(std::size_t end, std::size_t close_len) {
    // Writes out the text before the formula, which would otherwise end up behind it.
    flush();
    out_.segments.push_back(
        RichSegment{std::string(s_.substr(i_, end - i_)), frames_.back().formatting, true, true});
    // An unclosed formula ends at the end of the input, where adding the delimiter's length would
    // lead past it.
    i_ = std::min(s_.size(), end + close_len);
  }

  // Handles one construct at `i_` and moves on by at least one byte in every branch, which is what
  // ends the loop in `run`.
  void step() {
    const char c = s_[i_];
    switch (c) {
      case '\\':
        command();
        return;
      case '{': {
        ++i_;
        Frame f = frames_.back();
        // `{\"u}` is a special character, not text protected from case changes.
        if (i_ >= s_.size() || s_[i_] != '\\') f.nocase = true;
        push(f);
        return;
      }
      case '}':
        ++i_;
        // A closing brace with no open group is dropped, which also protects the bottom frame.
        if (frames_.size() > 1) {
          // The closing mark has to be added before the flush and the pop, while the quotation's
          // own depth is still on top.
          if (frames_.back().quoted) run_ += quote_mark(frames_.back().quotes, false);
          flush();
          frames_.pop_back();
        }
        return;
      case '$': {
        std::size_t open = 1;
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '$') open = 2;
        i_ += open;
        // A backslash hides the character after it, so `\$` does not end the formula. That step of
        // two can pass the end of the input, hence the clamp below.
        std::size_t end = i_;
        while (end < s_.size() && s_[end] != '$') end += s_[end] == '\\' ? 2 : 1;
        end = std::min(end, s_.size());
        math(end, open);
        return;
      }
      case '~':
        run_ += "\u00A0";
        ++i_;
        return;
      case '-':
        // The longest form is tried first; otherwise `---` would be read as an en dash and a
        // hyphen.
        if (s_.substr(i_).starts_with("---")) {
          run_ += "\u2014";
          i_ += 3;
        } else if (s_.substr(i_).starts_with("--")) {
          run_ += "\u2013";
          i_ += 2;
        } else {
          run_ += '-';
          ++i_;
        }
        return;
      case '`':
        if (s_.substr(i_).starts_with("``")) {
          run_ += "\u201C";
          i_ += 2;
        } else {
          run_ += "\u2018";
          ++i_;
        }
        return;
      case '\'':
        if (s_.substr(i_).starts_with("''")) {
          run_ += "\u201D";
          i_ += 2;
        } else {
          run_ += "\u2019";
          ++i_;
        }
        return;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        space();
        ++i_;
        return;
      default: {
        const std::size_t start = i_;
        // The stop set must list every character that has a case above, or it would be swallowed
        // as plain text in the middle of a run. Bytes of multi-byte characters are not in it and
        // pass unchanged.
        while (i_ < s_.size() &&
               std::string_view("\\{}$~-`' \t\n\r").find(s_[i_]) == std::string_view::npos)
          ++i_;
        run_.append(s_.substr(start, i_ - start));
      }
    }
  }

  void trim() {
    while (!out_.segments.empty() && !out_.segments.front().math &&
           out_.segments.front().text.starts_with(' ')) {
      out_.segments.front().text.erase(0, 1);
      if (out_.segments.front().text.empty()) out_.segments.erase(out_.segments.begin());
    }
    while (!out_.segments.empty() && !out_.segments.back().math &&
           out_.segments.back().text.ends_with(' ')) {
      out_.segments.back().text.pop_back();
      if (out_.segments.back().text.empty()) out_.segments.pop_back();
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<Frame> frames_;
  std::string run_;
  RichText out_;
};

}  // namespace

RichText latex_to_rich(std::string_view latex) { return Converter(latex).run(); }

// Works in place, and `keep` carries over from segment to segment: "The Art of DNA: A History"
// becomes "The art of DNA: A history", wherever the formatting changes in between.
void to_sentence_case(RichText& text) {
  bool keep = true;  // the next word keeps its capital
  for (RichSegment& seg : text.segments) {
    if (seg.math || seg.nocase) {
      // Protected text and math count as the first word, so a capitalised word after them is
      // lowered: `{DNA} Repair` becomes "DNA repair".
      if (!seg.text.empty()) keep = false;
      continue;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(seg.text);
    icu::UnicodeString out;
    int32_t i = 0;
    while (i < u.length()) {
      const UChar32 c = u.char32At(i);
      // Blanks, digits and punctuation are copied and leave `keep` as it is, apart from the three
      // marks that start a new sentence or subtitle.
      if (!u_isalpha(c)) {
        if (c == ':' || c == '?' || c == '!') keep = true;
        out.append(c);
        i = u.moveIndex32(i, 1);
        continue;
      }
      int32_t end = i;
      bool rest_lower = true;
      while (end < u.length() && (u_isalnum(u.char32At(end)) || u.char32At(end) == '\'')) {
        // A capital after the first letter marks an acronym or a name such as "McGraw", which is
        // left alone.
        if (end > i && u_isupper(u.char32At(end))) rest_lower = false;
        end = u.moveIndex32(end, 1);
      }
      icu::UnicodeString word(u, i, end - i);
      if (!keep && u_isupper(c) && rest_lower) word.toLower();
      keep = false;
      out.append(word);
      i = end;
    }
    seg.text.clear();
    out.toUTF8String(seg.text);
  }
}

std::string latex_to_plain(std::string_view latex) {
  const RichText r = latex_to_rich(latex);
  std::string out;
  // Formatting is dropped, but math gets dollar signs around it again so that it can still be told
  // from text.
  for (const auto& seg : r.segments) out += seg.math ? "$" + seg.text + "$" : seg.text;
  return out;
}

}  // namespace morvane::csl::biblatex
