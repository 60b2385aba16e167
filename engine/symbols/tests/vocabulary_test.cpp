/*
 * Checks the symbol tables as data: names and their order, sizes, values, deprecation messages and
 * the rule that a value is one grapheme cluster. Tests of particular entries resolve a dotted path
 * with at() and often compare the text that listing() builds, while rules for the whole vocabulary
 * go through walk(), which visits the entries from root() down. Expected names come from a text
 * file beside the tests, so adding or renaming an entry means updating that file and the fixed
 * counts together. The tests only read the shared tables and do not depend on each other's order.
 */
#include "morvane/symbols/vocabulary.hpp"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::symbols {
namespace {

// Each piece before the last must name a module, because its module pointer is followed without a
// look at the kind. "sym.control.ack" passes through sym and control and returns the entry ack.
const Entry& at(const Module& m, std::string_view path) {
  const Module* module = &m;
  const Entry* e = nullptr;
  while (true) {
    const std::size_t dot = path.find('.');
    // Without a dot, find gives npos and substr takes all that is left, so the last piece needs no
    // case of its own.
    e = module->find(path.substr(0, dot));
    // The path has been shortened along the way, so the message shows only the part not yet
    // resolved.
    if (e == nullptr) throw std::runtime_error("no entry " + std::string(path));
    if (dot == std::string_view::npos) return *e;
    module = e->module;
    path.remove_prefix(dot + 1);
  }
}

// "mods=value" items joined by spaces, "-" standing for empty modifiers.
std::string listing(const Entry& e) {
  std::string out;
  // Variants keep their table order, so comparing a listing pins the order as well as the values.
  for (const Variant& v : e.variants) {
    if (!out.empty()) out += ' ';
    out += v.modifiers.empty() ? std::string("-") : std::string(v.modifiers);
    out += '=';
    out += v.value;
  }
  return out;
}

// Reads lines of the form "sym.gender: name, name" into a map from module path to names in file
// order. Each line must contain ": ". A file that cannot be opened gives an empty map, which the
// caller's size check catches.
std::map<std::string, std::vector<std::string>> expected_names() {
  std::ifstream in(QUARNEL_SOURCE_DIR "/engine/symbols/tests/vocabulary_names.txt");
  std::map<std::string, std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    std::vector<std::string> names;
    std::stringstream items(line.substr(colon + 2));
    std::string name;
    // Splitting at commas leaves the following space on each name, so leading spaces are cut off.
    while (std::getline(items, name, ','))
      names.push_back(name.substr(name.find_first_not_of(' ')));
    out[line.substr(0, colon)] = names;
  }
  return out;
}

// Visits a module's entry before the entries inside it and hands on the full dotted path, so
// "sym.control" comes before "sym.control.ack". The module passed in at the start is not visited
// itself, having no entry here.
void walk(const Module& m, const std::string& prefix, const auto& visit) {
  for (const Entry& e : m.entries) {
    visit(prefix + std::string(e.name), e);
    if (e.kind == Entry::Kind::Module) walk(*e.module, prefix + std::string(e.name) + ".", visit);
  }
}

// Empty text is refused, so an empty modifier piece, as in "a..b", fails the invariants test.
// Plain range comparisons keep the result independent of the locale.
bool ascii_letters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

TEST(Vocabulary, RootHoldsEmojiThenSym) {
  // emoji before sym is also the ascending order that Module::find relies on.
  ASSERT_EQ(root().entries.size(), 2u);
  EXPECT_EQ(root().entries[0].name, "emoji");
  EXPECT_EQ(root().entries[1].name, "sym");
  for (const Entry& e : root().entries) {
    EXPECT_EQ(e.kind, Entry::Kind::Module);
    EXPECT_EQ(e.deprecation, nullptr);
  }
  // Compares addresses: the root must lead to the very objects the accessors return, not to equal
  // copies.
  EXPECT_EQ(root().entries[1].module, &sym());
  EXPECT_EQ(root().entries[0].module, &emoji());
}

TEST(Vocabulary, NamesAreTheStoredOnesInOrder) {
  const auto expected = expected_names();
  ASSERT_EQ(expected.size(), 4u);
  std::map<std::string, std::vector<std::string>> actual;
  for (const char* path : {"sym", "sym.control", "sym.gender", "emoji"}) {
    const Module& m = *at(root(), path).module;
    for (const Entry& e : m.entries) actual[path].emplace_back(e.name);
  }
  // The vectors compare element by element, so a name that is right but out of order fails too.
  EXPECT_EQ(actual, expected);
}

