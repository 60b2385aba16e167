// Text, string literals and labels as the engine reads them, and inline markup.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "engine.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::pdfsource::markup {
namespace {

// Checks how text, string literals, labels and inline elements are written as the engine's markup.
// Tables of expected strings cover `escape`, `string`, `label`, `first_line` and
// `Writer::inline_`; after them, two round trips let the engine itself read back texts from
// `generated`. Those texts may hold the bytes 0x01 and 0x02, which `escape` and `string` drop, so
// the round trips remove them before comparing. The tests share no state, and the round trips skip
// when the engine's program is absent.
TEST(Escape, WritesMarkupCharactersWithABackslash) {
  // A full stop inside text gets a backslash before a letter or underscore (`a.b`, `a.é`, `x._y`)
  // but not before a digit, blank, comma or the end (`3.14`, `a. b`). An opening parenthesis is
  // escaped, a closing one is not. The literal with 0x01 is split in two because `\x01b` would be
  // read as a single hexadecimal escape.
  const std::pair<std::string, std::string> cases[] = {
      {"a.b", "a\\.b"},
      {"3.14", "3.14"},
      {"end.", "end."},
      {"wait...", "wait..."},
      {"x._y", "x\\.\\_y"},
      {"#tag (x)", "\\#tag \\(x)"},
      {"a\x01"
       "b\x02",
       "ab"},
      {"$*+-/<=>@[\\]_`~", "\\$\\*\\+\\-\\/\\<\\=\\>\\@\\[\\\\\\]\\_\\`\\~"},
      {"){}!\"'%&,:;?^|", "){}!\"'%&,:;?^|"},
      {"a.é", "a\\.é"},
      {"a. b", "a. b"},
      {"a.,", "a.,"},
      // digits, a full stop and a blank at a line's start would begin a numbered item
      {"2023. A year", "2023\\. A year"},
      {"  12.\tx", "  12\\.\tx"},
      {"7.", "7\\."},
      {"in 2023. A year", "in 2023. A year"},
      {"x\n2023. A", "x\n2023\\. A"},
      {"", ""},
  };
  for (const auto& [text, markup] : cases) EXPECT_EQ(escape(text), markup) << text;
}

TEST(Escape, StringsAndLabels) {
  EXPECT_EQ(string(""), "\"\"");
  EXPECT_EQ(string("a\\b\"c\td\ne\rf\x01\x02"), "\"a\\\\b\\\"c\\td\\ne\\rf\"");
  EXPECT_EQ(label(""), "");
  // An underscore is doubled because a single one opens and closes a coded character: a blank
  // becomes `_u20_`, é becomes `_ue9_`. Hyphen, full stop and colon stay as they are, and an empty
  // name gives no label at all.
  EXPECT_EQ(label("Intro_2"), "<qnv-Intro__2>");
  EXPECT_EQ(label("a b"), "<qnv-a_u20_b>");
  EXPECT_EQ(label("café"), "<qnv-caf_ue9_>");
  EXPECT_EQ(label("x-1.2:3"), "<qnv-x-1.2:3>");
  EXPECT_EQ(label("😀"), "<qnv-_u1f600_>");
}

TEST(Escape, FirstLine) {
  EXPECT_EQ(first_line("  one \r\ntwo"), "one");
  // The cut comes after 80 characters and adds an ellipsis; a line of exactly 80 stays whole.
  EXPECT_EQ(first_line(std::string(100, 'a')), std::string(80, 'a') + "\u2026");
  EXPECT_EQ(first_line(std::string(80, 'b')), std::string(80, 'b'));
  EXPECT_EQ(first_line(""), "");
}

doc::Inline text(std::string t) { return doc::Inline{doc::inl::Text{std::move(t)}, {}}; }

// The link text is fixed to "go", so expected markup differs only by target and classes. The
// classes decide whether the link is written as a button.
doc::Inline link(doc::LinkTarget target, std::vector<std::string> classes = {}) {
  doc::inl::Link l;
  l.target = std::move(target);
  l.children = {text("go")};
  structure::attrs::Attrs attrs;
  attrs.classes = std::move(classes);
  l.attrs = doc::Attributes(std::move(attrs));
  return doc::Inline{doc::Box<doc::inl::Link>(std::move(l)), {}};
}

doc::Inline image(std::string url, std::string alt) {
  doc::inl::Image i;
  i.url = std::move(url);
  i.alt = std::move(alt);
  return doc::Inline{doc::Box<doc::inl::Image>(std::move(i)), {}};
}

// The fixed name "check" comes back as the `alt` text in the expected markup.
doc::Inline icon(std::string svg) {
  return doc::Inline{doc::Box<doc::inl::Icon>(doc::inl::Icon{"check", std::move(svg)}), {}};
}

struct InlineCase {
  const char* what;
  doc::Inline in;
  std::string markup;
};

TEST(Inlines, EachKind) {
  quarnel::testing::Scratch scratch;
  // The file has to exist for the local image case, whose address `pics/a%20b.PNG?x=1` must lose
  // its query and have its blank decoded to reach it. Its content is just three letters, so the
  // case does not depend on real picture data.
  scratch.write("pics/a b.PNG", "png");
  const std::optional<std::filesystem::path> folder = scratch.root();
  const MathMap math;
  // The number written for a footnote comes from this map: "n" gives 3 although its reference
  // holds 1 and 1, and "m", which is not listed, gives nothing.
  const std::map<std::string, std::size_t, std::less<>> footnotes{{"n", 3}};
  const exports::DiagramMap diagrams;
  using K = doc::LinkTarget::Kind;
  doc::inl::Math display{" x^2 ", true, true};
  // Script and data addresses are recognised in any letter case and after leading blanks, and
  // leave only the link's text. An image path that climbs out of the folder is written as missing,
  // like one on the web. An icon gets its colour attributes inserted into the `svg` tag; one that
  // starts with an XML declaration is dropped.
  InlineCase cases[] = {
      {"soft break", {doc::inl::SoftBreak{}, {}}, " "},
      {"line break", {doc::inl::LineBreak{}, {}}, "\\\n"},
      {"code", {doc::inl::Code{"a\"b"}, {}}, "#raw(\"a\\\"b\")"},
      {"display math", {display, {}}, "#qnv-math-source(\"x^2\", display: true)"},
      {"emphasis", {doc::inl::Emphasis{{text("a")}}, {}}, "#emph[a]"},
      {"anchor link", link({K::Anchor, "Intro_2"}), "#link(<qnv-Intro__2>)[go]"},
      {"url link", link({K::External, "https://x.org/a"}), "#link(\"https://x.org/a\")[go]"},
      {"no target", link({K::Other, ""}), "go"},
      {"button", link({K::External, "https://x"}, {"md-button"}),
       "#strong[#link(\"https://x\")[go]]"},
      {"primary button", link({K::Other, ""}, {"md-button--primary"}), "#strong[go]"},
      {"javascript", link({K::External, "  JavaScript:alert(1)"}), "go"},
      {"vbscript", link({K::External, "vbscript:x"}), "go"},
      {"data", link({K::External, "DATA:text/html,x"}), "go"},
      {"web image", image("https://x.org/a.png", "A"),
       "#qnv-missing-image(\"A\", \"https://x.org/a.png\")"},
      {"local image", image("pics/a%20b.PNG?x=1", "B"), "#qnv-image(\"pics/a b.PNG\", alt: \"B\")"},
      {"image outside", image("../a.png", "C"), "#qnv-missing-image(\"C\", \"../a.png\")"},
      {"footnote",
       {doc::inl::FootnoteRef{"n", 1, 1}, {}},
       "\x01"
       "3\x02"},
      {"unknown footnote", {doc::inl::FootnoteRef{"m", 1, 1}, {}}, ""},
      {"raw html", {doc::inl::Html{"<b>"}, {}}, ""},
      {"icon", icon("<svg viewBox=\"0 0 1 1\"/>"),
       "#qnv-icon(\"<svg fill=\\\"currentColor\\\" color=\\\"currentColor\\\" viewBox=\\\"0 0 1 "
       "1\\\"/>\", alt: \"check\")"},
      {"xml icon", icon("<?xml version=\"1.0\"?><svg />"), ""},
      {"keys", {doc::inl::Keys{{{"ctrl", "Ctrl"}, {std::nullopt, "C"}}}, {}}, "#\"Ctrl+C\""},
      {"annotation", {doc::inl::Annotation{4}, {}}, "#super[4]"},
      {"span", {doc::inl::Span{{text("a.b")}}, {}}, "a\\.b"},
  };
  // One writer serves all the cases, so anything an inline left behind in it could show up in a
  // later result.
  Writer writer(math, footnotes, folder, diagrams);
  for (const auto& c : cases) {
    std::string out;
    writer.inline_(c.in, out);
    EXPECT_EQ(out, c.markup) << c.what;
  }
}

// Strings the engine must read back as written: markup characters, full stops, digits and
// line starts mixed, single blanks only (runs fold) and no quotes or "..." (typography).
std::vector<std::string> generated(std::size_t count) {
  // Repeated entries raise the odds of a draw: the full stop appears three times, the blank and
  // the underscore twice.
  const std::vector<std::string> alphabet = {
      "#", "$", "(", "*", "+", "-", "/",  "<", "=", ">", "@",    "[",    "\\", "]", "_", "`",
      "~", ".", ".", ".", "1", "2", "0",  "a", "Z", ")", "{",    "}",    "!",  "%", "&", ",",
      ":", ";", "?", "^", "|", "é", "中", "😀", " ", " ", "\x01", "\x02", "x",  "_"};
  // The fixed seed and the plain remainder give the same texts on every run and platform, so a
  // failure can be repeated.
  std::mt19937 random(109);
  std::vector<std::string> out;
  while (out.size() < count) {
    std::string s;
    const std::size_t n = 1 + random() % 12;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& piece = alphabet[random() % alphabet.size()];
      if (piece == " " && (s.empty() || s.back() == ' ')) continue;
      if (piece == "." && s.ends_with(".")) continue;
      s += piece;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // The checks above see only direct neighbours. A blank, 0x01 and another blank pass them but
    // leave two blanks once the control byte is gone, so the visible text is tested again and a
    // bad one is drawn anew.
    std::string visible;
    for (const char c : s)
      if (c != 0x01 && c != 0x02) visible += c;
    if (visible.empty() || visible.back() == ' ' || visible.front() == ' ' ||
        visible.find("  ") != std::string::npos || visible.find("..") != std::string::npos)
      continue;
    out.push_back(s);
  }
  return out;
}

// The texts of an evaluated markup file, one per paragraph: the content's repr holds one
// child per line.
std::vector<std::string> paragraphs(const std::string& repr) {
  // Starts with one open paragraph, since a break only separates paragraphs.
  std::vector<std::string> out(1);
  std::istringstream lines(repr);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "sequence(" || line == ")") continue;
    std::string_view item(line);
    if (item.starts_with("  ")) item.remove_prefix(2);
    if (item.ends_with(",")) item.remove_suffix(1);
    if (item == "parbreak()") {
      out.emplace_back();
    } else if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
      out.back() += item.substr(1, item.size() - 2);
    } else {
      // Anything but plain text is kept in angle brackets, so a character the engine took for
      // markup shows up as a mismatch instead of vanishing.
      out.back() += "<" + std::string(item) + ">";
    }
  }
  return out;
}

