/*
 * Feeds configuration text to parse_yaml and parse_toml and checks the raw settings, warnings and
 * error lines, then works outward to scheme and path checks, find_config's climb through parent
 * folders and load's finished site. The parser tests need no disk; the others build trees in a
 * Scratch folder and often rewrite the same configuration between steps, so the order of steps
 * inside them matters. Two kinds of failure are kept apart: a parse error with its line, and a
 * loaded site that carries a problem text and falls back to defaults.
 */
#include "quarnel/site/site.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "fixture.hpp"
#include "readers.hpp"

namespace quarnel::site {
namespace {

using testing::Scratch;
namespace fs = std::filesystem;

// Returns the extension names in order. A parse failure is recorded by EXPECT_TRUE and gives an
// empty list, so a caller that expects an empty list still fails on bad YAML.
std::vector<std::string> names(const std::string& yaml) {
  auto raw = parse_yaml(yaml);
  EXPECT_TRUE(raw) << (raw ? "" : raw.error().message);
  std::vector<std::string> out;
  if (raw) {
    for (const auto& e : raw->extensions) out.push_back(e.name);
  }
  return out;
}

TEST(SiteTest, ExtensionForms) {
  // Names, names keying options, mappings, and every kind of item that gives nothing.
  const std::string yaml =
      "site_name: Demo\n"
      "markdown_extensions:\n"
      "  - toc:\n"
      "      permalink: true\n"
      "  - admonition\n"
      "  - pymdownx.emoji:\n"
      "      emoji_index: !!python/name:material.extensions.emoji.twemoji\n"
      "      emoji_generator: !!python/name:material.extensions.emoji.to_svg\n"
      "  - pymdownx.superfences:\n"
      "      custom_fences:\n"
      "        - name: mermaid\n"
      "          format: !!python/name:pymdownx.superfences.fence_code_format\n"
      "  - {pymdownx.tabbed: {alternate_style: true}, 12: x, attr_list: }\n"
      "  - 42\n"
      "  - [nested]\n"
      "  - !ENV X\n"
      "  - 'md_in_html'\n";
  // The one-line mapping gives its string keys, pymdownx.tabbed and attr_list, and skips the key
  // 12, which is a number. 42, [nested] and the value tagged !ENV give nothing, while the quoted
  // md_in_html is a string.
  EXPECT_EQ(names(yaml),
            (std::vector<std::string>{"toc", "admonition", "pymdownx.emoji", "pymdownx.superfences",
                                      "pymdownx.tabbed", "attr_list", "md_in_html"}));
  EXPECT_EQ(names("markdown_extensions:\n  footnotes: {}\n  pymdownx.keys:\n"),
            (std::vector<std::string>{"footnotes", "pymdownx.keys"}));
  // A lone string is neither a list nor a mapping, so it names no extension.
  EXPECT_EQ(names("markdown_extensions: keys\n"), std::vector<std::string>{});
  // A plain 12 is a number by the core schema and leaves the name unset; the !!str tag makes 5 a
  // string.
  auto raw = parse_yaml("site_name: 12\ndocs_dir: !!str 5\n");
  EXPECT_EQ(raw->name, std::nullopt);
  EXPECT_EQ(raw->docs_dir, "5");
  // A list at the top level is not an error: it gives empty settings.
  EXPECT_EQ(parse_yaml("- a\n- b\n")->extensions.size(), 0u);
  EXPECT_EQ(parse_yaml("")->name, std::nullopt);
  EXPECT_EQ(parse_yaml("site_name: one\n---\nsite_name: two\n")->name, "one");
  // The second document is broken YAML, and the lack of an error shows that it is not parsed.
  EXPECT_EQ(parse_yaml("site_name: one\n---\n[\n")->name, "one");
}

// The reader hands out empty documents without end for some text; only the first is read.
TEST(SiteTest, TextOfEndlessEmptyDocumentsReadsAsEmpty) {
  for (const char* text : {",", ",,\n,", "site_name: x\n---\n,\n"}) {
    const auto raw = parse_yaml(text);
    ASSERT_TRUE(raw) << text << ": " << raw.error().message;
    EXPECT_TRUE(raw->warnings.empty()) << text;
  }
  EXPECT_EQ(parse_yaml("site_name: x\n---\n,\n")->name, "x");
}

TEST(SiteTest, GuardLimits) {
  // Builds depth nested mappings, one per line, each indented two spaces more than the last;
  // nested(2) is "k:" and then "  k: v".
  auto nested = [](int depth) {
    std::string s;
    for (int i = 1; i < depth; ++i)
      s += std::string(static_cast<std::size_t>(2 * i - 2), ' ') + "k:\n";
    return s + std::string(static_cast<std::size_t>(2 * depth - 2), ' ') + "k: v\n";
  };
  EXPECT_TRUE(parse_yaml(nested(64)));
  auto deep = parse_yaml(nested(65));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "nested too deeply");
  EXPECT_EQ(deep.error().line, 65u);
  std::string dashes, braces;
  for (int i = 0; i < 100000; ++i) dashes += "- ";
  for (int i = 0; i < 60000; ++i) braces += "{a: ";
  // Unclosed input far past the limit, as flow lists, block lists and flow mappings. The guard has
  // to stop each one early, before the reader's recursion can use up the stack.
  for (const std::string& text : {std::string(200000, '['), dashes, braces}) {
    auto flow = parse_yaml(text);
    ASSERT_FALSE(flow);
    EXPECT_EQ(flow.error().message, "nested too deeply");
  }

