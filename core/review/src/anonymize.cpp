// Anonymisation, one pass line by line. Bytes that are not UTF-8 are copied as they are:
// they carry no letter to hide, and dropping them would change the document's shape.

#include "quarnel/review/anonymize.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "quarnel/util/utf8.hpp"
#include "text.hpp"

namespace quarnel::review::anonymize {

namespace {

// Matched byte for byte, so "[!note]" is not recognised and comes out as "[!xxxx]". The array size
// has to equal the number of entries: a short list is padded with empty views, and in
// ordinary_line an empty entry matches everywhere while advancing by zero bytes, which would loop
// forever. The same holds for kTaskBoxes and kLinkPrefixes.
constexpr std::array<std::string_view, 5> kMarkers = {"[!NOTE]", "[!TIP]", "[!IMPORTANT]",
                                                      "[!WARNING]", "[!CAUTION]"};
constexpr std::array<std::string_view, 3> kTaskBoxes = {"[ ]", "[x]", "[X]"};
// Entries must be lower-case, because starts_with_ci lowers only the text it compares.
constexpr std::array<std::string_view, 4> kLinkPrefixes = {"https://", "http://",
                                                           "mailto:", "www."};
// Lower-case entries, looked up after the key on the line has been lowered. A key outside this
// list is scrubbed together with its value.
constexpr std::array<std::string_view, 22> kFrontMatterKeys = {
    "author", "authors",     "categories", "category", "classification", "company",
    "date",   "description", "draft",      "keywords", "lang",           "language",
    "layout", "preset",      "slug",       "status",   "subtitle",       "summary",
    "tags",   "theme",       "title",      "version"};
constexpr std::array<std::string_view, 70> kLanguages = {
    "rust",   "python",     "py",      "javascript", "js",       "typescript", "ts",
    "tsx",    "jsx",        "json",    "yaml",       "yml",      "toml",       "html",
    "xml",    "css",        "scss",    "sass",       "less",     "bash",       "sh",
    "shell",  "zsh",        "console", "text",       "txt",      "plaintext",  "markdown",
    "md",     "c",          "cpp",     "c++",        "csharp",   "cs",         "java",
    "kotlin", "swift",      "go",      "ruby",       "rb",       "php",        "perl",
    "lua",    "r",          "sql",     "diff",       "patch",    "dockerfile", "makefile",
    "ini",    "haskell",    "scala",   "elixir",     "erlang",   "clojure",    "objc",
    "dart",   "powershell", "graphql", "proto",      "nginx",    "latex",      "tex",
    "csv",    "math",       "mermaid", "vega-lite",  "vegalite", "asciidoc",   "adoc"};
// Unlike the lists given to push_name, this one is compared with case, which is why both "note"
// and "Note" appear. Hyphenated entries such as "x-axis" can match because scrub_words keeps an
// inner hyphen as part of the word.
constexpr std::array<std::string_view, 62> kMermaid = {"graph",
                                                       "flowchart",
                                                       "subgraph",
                                                       "end",
                                                       "direction",
                                                       "TB",
                                                       "TD",
                                                       "BT",
                                                       "RL",
                                                       "LR",
                                                       "sequenceDiagram",
                                                       "participant",
                                                       "actor",
                                                       "loop",
                                                       "alt",
                                                       "else",
                                                       "opt",
                                                       "par",
                                                       "and",
                                                       "rect",
                                                       "note",
                                                       "Note",
                                                       "over",
                                                       "left",
                                                       "right",
                                                       "of",
                                                       "activate",
                                                       "deactivate",
                                                       "classDiagram",
                                                       "class",
                                                       "stateDiagram",
                                                       "state",
                                                       "erDiagram",
                                                       "gantt",
                                                       "title",
                                                       "dateFormat",
                                                       "section",
                                                       "pie",
                                                       "journey",
                                                       "gitGraph",
                                                       "commit",
                                                       "branch",
                                                       "checkout",
                                                       "merge",
                                                       "mindmap",
                                                       "timeline",
                                                       "quadrantChart",
                                                       "xychart",
                                                       "xychart-beta",
                                                       "sankey",
                                                       "sankey-beta",
                                                       "accTitle",
                                                       "accDescr",
                                                       "classDef",
                                                       "style",
                                                       "linkStyle",
                                                       "click",
                                                       "x-axis",
                                                       "y-axis",
                                                       "bar",
                                                       "line",
                                                       "showData"};
constexpr std::array<std::string_view, 115> kTags = {
    "a",      "abbr",     "address",    "area",     "article",  "aside",    "audio",    "b",
    "bdi",    "bdo",      "blockquote", "body",     "br",       "button",   "canvas",   "caption",
    "center", "cite",     "code",       "col",      "colgroup", "data",     "datalist", "dd",
    "del",    "details",  "dfn",        "dialog",   "div",      "dl",       "dt",       "em",
    "embed",  "fieldset", "figcaption", "figure",   "font",     "footer",   "form",     "h1",
    "h2",     "h3",       "h4",         "h5",       "h6",       "head",     "header",   "hgroup",
    "hr",     "html",     "i",          "iframe",   "img",      "input",    "ins",      "kbd",
    "label",  "legend",   "li",         "link",     "main",     "map",      "mark",     "menu",
    "meta",   "meter",    "nav",        "noscript", "object",   "ol",       "optgroup", "option",
    "output", "p",        "param",      "picture",  "pre",      "progress", "q",        "rp",
    "rt",     "ruby",     "s",          "samp",     "script",   "section",  "select",   "small",
    "source", "span",     "strike",     "strong",   "style",    "sub",      "summary",  "sup",
    "svg",    "table",    "tbody",      "td",       "template", "textarea", "tfoot",    "th",
    "thead",  "time",     "title",      "tr",       "track",    "tt",       "u",        "ul",
    "var",    "video",    "wbr"};
constexpr std::array<std::string_view, 49> kAttributes = {
    "href",   "src",         "alt",         "title",    "class",    "id",       "style",
    "width",  "height",      "align",       "valign",   "colspan",  "rowspan",  "name",
    "target", "rel",         "type",        "lang",     "dir",      "open",     "start",
    "border", "cellspacing", "cellpadding", "bgcolor",  "color",    "size",     "face",
    "role",   "scope",       "hidden",      "value",    "checked",  "disabled", "loading",
    "srcset", "sizes",       "media",       "controls", "autoplay", "loop",     "muted",
    "poster", "headers",     "span",        "cite",     "datetime", "for",      "tabindex"};

// Lies above the last Unicode code point, 0x10FFFF, so no decoded character can equal it. It must
// be ruled out before a value goes to ICU, where the cast would turn it into a negative number.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The character at `pos` and its byte length; an invalid byte is one character of its own.
char32_t char_at(std::string_view s, std::size_t pos, std::size_t& len) {
  const util::utf8::Decoded d = util::utf8::decode(s, pos);
  // Length 1 for an invalid byte keeps the scanning loops moving forward and lets decoding resume
  // at the very next byte.
  len = d.valid ? d.length : 1;
  return d.valid ? d.scalar : kInvalid;
}

bool is_ws(char32_t c) { return c != kInvalid && util::text::is_white_space(c); }

// Covers more than decimal digits: letter numbers and others such as "½" count too. Callers
// exclude kInvalid first.
bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void scrub_char(std::string& out, std::string_view s, std::size_t pos, std::size_t len,
                char32_t c) {
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z')
      out += 'X';
    else if (c >= 'a' && c <= 'z')
      out += 'x';
    else if (c >= '0' && c <= '9')
      out += '0';
    else
      out += static_cast<char>(c);
    return;
  }
  if (c != kInvalid) {
    const auto u = static_cast<UChar32>(c);
    // The order of these tests matters. Upper-case letters are alphabetic as well, so asking for
    // alphabetic first would turn "É" into "x". Letters of scripts without case fall to the second
    // test and become "x".
    if (u_hasBinaryProperty(u, UCHAR_UPPERCASE)) return void(out += 'X');
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return void(out += 'x');
    if (is_numeric(c)) return void(out += '0');
  }
  out.append(s, pos, len);
}

// Keeps punctuation, spacing and word lengths in characters: "Room 42, East" becomes "Xxxx 00,
// Xxxx".
void scrub_into(std::string& out, std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len = 0;
    const char32_t c = char_at(s, pos, len);
    scrub_char(out, s, pos, len, c);
    pos += len;
  }
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged and the
// length stays the same.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The prefix must already be lower-case; only the start of `s` is lowered.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == prefix;
}