TEST(Vocabulary, ShapeOfSym) {
  std::size_t single = 0, lists = 0, variants = 0, modules = 0, without_default = 0;
  for (const Entry& e : sym().entries) {
    // A comparison adds 0 or 1, so the three kinds are counted side by side; 169 + 128 + 2 makes
    // up the 299 entries.
    single += e.kind == Entry::Kind::Single;
    modules += e.kind == Entry::Kind::Module;
    if (e.kind == Entry::Kind::Variants) {
      ++lists;
      variants += e.variants.size();
      // Looking at the first variant is enough, because the invariants test allows a default with
      // empty modifiers only there.
      without_default += !e.variants.front().modifiers.empty();
    }
  }
  EXPECT_EQ(sym().entries.size(), 299u);
  EXPECT_EQ(single, 169u);
  EXPECT_EQ(lists, 128u);
  EXPECT_EQ(variants, 990u);
  EXPECT_EQ(modules, 2u);
  EXPECT_EQ(without_default, 45u);
  EXPECT_EQ(at(sym(), "arrow").variants.size(), 154u);
  // Together with the size of `arrow` above, this makes 154 the length of the longest list in sym.
  for (const Entry& e : sym().entries) {
    if (e.kind == Entry::Kind::Variants) {
      EXPECT_LE(e.variants.size(), 154u) << e.name;
    }
  }

  const Module& control = *at(sym(), "control").module;
  EXPECT_EQ(control.entries.size(), 32u);
  EXPECT_EQ(std::count_if(control.entries.begin(), control.entries.end(),
                          [](const Entry& e) { return e.kind == Entry::Kind::Single; }),
            31);
  // `dc` is the one entry of the 32 in control that is not single, and it has no default.
  EXPECT_EQ(listing(at(sym(), "control.dc")), "one=␑ two=␒ three=␓ four=␔");
  const Module& gender = *at(sym(), "gender").module;
  EXPECT_EQ(gender.entries.size(), 5u);
  EXPECT_EQ(emoji().entries.size(), 772u);
}

// Checks what lookup and selection rest on: names and modifiers made of ASCII letters, no empty
// variant list, a default only in first place, no two variants with the same modifiers in any
// order, and sorted names.
TEST(Vocabulary, TablesKeepTheirInvariants) {
  std::size_t checked = 0;
  walk(root(), "", [&](const std::string& path, const Entry& e) {
    ++checked;
    EXPECT_TRUE(ascii_letters(e.name)) << path;
    if (e.kind != Entry::Kind::Variants) return;
    // Inside the lambda a failed ASSERT returns from this one visit, so the walk still goes on to
    // the remaining entries.
    ASSERT_FALSE(e.variants.empty()) << path;
    std::vector<std::vector<std::string_view>> sets;
    for (std::size_t i = 0; i < e.variants.size(); ++i) {
      const Variant& v = e.variants[i];
      if (v.modifiers.empty()) {
        EXPECT_EQ(i, 0u) << path << ": a default after the first variant";
      }
      // The two calls make separate sets, so iterators must be comparable between sets over the
      // same text.
      std::vector<std::string_view> pieces(v.modifier_set().begin(), v.modifier_set().end());
      for (auto p : pieces) EXPECT_TRUE(ascii_letters(p)) << path << " " << v.modifiers;
      // Sorting makes "l.r" and "r.l" equal, so the second would be reported as a duplicate.
      // Repeats are kept, which leaves "man.man" distinct from "man".
      std::sort(pieces.begin(), pieces.end());
      EXPECT_EQ(std::find(sets.begin(), sets.end(), pieces), sets.end())
          << path << " " << v.modifiers;
      sets.push_back(std::move(pieces));
    }
  });
  // The root's two entries, then those of sym, control, gender and emoji: 1110 visits. A module
  // counts as an entry of its parent.
  EXPECT_EQ(checked, 2u + 299u + 32u + 5u + 772u);
  // Strict order also rules out duplicate names, and the binary search in Module::find needs it.
  // Byte-wise, capitals come first, so Alpha stands before alpha. The root's own two entries are
  // not compared here, as the walk never visits the root; the first test pins them.
  walk(root(), "", [](const std::string& path, const Entry& e) {
    if (e.kind != Entry::Kind::Module) return;
    for (std::size_t i = 1; i < e.module->entries.size(); ++i) {
      EXPECT_LT(e.module->entries[i - 1].name, e.module->entries[i].name) << path;  // byte-wise
    }
  });
}

// Every value is one extended grapheme cluster of one to five code points.
TEST(Vocabulary, EveryValueIsOneGraphemeCluster) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  auto check = [&](const std::string& path, std::string_view value) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    // Code points and UTF-16 units differ: the default handholding emoji has 5 code points but 8
    // units. The limit is on code points, while the boundary below is measured in units like
    // u.length().
    const int32_t code_points = u.countChar32();
    EXPECT_GE(code_points, 1) << path;
    EXPECT_LE(code_points, 5) << path;
    // The iterator works on `u`, which therefore has to outlive the calls that follow.
    it->setText(u);
    it->first();
    // The first boundary after the start must be the end of the text; an earlier one means a
    // second cluster.
    EXPECT_EQ(it->next(), u.length()) << path << " holds more than one grapheme cluster";
  };
  walk(root(), "", [&](const std::string& path, const Entry& e) {
    if (e.kind == Entry::Kind::Single) check(path, e.single);
    for (const Variant& v : e.variants) check(path + "." + std::string(v.modifiers), v.value);
  });
}