  auto aliases = [](int n) {
    std::string s = "a: &x v\nl:\n";
    for (int i = 0; i < n; ++i) s += "  - *x\n";
    return s;
  };
  EXPECT_TRUE(parse_yaml(aliases(64)));
  auto many = parse_yaml(aliases(65));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message, "more than 64 aliases");
  EXPECT_EQ(many.error().line, 67u);

  // Nine levels of ten aliases each: a billion nodes if expanded.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each list holds ten aliases of the list before it, so the expanded size grows about tenfold
  // per line.
  for (int i = 1; i < 7; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
    for (int j = 1; j < 10; ++j) bomb += ", " + prev;
    bomb += "]\n";
  }
  auto big = parse_yaml(bomb);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "more than 100000 nodes with aliases expanded");
  EXPECT_EQ(big.error().line, 5u);

  // Aliases count their anchor's levels where they stand: the top mapping, 34 lists and an
  // alias of 30 lists is 65 levels, though neither text nests past 64.
  auto nest = [](int levels, const std::string& inside) {
    return std::string(static_cast<std::size_t>(levels), '[') + inside +
           std::string(static_cast<std::size_t>(levels), ']');
  };
  // The top mapping and 33 lists are 34 open levels, and the alias adds 30: exactly 64.
  EXPECT_TRUE(parse_yaml("a: &x " + nest(30, "v") + "\nb: " + nest(33, "*x") + "\n"));
  auto stacked = parse_yaml("a: &x " + nest(30, "v") + "\nb: " + nest(34, "*x") + "\n");
  ASSERT_FALSE(stacked);
  EXPECT_EQ(stacked.error().message, "nested too deeply");
  EXPECT_EQ(stacked.error().line, 2u);

  // The alias stands inside the list that its own anchor names, so that list is still open when
  // the alias is met.
  auto recursive = parse_yaml("nav: &n\n  - a.md\n  - *n\n");
  ASSERT_FALSE(recursive);
  EXPECT_EQ(recursive.error().message, "recursive alias");
  EXPECT_EQ(recursive.error().line, 3u);
  EXPECT_FALSE(parse_yaml("a: &r [x, *r]\n"));

  auto syntax = parse_yaml("a: 1\nb: [unclosed\n");
  ASSERT_FALSE(syntax);
  EXPECT_GE(syntax.error().line, 2u);
}