// Bytes of leading white space.
std::size_t leading_ws(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len = 0;
    if (!is_ws(char_at(s, pos, len))) break;
    pos += len;
  }
  return pos;
}

// True for an empty view as well, which closes_fence relies on when a fence is the last line and
// has no newline.
bool all_ws(std::string_view s) { return leading_ws(s) == s.size(); }

// Has the signature scrub_words expects of its `keep` callback.
bool is_mermaid_keyword(std::string_view word) {
  return std::find(kMermaid.begin(), kMermaid.end(), word) != kMermaid.end();
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Characters that end a tag or attribute name in name_end, besides white space.
bool tag_stop(char c) { return c == '"' || c == '\'' || c == '/' || c == '=' || c == '>'; }

// The length of the tag starting at `pos` (through its ">"), or 0 when none starts there.
std::size_t tag_length(std::string_view line, std::size_t pos) {
  std::size_t i = pos + 1;
  if (i < line.size() && line[i] == '/') ++i;
  // A letter must follow "<" or "</", so text such as "a < b" or "<3" is not taken for a tag.
  if (i >= line.size() || !ascii_letter(line[i])) return 0;
  while (i < line.size() && (ascii_letter(line[i]) || ascii_digit(line[i]) || line[i] == '-')) ++i;
  if (i >= line.size()) return 0;
  std::size_t len = 0;
  // The name must be followed by white space, "/" or ">". In an autolink the name is followed by
  // ":", so it is refused here and ordinary_line goes on to treat the address as text with a link
  // prefix.
  if (!(line[i] == '/' || line[i] == '>' || is_ws(char_at(line, i, len)))) return 0;
  if (line[i] == '\n' || line[i] == '\r') return 0;
  // Takes the first ">" without regard to quotes, so a value holding ">" ends the tag early.
  // html_tag copes with the quote left open, and the remainder of the line is scrubbed as text.
  // For "<br>" at 0, `close` is 3 and the result is 4.
  const std::size_t close = line.find('>', i);
  if (close == std::string_view::npos) return 0;
  return close - pos + 1;
}

// Up to white space or a stop character; at least one character when `one` is set.
std::size_t name_end(std::string_view tag, std::size_t pos, bool one) {
  std::size_t i = pos;
  while (i < tag.size()) {
    std::size_t len = 0;
    const char32_t c = char_at(tag, i, len);
    // With `one` set, the first character is accepted even if it is a stop character. html_tag
    // needs this for a stray quote between attributes: a zero-length name would leave its loop
    // standing still.
    if ((is_ws(c) || tag_stop(tag[i])) && !(one && i == pos)) break;
    i += len;
  }
  return i;
}

// Expects a slice measured by tag_length. Known tag and attribute names stay in their own
// spelling, while values are scrubbed whatever the attribute is: `<IMG alt="Cat 9">` becomes `<IMG
// alt="Xxx 0">`. Link prefixes inside values get no exception. Each branch of the loop consumes
// something or leaves `pos` on a character that the next round consumes.
void html_tag(std::string& out, std::string_view tag) {
  std::size_t pos = 0;
  while (pos < tag.size() && (tag[pos] == '<' || tag[pos] == '/')) out += tag[pos++];
  std::size_t end = name_end(tag, pos, false);
  push_name(out, tag.substr(pos, end - pos), kTags);
  pos = end;
  while (pos < tag.size()) {
    std::size_t len = 0;
    const char32_t c = char_at(tag, pos, len);
    if (is_ws(c) || tag[pos] == '/' || tag[pos] == '>') {
      out.append(tag, pos, len);
      pos += len;
    } else if (tag[pos] == '=') {
      out += '=';
      ++pos;
      // White space may stand between "=" and the value; it is copied so that the quote test below
      // sees the value's first character.
      const std::size_t ws = leading_ws(tag.substr(pos));
      out.append(tag, pos, ws);
      pos += ws;
      if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
        const char quote = tag[pos];
        out += quote;
        ++pos;
        std::size_t close = tag.find(quote, pos);
        // No closing quote in the slice: everything up to its end is treated as value and
        // scrubbed, the final ">" being copied as punctuation.
        if (close == std::string_view::npos) close = tag.size();
        scrub_into(out, tag.substr(pos, close - pos));
        pos = close;
        if (pos < tag.size()) out += tag[pos++];
      } else {
        // An unquoted value ends only at white space or ">", so a "/" belongs to it: `href=b/c`
        // becomes `href=x/x`.
        std::size_t v = pos;
        while (v < tag.size()) {
          std::size_t l = 0;
          if (is_ws(char_at(tag, v, l)) || tag[v] == '>') break;
          v += l;
        }
        scrub_into(out, tag.substr(pos, v - pos));
        pos = v;
      }
    } else {
      end = name_end(tag, pos, true);
      push_name(out, tag.substr(pos, end - pos), kAttributes);
      pos = end;
    }
  }
}