TEST(Escape, TheEngineReadsEscapedTextBackAsWritten) {
  if (!std::filesystem::exists(engine::engine_program()))
    GTEST_SKIP() << "the engine's developer command is not built";
  const auto texts = generated(10000);
  quarnel::testing::Scratch scratch;
  // A blank line after each text makes it a paragraph of its own. The texts hold no line breaks,
  // so paragraph i belongs to text i.
  std::string markup;
  for (const auto& s : texts) {
    markup += escape(s) + "\n\n";
  }
  const auto file = scratch.write("texts.mrv", markup);
  const std::string program = engine::engine_program().string();
  const auto read =
      paragraphs(engine::run(program + " eval " + file.string() + " --mode markup 2>&1"));
  // Must stop the test when it fails, because the loop indexes `read` by the number of texts. More
  // entries are allowed, such as an empty one after a final break.
  ASSERT_GE(read.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string visible;
    for (const char c : texts[i])
      if (c != 0x01 && c != 0x02) visible += c;
    EXPECT_EQ(read[i], visible) << escape(texts[i]);
  }
}

TEST(Escape, TheEngineReadsStringsAndLabelsAsWritten) {
  if (!std::filesystem::exists(engine::engine_program()))
    GTEST_SKIP() << "the engine's developer command is not built";
  quarnel::testing::Scratch scratch;
  const auto texts = generated(2000);
  // Builds one array of true-or-false checks, two per text, so a single engine run covers all
  // 2000.
  std::string code = "(";
  std::string expected = "(";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string visible;
    // Lengths are in bytes: "aé" counts 3, and the appended tab, line feed, carriage return and
    // quote add 4, giving 7.
    for (const char c : texts[i])
      if (c != 0x01 && c != 0x02) visible += c;
    // The engine's length of the literal is that of the text it stands for.
    code += "str.len(" + string(texts[i] + "\t\n\r\"") +
            ") == " + std::to_string(visible.size() + 4) + ", type(" + label(texts[i]) +
            ") == label, ";
  }
  code += ").all(x => x)";
  const auto file = scratch.write("strings.mrv", code);
  const std::string out = engine::run(engine::engine_program().string() + " eval " + file.string() +
                                      " --mode code 2>&1");
  // Compares only the first four characters, so a line break after the result does not matter; an
  // error message fails here and is shown up to 2000 characters.
  EXPECT_EQ(out.substr(0, 4), "true") << out.substr(0, 2000);
}

}  // namespace
}  // namespace quarnel::pdfsource::markup