TEST(SiteTest, Navigation) {
  auto raw = parse_yaml(
      "nav:\n"
      "  - index.md\n"
      "  - Guide: guide.md\n"
      "  - 'Guide: guide.md'\n"
      "  - Home: https://example.org\n"
      "  - ftp://x\n"
      "  - ftp://x\n"
      "  - Mail: mailto:a@b\n"
      "  - api/*.md\n"
      "  - API: api/*.md\n"
      "  - Part:\n"
      "    - a.md\n"
      "    - 3\n"
      "  - 7\n");
  ASSERT_TRUE(raw && raw->nav);
  using K = NavItem::Kind;
  // A glob with a title becomes a section with the glob as its one child, while a bare glob stays
  // an entry without a title.
  const std::vector<NavItem> want = {
      {K::Page, std::nullopt, "index.md", {}},
      {K::Page, "Guide", "guide.md", {}},
      {K::Link, "Home", "https://example.org", {}},
      {K::Link, "Mail", "mailto:a@b", {}},
      {K::Glob, std::nullopt, "api/*.md", {}},
      {K::Section, "API", "", {{K::Glob, std::nullopt, "api/*.md", {}}}},
      {K::Section, "Part", "", {{K::Page, std::nullopt, "a.md", {}}}},
  };
  EXPECT_EQ(*raw->nav, want);
  EXPECT_EQ(raw->warnings, (std::vector<std::string>{"unsupported link in nav: Guide: guide.md",
                                                     "unsupported link in nav: ftp://x"}));
  EXPECT_TRUE(has_scheme("C:x"));
  EXPECT_FALSE(has_scheme("a b:c"));
  EXPECT_FALSE(has_scheme(""));
  EXPECT_TRUE(external_url("HTTPS://x"));
  // Taking off the leading "./" must not let the ".." behind it through.
  EXPECT_EQ(resolve("/d", "./../x"), std::nullopt);
  EXPECT_EQ(resolve("/d", "/x"), std::nullopt);
  EXPECT_EQ(resolve("/d", "././a/./b.md")->native(), "/d/a/b.md");
  EXPECT_EQ(resolve("/d", "")->native(), "/d");
}

TEST(SiteTest, NavigationForms) {
  using K = NavItem::Kind;
  struct Case {
    std::string yaml;             // one nav item
    std::optional<NavItem> want;  // nothing: dropped
    std::vector<std::string> warnings;
  };
  // A bare external link is its own title, while a bare page has none. C:/x.md counts as having
  // the scheme C. a/://b is refused too, although the slash before the colon keeps it from having
  // a scheme. Quoting matters: true is a boolean and is dropped, 'true' is a page.
  const Case cases[] = {
      {"a.md", NavItem{K::Page, std::nullopt, "a.md", {}}, {}},
      {"''", NavItem{K::Page, std::nullopt, "", {}}, {}},
      {"https://x.org", NavItem{K::Link, "https://x.org", "https://x.org", {}}, {}},
      {"HTTP://X", NavItem{K::Link, "HTTP://X", "HTTP://X", {}}, {}},
      {"mailto:a@b", NavItem{K::Link, "mailto:a@b", "mailto:a@b", {}}, {}},
      {"ftp://x", std::nullopt, {"unsupported link in nav: ftp://x"}},
      {"C:/x.md", std::nullopt, {"unsupported link in nav: C:/x.md"}},
      {"a/://b", std::nullopt, {"unsupported link in nav: a/://b"}},
      {"{Files: ftp://x}", std::nullopt, {"unsupported link in nav: ftp://x"}},
      {"{Site: mailto:a@b}", NavItem{K::Link, "Site", "mailto:a@b", {}}, {}},
      {"{T: '**/*.md'}",
       NavItem{K::Section, "T", "", {{K::Glob, std::nullopt, "**/*.md", {}}}},
       {}},
      {"'*'", NavItem{K::Glob, std::nullopt, "*", {}}, {}},
      {"{First: a.md, Second: b.md}", NavItem{K::Page, "First", "a.md", {}}, {}},
      {"{Empty: []}", NavItem{K::Section, "Empty", "", {}}, {}},
      {"{Outer: [{Inner: [x.md]}]}",
       NavItem{K::Section,
               "Outer",
               "",
               {{K::Section, "Inner", "", {{K::Page, std::nullopt, "x.md", {}}}}}},
       {}},
      {"{1: a.md}", std::nullopt, {}},         // a title that is a number
      {"{T: {nested: x}}", std::nullopt, {}},  // a target that is a mapping
      {"{T: 3}", std::nullopt, {}},
      {"{}", std::nullopt, {}},
      {"~", std::nullopt, {}},
      {"!!python/name:os.system x", std::nullopt, {}},
      {"[a.md]", std::nullopt, {}},
      {"true", std::nullopt, {}},
      {"'true'", NavItem{K::Page, std::nullopt, "true", {}}, {}},
      {"yes", NavItem{K::Page, std::nullopt, "yes", {}}, {}},  // a string to YAML 1.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto raw = parse_yaml("nav:\n  - " + c.yaml + "\n");
    ASSERT_TRUE(raw) << raw.error().message;
    // nav is set in each case, even when its one entry is dropped: a missing nav and an empty one
    // are different results.
    ASSERT_TRUE(raw->nav);
    if (c.want) {
      ASSERT_EQ(raw->nav->size(), 1u);
      EXPECT_EQ(raw->nav->front(), *c.want);
    } else {
      EXPECT_TRUE(raw->nav->empty());
    }
    EXPECT_EQ(raw->warnings, c.warnings);
  }
  // A string or a mapping in place of the list leaves nav unset, while the [] below sets it to an
  // empty list.
  EXPECT_FALSE(parse_yaml("nav: index.md\n")->nav);
  EXPECT_FALSE(parse_yaml("nav: {a: b}\n")->nav);
  auto empty = parse_yaml("nav: []\n");
  ASSERT_TRUE(empty->nav);
  EXPECT_TRUE(empty->nav->empty());
  // The same classification from TOML.
  auto toml = parse_toml(
      "[project]\nnav = [\"ftp://x\", {A = \"https://a\"}, {B = \"g/*.md\"}, {C = 1}, 2, {}]\n");
  // {C = 1}, 2 and {} are dropped without a warning, just like a number or an empty mapping in
  // YAML.
  ASSERT_TRUE(toml && toml->nav);
  EXPECT_EQ(*toml->nav,
            (std::vector<NavItem>{{K::Link, "A", "https://a", {}},
                                  {K::Section, "B", "", {{K::Glob, std::nullopt, "g/*.md", {}}}}}));
  EXPECT_EQ(toml->warnings, std::vector<std::string>{"unsupported link in nav: ftp://x"});
}