// Works in two stages: first the block prefix (indentation, quote marks, list numbers) is copied
// as it is, then the rest is scrubbed apart from the fixed tokens and tag names. "12. Buy 3 eggs"
// becomes "12. Xxx 0 xxxx": the list number survives, the quantity does not.
void ordinary_line(std::string& out, std::string_view line) {
  std::size_t pos = 0;
  // Loops because prefixes nest, as in "> 1. 2) text". Each round copies quote marks and blanks,
  // then at most one list number, and the loop ends at the first thing that is not a list number.
  while (true) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '>'))
      out += line[pos++];
    std::size_t d = pos;
    while (d < line.size() && ascii_digit(line[d])) ++d;
    const std::size_t digits = d - pos;
    // Markdown list numbers have one to nine digits followed by "." or ")". A longer run of digits
    // is content and gets scrubbed.
    if (digits < 1 || digits > 9 || d >= line.size() || (line[d] != '.' && line[d] != ')')) break;
    const bool spaced = d + 1 < line.size() && line[d + 1] == ' ';
    // Without a space after the delimiter, the number counts only when nothing else follows, as in
    // an empty item "7.". For "3.14" `rest` is ".14", so the loop stops and the text becomes
    // "0.00".
    const std::string_view rest = util::text::trim_end(line.substr(d), util::text::Space::White);
    if (!spaced && rest != "." && rest != ")") break;
    out.append(line, pos, d + 1 - pos);
    pos = d + 1;
  }
  while (pos < line.size()) {
    const std::string_view here = line.substr(pos);
    // Once a token is copied, `pos` has moved on but `here` still views the old position, so this
    // flag stops the later lists from matching stale text.
    bool copied = false;
    for (std::string_view m : kMarkers)
      if (!copied && here.starts_with(m)) {
        out += m;
        pos += m.size();
        copied = true;
      }
    for (std::string_view m : kTaskBoxes)
      if (!copied && here.starts_with(m)) {
        out += m;
        pos += m.size();
        copied = true;
      }
    for (std::string_view m : kLinkPrefixes)
      if (!copied && starts_with_ci(here, m)) {
        out.append(here.substr(0, m.size()));
        pos += m.size();
        copied = true;
      }
    if (copied) continue;
    // A "<" that opens no tag falls through to scrub_char, which copies it as punctuation.
    if (line[pos] == '<') {
      if (const std::size_t n = tag_length(line, pos); n > 0) {
        html_tag(out, line.substr(pos, n));
        pos += n;
        continue;
      }
    }
    std::size_t len = 0;
    const char32_t c = char_at(line, pos, len);
    scrub_char(out, line, pos, len, c);
    pos += len;
  }
}