TEST(Vocabulary, TellingRows) {
  struct Row {
    const char* path;
    const char* listing;
  };
  // Spaces and variation selectors are written as escapes because they cannot be told apart by
  // eye. Some values appear under two names, such as r.double and rr in tack, and both must stay
  // listed.
  const Row rows[] = {
      {"sym.dots", "h.c=⋯ h=… v=⋮ down=⋱ up=⋰"},
      {"sym.eq",
       "-== ast=⩮ star=≛ o=⊜ colon=≕ dot=≐ dots=≑ dots.down=≒ dots.up=≓ def=≝ delta=≜ equi=≚ est=≙ "
       "gt=⋝ lt=⋜ m=≞ not=≠ prec=⋞ quest=≟ succ=⋟ triple=≡ triple.not=≢ quad=≣"},
      {"sym.gt",
       "-=> o=⧁ dot=⋗ quest=⩼ approx=⪆ arc=⪧ arc.eq=⪩ closed=⊳ closed.eq=⊵ closed.eq.not=⋭ "
       "closed.not=⋫ double=≫ double.nested=⪢ eq=≥ eq.slant=⩾ eq.lt=⋛ eq.not=≱ equiv=≧ lt=≷ "
       "lt.not=≹ neq=⪈ napprox=⪊ nequiv=≩ not=≯ ntilde=⋧ tilde=≳ tilde.not=≵ tri=⊳ tri.eq=⊵ "
       "tri.eq.not=⋭ tri.not=⋫ triple=⋙ triple.nested=⫸"},
      {"sym.tack",
       "r=⊢ r.not=⊬ r.long=⟝ r.short=⊦ r.double=⊨ rr=⊨ r.double.not=⊭ rr.not=⊭ rrr=⫢ l=⊣ "
       "l.long=⟞ l.short=⫞ l.double=⫤ ll=⫤ t=⊥ t.big=⟘ t.double=⫫ tt=⫫ t.short=⫠ b=⊤ "
       "b.big=⟙ b.double=⫪ bb=⫪ b.short=⫟ l.r=⟛"},
      {"sym.bowtie",
       "stroked=⋈ stroked.big=⨝ stroked.big.l=⟕ stroked.big.r=⟖ stroked.big.l.r=⟗ filled=⧓ "
       "filled.l=⧑ filled.r=⧒"},
      {"sym.quote",
       "double=\" single=' l.double=“ l.single=‘ r.double=” r.single=’ chevron.l.double=« "
       "chevron.l.single=‹ chevron.r.double=» chevron.r.single=› high.double=‟ high.single=‛ "
       "low.double=„ low.single=‚"},
      {"sym.space",
       "-=\u0020 nobreak=\u00A0 nobreak.narrow=\u202F en=\u2002 quad=\u2003 third=\u2004 "
       "quarter=\u2005 sixth=\u2006 med=\u205F fig=\u2007 punct=\u2008 thin=\u2009 hair=\u200A"},
      {"sym.epsilon", "-=ε alt=ϵ alt.rev=϶"},
      {"sym.join", "-=⨝ r=⟖ l=⟕ l.r=⟗"},
      {"sym.gender.female", "-=♀\uFE0E double=⚢ male=⚤"},
      {"sym.gender.male", "-=♂\uFE0E double=⚣ female=⚤ stroke=⚦ stroke.t=⚨ stroke.r=⚩"},
      {"emoji.handholding",
       "-=🧑\u200D🤝\u200D🧑 man.man=👬 woman.man=👫 woman.woman=👭"},
      {"emoji.arrow",
       "r.filled=➡\uFE0F r.hook=↪\uFE0F r.soon=🔜 l.filled=⬅\uFE0F l.hook=↩\uFE0F l.back=🔙 "
       "l.end=🔚 t.filled=⬆\uFE0F t.curve=⤴\uFE0F t.top=🔝 b.filled=⬇\uFE0F b.curve=⤵\uFE0F "
       "l.r=↔\uFE0F l.r.on=🔛 t.b=↕\uFE0F bl=↙\uFE0F br=↘\uFE0F tl=↖\uFE0F tr=↗\uFE0F"},
  };
  for (const Row& r : rows) EXPECT_EQ(listing(at(root(), r.path)), r.listing) << r.path;

  struct Single {
    const char* path;
    const char* value;
  };
  const Single singles[] = {
      {"sym.alpha", "α"},           {"sym.omega", "ω"},         {"sym.Alpha", "Α"},
      {"sym.Omega", "Ω"},           {"sym.control.ack", "␆"},   {"sym.control.nul", "␀"},
      {"sym.control.sp", "␠"},      {"sym.control.del", "␡"},   {"sym.control.nl", "␤"},
      {"sym.gender.intersex", "⚥"}, {"sym.gender.neuter", "⚲"}, {"sym.gender.trans", "⚧\uFE0E"},
  };
  for (const Single& s : singles) {
    const Entry& e = at(root(), s.path);
    EXPECT_EQ(e.kind, Entry::Kind::Single) << s.path;
    EXPECT_EQ(e.single, s.value) << s.path;
  }

  const Entry& arrow = at(sym(), "arrow");
  // Taking the first four elements of a shorter span is undefined, so the size is asserted
  // beforehand.
  ASSERT_GE(arrow.variants.size(), 4u);
  // The arrow list is too long to spell out, so a temporary entry around its first four variants
  // lets listing() print just those.
  EXPECT_EQ(
      listing(Entry{"", Entry::Kind::Variants, {}, arrow.variants.first(4), nullptr, nullptr}),
      "r=→ r.long.bar=⟼ r.bar=↦ r.curve=⤷");
  const auto lr = std::find_if(arrow.variants.begin(), arrow.variants.end(),
                               [](const Variant& v) { return v.modifiers == "l.r"; });
  ASSERT_NE(lr, arrow.variants.end());
  // The bare character can also be shown as an emoji, so sym stores it with the text presentation
  // selector U+FE0E.
  EXPECT_EQ(lr->value, "↔\uFE0E");
}