TEST(SiteTest, SchemesAndResolving) {
  struct Scheme {
    std::string_view text;
    bool scheme;
  };
  // A scheme starts with a letter and goes on with letters, digits, "+", "-" or "." up to the
  // colon. Nothing need follow the colon, and an underscore or a slash before it rules a scheme
  // out.
  const Scheme schemes[] = {{"a:", true},     {"C:", true},      {"x+y-z.1:rest", true},
                            {"1a:", false},   {":a", false},     {"a", false},
                            {"a_b:c", false}, {"ab/c:d", false}, {"", false}};
  for (const Scheme& c : schemes) EXPECT_EQ(has_scheme(c.text), c.scheme) << c.text;
  EXPECT_TRUE(external_url("MailTo:x"));
  EXPECT_FALSE(external_url("http:/x"));
  EXPECT_FALSE(external_url("ftp://x"));

  struct Resolve {
    std::string_view entry;
    std::optional<std::string> want;
  };
  // Once "./" is gone, ".//a.md" is an absolute path, so it is refused. ".." is refused even in
  // a/../b.md, which would stay inside /d. The NUL case passes its length, 3, because a plain
  // literal would end at the NUL byte.
  const Resolve cases[] = {
      {"a.md", "/d/a.md"},
      {"./././a.md", "/d/a.md"},
      {".//a.md", std::nullopt},
      {"a//b/./c.md", "/d/a/b/c.md"},
      {"a/../b.md", std::nullopt},
      {"./../x", std::nullopt},
      {"/abs", std::nullopt},
      {"..", std::nullopt},
      {".", "/d"},
      {"dir/", "/d/dir"},
      {std::string_view("a\0b", 3), std::nullopt},
  };
  for (const Resolve& c : cases) {
    auto got = resolve("/d", c.entry);
    if (c.want) {
      ASSERT_TRUE(got) << c.entry;
      EXPECT_EQ(got->native(), *c.want) << c.entry;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.entry;
    }
  }
}

TEST(SiteTest, InvalidUtf8NamesAndContents) {
  Scratch s;
  fs::path folder = s.dir("caf\xff");
  s.write("caf\xff/mkdocs.yml",
          "site_name: Caf\xff\n"
          "nav:\n"
          "  - \xfe.md\n"
          "  - ftp://\xff\n"
          "  - \"\\xff\"\n");
  // The docs folder does not exist, yet the search can start there and finds the file in its
  // parent.
  auto cfg = find_config(folder / "docs");
  ASSERT_TRUE(cfg);
  // The path keeps its raw byte, because a replaced one would name a different folder.
  EXPECT_EQ(*cfg, folder / "mkdocs.yml");
  auto site = load(*cfg);
  ASSERT_TRUE(site);
  EXPECT_EQ(site->problem, std::nullopt);
  // In the contents a byte that is not valid UTF-8 becomes U+FFFD (EF BF BD); the name, the nav
  // target and the warning below all show it.
  EXPECT_EQ(site->name, "Caf\xEF\xBF\xBD");
  ASSERT_TRUE(site->nav);
  ASSERT_EQ(site->nav->size(), 2u);
  EXPECT_EQ((*site->nav)[0].target, "\xEF\xBF\xBD.md");
  EXPECT_EQ((*site->nav)[1].target, "\xC3\xBF");  // the escape names U+00FF
  EXPECT_EQ(site->warnings,
            std::vector<std::string>{"unsupported link in nav: ftp://\xEF\xBF\xBD"});
  EXPECT_EQ(site->docs_dir, folder / "docs");
}