// What has to be remembered about an open code fence to recognise its end and to treat its body.
// `run` is the length of the opening run, at least 3 once opens_fence has filled it in.
struct Fence {
  char ch = 0;
  std::size_t run = 0;
  bool mermaid = false;
};

// Every test that can refuse the line comes before the first write to `out`. anonymize depends on
// this: after false it hands the same line to ordinary_line, and any earlier output would appear
// twice. On true the whole line has been written: "```cpp title=Main" gives "```cpp xxxxx=Xxxx".
bool opens_fence(std::string& out, std::string_view line, Fence& fence) {
  const std::size_t ws = leading_ws(line);
  // Four or more bytes of indentation mean indented code in Markdown, not a fence. The second test
  // covers blank lines and guards the index below.
  if (ws >= 4 || ws >= line.size()) return false;
  const char ch = line[ws];
  if (ch != '`' && ch != '~') return false;
  std::size_t end = ws;
  while (end < line.size() && line[end] == ch) ++end;
  if (end - ws < 3) return false;
  out.append(line, 0, end);
  std::size_t pos = end;
  // On a fence without a language this gap includes the newline, leaving `word` empty, and
  // push_name then writes nothing.
  const std::size_t gap = leading_ws(line.substr(pos));
  out.append(line, pos, gap);
  pos += gap;
  std::size_t word_end = pos;
  while (word_end < line.size()) {
    std::size_t len = 0;
    if (is_ws(char_at(line, word_end, len))) break;
    word_end += len;
  }
  const std::string_view word = line.substr(pos, word_end - pos);
  push_name(out, word, kLanguages);
  scrub_into(out, line.substr(word_end));
  fence = {ch, end - ws, word == "mermaid"};
  return true;
}