// Compares complete lists in both directions, so a deprecated variant without a row here fails
// just as a row without its variant does.
TEST(Vocabulary, Deprecations) {
  struct Row {
    const char* entry;
    const char* modifiers;
    const char* value;
    const char* message;
  };
  const Row rows[] = {
      {"sym.gt", "tri", "⊳", "`gt.tri` is deprecated, use `gt.closed` instead"},
      {"sym.gt", "tri.eq", "⊵", "`gt.tri.eq` is deprecated, use `gt.closed.eq` instead"},
      {"sym.gt", "tri.eq.not", "⋭",
       "`gt.tri.eq.not` is deprecated, use `gt.closed.eq.not` instead"},
      {"sym.gt", "tri.not", "⋫", "`gt.tri.not` is deprecated, use `gt.closed.not` instead"},
      {"sym.lt", "tri", "⊲", "`lt.tri` is deprecated, use `lt.closed` instead"},
      {"sym.lt", "tri.eq", "⊴", "`lt.tri.eq` is deprecated, use `lt.closed.eq` instead"},
      {"sym.lt", "tri.eq.not", "⋬",
       "`lt.tri.eq.not` is deprecated, use `lt.closed.eq.not` instead"},
      {"sym.lt", "tri.not", "⋪", "`lt.tri.not` is deprecated, use `lt.closed.not` instead"},
      {"sym.tack", "r.double", "⊨",
       "`tack.double` is deprecated, use repeated letters instead, e.g., `tack.rr`"},
      {"sym.tack", "r.double.not", "⊭",
       "`tack.double` is deprecated, use repeated letters instead, e.g., `tack.rr.not`"},
      {"sym.tack", "l.double", "⫤",
       "`tack.double` is deprecated, use repeated letters instead, e.g., `tack.ll`"},
      {"sym.tack", "t.double", "⫫",
       "`tack.double` is deprecated, use repeated letters instead, e.g., `tack.tt`"},
      {"sym.tack", "b.double", "⫪",
       "`tack.double` is deprecated, use repeated letters instead, e.g., `tack.bb`"},
  };
  std::vector<std::string> found;
  walk(root(), "", [&](const std::string& path, const Entry& e) {
    for (const Variant& v : e.variants) {
      if (v.deprecation != nullptr)
        found.push_back(path + " " + std::string(v.modifiers) + " " + std::string(v.value) + " " +
                        v.deprecation);
    }
  });
  std::vector<std::string> expected;
  for (const Row& r : rows)
    expected.push_back(std::string(r.entry) + " " + r.modifiers + " " + r.value + " " + r.message);
  // The walk follows table order and the rows their own, so both are sorted before comparing.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  // Deprecation of a whole entry is stored apart from that of its variants; `join` is the only
  // entry that has it.
  std::vector<std::string> entries;
  walk(root(), "", [&](const std::string& path, const Entry& e) {
    if (e.deprecation != nullptr) entries.push_back(path + ": " + e.deprecation);
  });
  EXPECT_EQ(entries,
            std::vector<std::string>{"sym.join: `join` is deprecated, use `bowtie.big` instead"});
}

}  // namespace
}  // namespace morvane::symbols