TEST(SiteTest, HostileYamlNeverCrashes) {
  // Mutations of a real configuration: every result is a value (the sanitizer builds
  // watch the memory).
  const std::string seed =
      "site_name: &n Demo\nnav:\n  - Home: index.md\n  - Part: [a.md, {B: b/*.md}]\n"
      "  - *n\nmarkdown_extensions:\n  - toc: {permalink: true}\n  - !!python/name:x y\n"
      "docs_dir: \"d\\u0000\"\nx: [&a {k: v}, *a, *a]\n";
  // The explicit NUL near the end is one of the characters to insert. sizeof counts it, and the -1
  // below leaves out just the terminator.
  const char alphabet[] = "-:[]{}&*!|>'\"#,?%@`\n \t\\\0\xff";
  // A fixed seed gives the same mutations on every run, so a failing round can be repeated.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 2000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // The +1 lets an insert land at the end and keeps the modulus above zero when the text is
      // empty. The overwrite and erase cases therefore check that a character exists at that
      // place.
      const std::size_t at = rng() % (text.size() + 1);
      const char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        case 0:
          text.insert(at, 1, c);
          break;
        case 1:
          if (at < text.size()) text[at] = c;
          break;
        default:
          if (at < text.size()) text.erase(at, 1 + rng() % 4);
          break;
      }
    }
    auto raw = parse_yaml(text);
    // Either outcome is accepted, but an error has to name a line counted from 1.
    if (!raw) {
      EXPECT_GE(raw.error().line, 1u);
    }
  }
  // The lengths are given because the first two strings hold NUL bytes, which would cut a plain
  // literal short. The last one starts with a UTF-8 byte order mark.
  for (const std::string& text : {std::string("a: b\0c\n", 7), std::string("\0\0\0a", 4),
                                  std::string("\xef\xbb\xbfsite_name: x\n")}) {
    auto raw = parse_yaml(text);
    if (!raw) {
      EXPECT_GE(raw.error().line, 1u);
    }
  }
}

TEST(SiteTest, ExtensionTables) {
  auto names_of = [](const std::vector<structure::dialect::ExtensionEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  };
  auto root = toml::parse(
      "[pymdownx.tabbed]\n[pymdownx.emoji]\n[markdown.extensions.toc]\n[markdown.other]\n"
      "[toc.x]\n[plain]\n[pymdownx.nested.deeper]\n");
  ASSERT_TRUE(root);
  std::vector<structure::dialect::ExtensionEntry> out;
  // The dotted headers arrive as nested tables, and the walk joins their names again. It goes one
  // level below pymdownx, so [pymdownx.nested.deeper] counts as pymdownx.nested, and [toc.x]
  // counts as toc. The order follows the key bytes at each level, not the place in the file.
  toml_extensions("", *root, out);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"markdown.extensions.toc", "markdown.other",
                                                     "plain", "pymdownx.emoji", "pymdownx.nested",
                                                     "pymdownx.tabbed", "toc"}));
  // The key 3 is a number, not a string, so it names no extension.
  auto yaml = parse_yaml("markdown_extensions: {b: 1, a: {x: 1}, 3: c}\n");
  EXPECT_EQ(names_of(yaml->extensions), (std::vector<std::string>{"b", "a"}));  // file order
}