// The closing run must use the same character and be at least as long as the opening one, with
// only white space after it. After an opening of four, a line of three is still body, which lets a
// fence contain a shorter one.
bool closes_fence(std::string_view line, const Fence& fence) {
  const std::size_t ws = leading_ws(line);
  std::size_t end = ws;
  while (end < line.size() && line[end] == fence.ch) ++end;
  return end - ws >= fence.run && all_ws(line.substr(end));
}

// Splits at the first colon. "Title: Blue 7" becomes "Title: Xxxx 0", while "owner: Ann" becomes
// "xxxxx: Xxx" because its key is not listed. A line without a colon, such as a list item, is
// scrubbed whole.
void front_matter_line(std::string& out, std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return scrub_into(out, line);
  std::string_view key = line.substr(0, colon);
  // Indentation and list dashes are stripped for the lookup only, so "  - Author" is found as
  // "author".
  key.remove_prefix(leading_ws(key));
  while (key.starts_with("- ")) key.remove_prefix(2);
  const std::string lowered = ascii_lower(key);
  if (key.empty() || std::find(kFrontMatterKeys.begin(), kFrontMatterKeys.end(), lowered) ==
                         kFrontMatterKeys.end())
    return scrub_into(out, line);
  // Copies from the start of the line, not from `key`, so the indentation and dashes stripped
  // above are kept.
  out.append(line, 0, colon);
  scrub_into(out, line.substr(colon));
}

}  // namespace