TEST(SiteTest, Toml) {
  auto raw = parse_toml(
      "site_name = \"outside\"\n"
      "[project]\n"
      "site_name = \"Zen\"\n"
      "nav = [\"index.md\", {Guide = \"g.md\"}, {Part = [\"a.md\", 3]}]\n"
      "[project.markdown_extensions.pymdownx.tabbed]\n"
      "alternate_style = true\n"
      "[project.markdown_extensions.markdown.extensions.details]\n"
      "[project.markdown_extensions.attr_list]\n"
      "[project.markdown_extensions.toc.deep]\n");
  ASSERT_TRUE(raw);
  // The site_name above [project] belongs to the root table and is ignored.
  EXPECT_EQ(raw->name, "Zen");
  std::vector<std::string> got;
  for (const auto& e : raw->extensions) got.push_back(e.name);
  EXPECT_EQ(got, (std::vector<std::string>{"attr_list", "markdown.extensions.details",
                                           "pymdownx.tabbed", "toc"}));
  ASSERT_TRUE(raw->nav);
  EXPECT_EQ(raw->nav->size(), 3u);
  // Part keeps a.md and drops the number 3.
  EXPECT_EQ((*raw->nav)[2].items.size(), 1u);
  auto list = parse_toml("[project]\nmarkdown_extensions = [\"keys\", {b = 1, a = 2}, 3]\n");
  // "keys" gives one entry, the table gives two in key order, a before b, and the 3 gives none.
  ASSERT_EQ(list->extensions.size(), 3u);
  EXPECT_EQ(list->extensions[1].name, "a");
  EXPECT_FALSE(parse_toml("site_name = \"x\"\n")->name);
  EXPECT_FALSE(parse_toml("[project]\n")->nav);
  auto bad = parse_toml("[project]\nsite_name = \n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().line, 2u);
  EXPECT_EQ(bad.error().message.find('\n'), std::string::npos) << bad.error().message;
  auto late = parse_toml("[project]\n\n\n\"unclosed = 1\n");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().line, 4u);
}

TEST(SiteTest, FindConfig) {
  Scratch s;
  fs::path deep = s.dir("a/b/c/d/e/f/g/h");
  s.write("a/mkdocs.yml", "");
  // From g the climb passes f, e, d, c and b, so a is the seventh folder examined; from h it would
  // be the eighth.
  EXPECT_EQ(find_config(s.root() / "a/b/c/d/e/f/g"), s.root() / "a/mkdocs.yml");  // 6 up
  EXPECT_EQ(find_config(deep), std::nullopt);                                     // 7 up
  // A .git that is a file, as in a linked worktree, marks a repository root just as a folder does.
  // It cuts off a/mkdocs.yml, which lies within reach of d.
  s.write("a/b/c/.git", "gitdir: x\n");
  EXPECT_EQ(find_config(s.root() / "a/b/c/d"), std::nullopt);
  // A folder named mkdocs.yml is not a configuration, so the search goes on to mkdocs.yaml.
  s.dir("a/b/c/d/mkdocs.yml");
  s.write("a/b/c/d/mkdocs.yaml", "");
  EXPECT_EQ(find_config(s.root() / "a/b/c/d"), s.root() / "a/b/c/d/mkdocs.yaml");
  // zensical.toml comes before the mkdocs names in the same folder.
  s.write("a/b/c/d/zensical.toml", "");
  EXPECT_EQ(find_config(s.root() / "a/b/c/d"), s.root() / "a/b/c/d/zensical.toml");
}

TEST(SiteTest, FindConfigBoundaries) {
  Scratch s;
  s.write("site/mkdocs.yml", "");
  s.dir("site/docs/guide/deep/x/y/z/w");
  EXPECT_EQ(find_config(s.root() / "site/docs/guide"), s.root() / "site/mkdocs.yml");  // 2 up
  // The seventh folder is the last one examined; a trailing separator names the same folder.
  EXPECT_EQ(find_config(s.root() / "site/docs/guide/deep/x/y/z"), s.root() / "site/mkdocs.yml");
  EXPECT_EQ(find_config(fs::path(s.root().native() + "/site/docs/guide/deep/x/y/z//")),
            s.root() / "site/mkdocs.yml");
  EXPECT_EQ(find_config(s.root() / "site/docs/guide/deep/x/y/z/w"), std::nullopt);

  // A repository root stops the search, but its own configuration is found.
  s.dir("site/docs/repo/.git");
  s.dir("site/docs/repo/sub");
  EXPECT_EQ(find_config(s.root() / "site/docs/repo/sub"), std::nullopt);
  s.write("site/docs/repo/mkdocs.yaml", "");
  EXPECT_EQ(find_config(s.root() / "site/docs/repo/sub"), s.root() / "site/docs/repo/mkdocs.yaml");

  // Links are followed: a dangling one does not count, one to a file does.
  s.dir("links");
  fs::create_symlink(s.root() / "nowhere.yml", s.root() / "links/zensical.toml");
  fs::create_symlink(s.root() / "site/mkdocs.yml", s.root() / "links/mkdocs.yml");
  EXPECT_EQ(find_config(s.root() / "links"), s.root() / "links/mkdocs.yml");
  s.dir("linked/mkdocs.yml");
  fs::create_directory_symlink(s.root() / "site/docs", s.root() / "linked/mkdocs.yaml");
  // A folder and a link to a folder carry candidate names here, and neither counts as a file.
  EXPECT_EQ(find_config(s.root() / "linked"), std::nullopt);

  // The explicit length keeps the NUL byte in the path, which must find nothing rather than be cut
  // to "site".
  EXPECT_EQ(find_config(fs::path(std::string("site\0x", 6))), std::nullopt);
  EXPECT_EQ(find_config(s.root() / "does/not/exist"), std::nullopt);
}

TEST(SiteTest, Load) {
  Scratch s;
  s.dir("site/docs");
  s.dir("outside");
  s.dir("site/sub");
  auto cfg = s.write("site/mkdocs.yml", "site_name: S\nmarkdown_extensions: [pymdownx.keys]\n");
  auto site = load(cfg);
  ASSERT_TRUE(site);
  EXPECT_EQ(site->docs_dir, s.root() / "site/docs");
  EXPECT_EQ(site->name, "S");
  EXPECT_TRUE(site->dialect.keys && site->dialect.site);
  EXPECT_EQ(site->config, cfg);

  struct Case {
    std::string docs_dir;
    std::string docs;  // relative to the scratch root; empty: load fails
  };
  // ../outside exists and makes load fail; ../missing does not exist and is kept as written, dots
  // included. sub exists, so sub/../docs names a real folder and comes out as site/docs.
  const Case cases[] = {{"docs_dir: .", "site"},
                        {"docs_dir: ''", "site"},
                        {"docs_dir: ../outside", ""},
                        {"docs_dir: ../missing", "site/../missing"},
                        {"docs_dir: sub/../docs", "site/docs"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.docs_dir);
    s.write("site/mkdocs.yml", c.docs_dir + "\n");
    auto r = load(cfg);
    if (c.docs.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message,
                "mkdocs.yml: docs_dir is outside the site's folder; showing the folder instead");
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->docs_dir, s.root() / c.docs);
    }
  }

  // A NUL byte in docs_dir would name the existing "docs" folder to the system.
  s.write("site/mkdocs.yml", "docs_dir: \"docs\\0x\"\n");
  auto nul = load(cfg);
  ASSERT_TRUE(nul);
  // The comparison is on the full strings; the 7 counts the slash, docs, the NUL and x.
  EXPECT_EQ(nul->docs_dir.native(), (s.root() / "site").native() + std::string("/docs\0x", 7));

  // The long line is a valid YAML comment, so size is the one reason to refuse the file. The name
  // on the first line stays unset, and the default docs folder applies.
  s.write("site/mkdocs.yml", "site_name: S\n" + std::string(300000, '#') + "\n");
  auto big = load(cfg);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->problem, "mkdocs.yml: too large");
  EXPECT_EQ(big->name, std::nullopt);
  EXPECT_EQ(big->docs_dir, s.root() / "site/docs");
  structure::dialect::Dialect only_site;
  only_site.site = true;
  EXPECT_EQ(big->dialect, only_site);

  s.write("site/mkdocs.yml", "markdown_extensions: [keys]\nx: &a [*a]\n");
  auto rec = load(cfg);
  EXPECT_EQ(rec->problem, "mkdocs.yml:2: recursive alias");
  EXPECT_EQ(rec->dialect, only_site);

  auto toml = s.write("site/zensical.toml", "[project]\nsite_name = \"Z\"\nnav = [\n");
  auto zen = load(toml);
  ASSERT_TRUE(zen && zen->problem);
  EXPECT_TRUE(zen->problem->starts_with("zensical.toml:")) << *zen->problem;

  fs::remove(cfg);
  // Opening a FIFO for reading normally waits for a writer, so a plain open would hang the test
  // here.
  ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0);
  auto fifo = load(cfg);  // must not block
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->problem, "mkdocs.yml: not a regular file");
  fs::remove(cfg);
  s.dir("site/mkdocs.yml");
  EXPECT_EQ(load(cfg)->problem, "mkdocs.yml: not a regular file");
  // site/docs is empty, so the system's own error text appears, after the bare file name instead
  // of the whole path.
  EXPECT_EQ(load(s.root() / "site/docs/mkdocs.yml/x.yml")->problem,
            "x.yml: No such file or directory");
  // mkdocs.yml is a folder by now, and the zensical.toml written earlier is found even though its
  // contents do not parse.
  EXPECT_EQ(find_config(s.root() / "site/docs"), toml);
}

}  // namespace
}  // namespace quarnel::site