// The plain form: no names, markers or prefixes are spared.
std::string scrub(std::string_view text) {
  std::string out;
  // An upper bound, since a character is replaced by one byte or copied at its own length.
  out.reserve(text.size());
  scrub_into(out, text);
  return out;
}

// Looks the word up without regard to ASCII case but appends it in its original spelling. `names`
// must therefore hold lower-case entries. The match is on the whole word: "data" is a known tag,
// "data-id" is not.
void push_name(std::string& out, std::string_view word, std::span<const std::string_view> names) {
  if (word.empty()) return;
  const std::string lowered = ascii_lower(word);
  if (std::find(names.begin(), names.end(), lowered) != names.end()) {
    out += word;
  } else {
    scrub_into(out, word);
  }
}

// Cuts the line into words and lets `keep` decide on each one whole; what lies between words is
// copied. With is_mermaid_keyword, "A[Start] --> B" becomes "X[Xxxxx] --> X".
void scrub_words(std::string_view line, std::string& out, bool (*keep)(std::string_view word)) {
  std::size_t start = 0, pos = 0;
  // Captures by reference, so it sees `start` and `pos` as they stand at the call. Two separators
  // in a row give an empty word, which is dropped before `keep` is asked.
  auto end_word = [&] {
    const std::string_view word = line.substr(start, pos - start);
    if (word.empty()) return;
    if (keep(word)) {
      out += word;
    } else {
      scrub_into(out, word);
    }
  };
  while (pos < line.size()) {
    std::size_t len = 0;
    const char32_t c = char_at(line, pos, len);
    // A hyphen counts only after a word has begun. That keeps "sankey-beta" in one piece while the
    // dashes of a free-standing arrow are copied as separators.
    const bool word_char =
        (c < 0x80 && (ascii_letter(static_cast<char>(c)) || ascii_digit(static_cast<char>(c)))) ||
        (c == '-' && pos > start) ||
        (c >= 0x80 && c != kInvalid &&
         (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || is_numeric(c)));
    if (word_char) {
      pos += len;
      continue;
    }
    end_word();
    out.append(line, pos, len);
    pos += len;
    start = pos;
  }
  // The last word has no separator after it when the text ends without a newline, so it must be
  // flushed here.
  end_word();
}

// Each line is handled by exactly one of three modes: front matter, fenced code or ordinary text.
// Front matter is tested first, so a fence marker inside it opens nothing. If either block is not
// closed, its mode lasts to the end of the text. Empty input gives an empty string.
std::string anonymize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool front_matter = false;
  std::optional<Fence> fence;
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    // The newline stays with its line, so line endings reach the output unchanged and `line` is at
    // least one byte long. For "ab\ncd" the lines are "ab\n" and "cd".
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    // Used only to compare delimiters, so "---" is recognised with trailing blanks or a carriage
    // return; the output is taken from `line`.
    const std::string_view bare = util::text::trim_end(line, util::text::Space::White);
    // Only the very first line can open front matter. A later "---" is ordinary text, such as a
    // rule.
    if (first) {
      first = false;
      if (bare == "---") {
        out += line;
        front_matter = true;
        continue;
      }
    }
    if (front_matter) {
      if (bare == "---" || bare == "...") {
        out += line;
        front_matter = false;
      } else {
        front_matter_line(out, line);
      }
      continue;
    }
    if (fence) {
      // Tested before the body is handled, since the closing line is what ends the fence mode and
      // must not be treated as content.
      if (closes_fence(line, *fence)) {
        out += line;
        fence.reset();
      } else if (fence->mermaid) {
        scrub_words(line, out, is_mermaid_keyword);
      } else {
        scrub_into(out, line);
      }
      continue;
    }
    Fence opened;
    // opens_fence has already written the line when it returns true, so ordinary_line must be
    // skipped.
    if (opens_fence(out, line, opened)) {
      fence = opened;
      continue;
    }
    ordinary_line(out, line);
  }
  return out;
}

}  // namespace quarnel::review::anonymize