namespace quarnel::site {
namespace {

// "INHERIT" reads the base settings a site builds on: inside the site's folder, a bounded
// chain, and the file's own settings over the base's.
TEST(SiteTest, Inherit) {
  Scratch s;
  s.dir("site/docs");
  s.dir("site/config");
  s.dir("site/book");
  // This file exists, so its refusal below comes from its place outside the site, not from a
  // failed read.
  s.write("outside.yml", "markdown_extensions: [pymdownx.keys]\n");
  s.write(
      "site/config/base.yml",
      "site_name: Base\ndocs_dir: book\nmarkdown_extensions:\n  - admonition\n  - pymdownx.tabbed\n");
  // base.yml is looked up beside chain.yml in config, not beside mkdocs.yml: there is no
  // site/base.yml.
  s.write("site/config/chain.yml", "INHERIT: base.yml\nmarkdown_extensions: [pymdownx.details]\n");
  // A file that inherits itself is ended by the limit on the length of a chain.
  s.write("site/loop.yml", "INHERIT: loop.yml\n");
  s.write("site/broken.yml", "site_name: [\n");
  const fs::path cfg = s.root() / "site/mkdocs.yml";
  struct Case {
    std::string text;
    std::optional<std::string> problem;
    std::optional<std::string> name;
    std::string docs;  // relative to the scratch root
    bool tabbed, details, keys;
  };
  // Extensions add up along the chain: the first case has tabbed from the base and keys of its
  // own. A site_name or docs_dir in the inheriting file replaces the base's. The docs_dir in
  // config/base.yml gives site/book, so it counts from the site's folder and not from config.
  // INHERIT: 12 is not a string and is ignored without a problem.
  const Case cases[] = {
      {"INHERIT: config/base.yml\nmarkdown_extensions: [pymdownx.keys]\n", std::nullopt, "Base",
       "site/book", true, false, true},
      {"INHERIT: config/base.yml\nsite_name: Own\ndocs_dir: docs\n", std::nullopt, "Own",
       "site/docs", true, false, false},
      {"INHERIT: config/chain.yml\n", std::nullopt, "Base", "site/book", true, true, false},
      {"INHERIT: ../outside.yml\n",
       "mkdocs.yml: INHERIT ../outside.yml is not a file inside the site's folder; it is not read",
       std::nullopt, "site/docs", false, false, false},
      {"INHERIT: missing.yml\n",
       "mkdocs.yml: INHERIT missing.yml is not a file inside the site's folder; it is not read",
       std::nullopt, "site/docs", false, false, false},
      {"INHERIT: loop.yml\n",
       "mkdocs.yml: INHERIT goes more than 8 files deep; the rest is not read", std::nullopt,
       "site/docs", false, false, false},
      {"INHERIT: broken.yml\n", "mkdocs.yml: broken.yml:2: ", std::nullopt, "site/docs", false,
       false, false},
      {"INHERIT: config\n", "mkdocs.yml: config: not a regular file", std::nullopt, "site/docs",
       false, false, false},
      {"INHERIT: 12\nsite_name: N\n", std::nullopt, "N", "site/docs", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    s.write("site/mkdocs.yml", c.text);
    auto site = load(cfg);
    ASSERT_TRUE(site);
    // An expected text that ends in ": " is compared as a prefix, because what follows is the YAML
    // reader's own wording.
    if (c.problem && c.problem->ends_with(": ")) {
      ASSERT_TRUE(site->problem);
      EXPECT_TRUE(site->problem->starts_with(*c.problem)) << *site->problem;
    } else {
      EXPECT_EQ(site->problem, c.problem);
    }
    EXPECT_EQ(site->name, c.name);
    EXPECT_EQ(site->docs_dir, s.root() / c.docs);
    EXPECT_EQ(site->dialect.tabbed, c.tabbed);
    EXPECT_EQ(site->dialect.details, c.details);
    EXPECT_EQ(site->dialect.keys, c.keys);
  }
}

}  // namespace
}  // namespace quarnel::site
