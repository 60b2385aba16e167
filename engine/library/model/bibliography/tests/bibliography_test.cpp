// Bibliography sources decoded by format and guess, their key checks and memo, and the
// casting of citation style names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/csl/archive.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/library/model/bibliography/sources.hpp"
#include "morvane/library/model/bibliography/style.hpp"

namespace morvane::library {
namespace {

Loaded bytes(std::string_view text, std::uint64_t span = 1) {
  return Loaded{syntax::Spanned<LoadSource>{LoadSource{}, syntax::Span::from_raw(span)},
                Bytes::from(std::string(text))};
}

Loaded file(std::string_view name, std::string_view text) {
  auto path = syntax::VirtualPath().join(name);
  auto id = syntax::RootedPath(std::nullopt, *path).intern();
  return Loaded{syntax::Spanned<LoadSource>{LoadSource{*id}, syntax::Span::detached()},
                Bytes::from(std::string(text))};
}

std::string message(const SourceResult<std::shared_ptr<const Bibliography>>& r) {
  return r ? std::string("ok") : std::string(r.error()[0].message.view());
}

constexpr std::string_view kBib = "@book{knuth84, title={The TeXbook}, year=1984}\n";
constexpr std::string_view kYaml = "- id: doe\n  title: A\n";

TEST(BibliographySources, ReaderByLowerCasedExtension) {
  struct Case {
    std::string_view name, text, expected;
  };
  const Case cases[] = {
      {"refs.BIB", kBib, "ok"},
      {"refs.YML", kYaml, "ok"},
      {"refs.yaml", kYaml, "ok"},
      {"refs.json", kYaml, "unknown bibliography format (must be .yaml/.yml or .bib)"},
      {"refs", kBib, "unknown bibliography format (must be .yaml/.yml or .bib)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message(Bibliography::decode({file(c.name, c.text)})), c.expected) << c.name;
  }
}

TEST(BibliographySources, BytesAreGuessed) {
  struct Case {
    std::string_view text, starts;
  };
  const Case cases[] = {
      {kYaml, "ok"},
      {kBib, "ok"},
      // Neither reads it; braces at least as many as colons: the BibLaTeX error.
      {"@book{a: {", "failed to parse BibLaTeX ("},
      {"@book{a:", "failed to parse BibLaTeX ("},
      // More colons: the YAML error.
      {"@book{a: b: c:", "failed to parse YAML ("},
      // Nothing BibLaTeX could read at all: the YAML error.
      {"just: [text", "failed to parse YAML ("},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(message(Bibliography::decode({bytes(c.text, 7)})).starts_with(c.starts)) << c.text;
  }
}

TEST(BibliographySources, KeysInOrderAndDuplicatesListed) {
  auto two = Bibliography::decode({bytes("- id: b\n- id: a\n", 11), bytes(kBib, 11)});
  ASSERT_TRUE(two);
  std::vector<std::string> keys;
  for (const auto& [key, entry] : (*two)->entries()) keys.push_back(entry.id);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "knuth84"}));
  EXPECT_TRUE((*two)->contains(utils::PicoStr::intern("a")));
  EXPECT_FALSE((*two)->contains(utils::PicoStr::intern("c")));

  auto thrice = Bibliography::decode(
      {bytes("- id: x\n- id: y\n- id: x\n", 12), bytes("- id: x\n- id: y\n", 12)});
  EXPECT_EQ(message(thrice), "duplicate bibliography keys: x, x, y");
  EXPECT_EQ(message(Bibliography::decode({bytes("- id: ''\n", 13)})),
            "bibliography contains entry with empty key");
}

TEST(BibliographySources, OneCallDecodesOnce) {
  const std::size_t before = Bibliography::decodings();
  auto a = Bibliography::decode({bytes(kBib, 21)});
  auto b = Bibliography::decode({bytes(kBib, 21)});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(Bibliography::decodings(), before + 1);
  // Trimmed by the engine's eviction, it is read again.
  memo::evict(0);
  ASSERT_TRUE(Bibliography::decode({bytes(kBib, 21)}));
  EXPECT_EQ(Bibliography::decodings(), before + 2);
  // Another place is another bibliography.
  auto c = Bibliography::decode({bytes(kBib, 22)});
  ASSERT_TRUE(c);
  EXPECT_NE((*c)->identity(), (*a)->identity());
}

TEST(BibliographySources, BiblatexErrorFormatting) {
  EXPECT_EQ(format_biblatex_error({}).message.view(),
            "failed to parse BibLaTeX (something went wrong)");
  const csl::BibError huge{csl::BibError::Kind::Parse, "x", 5, std::size_t{1} << 40};
  const LoadError e = format_biblatex_error({huge});
  const auto* range = std::get_if<ReportTextPos::Range>(&e.position->v);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->range.end, 0xFFFFFFFFu);
}

Value str(std::string_view s) { return Value(Str{SharedString(s)}); }

TEST(CitationStyles, NamesCast) {
  struct Case {
    std::string_view written, reads_back, error;
    bool warns;
  };
  const Case cases[] = {
      {"apa", "apa", "", false},
      {"american-psychological-association", "apa", "", false},
      {"institute-of-electrical-and-electronics-engineers", "ieee", "", false},
      {"modern-language-association", "mla-8", "", false},
      {"mla-8", "mla-8", "", true},
      {"vancouver", "vancouver", "", true},
      {"MLA-8", "", "unknown style: MLA-8", false},
      {"no-such-style", "", "unknown style: no-such-style", false},
      {"my-style.csl", "my-style.csl", "", false},
  };
  for (const Case& c : cases) {
    auto s = Cast<CslSource>::from(str(c.written));
    if (!c.error.empty()) {
      ASSERT_FALSE(s) << c.written;
      EXPECT_EQ(s.error().message().view(), c.error);
      continue;
    }
    ASSERT_TRUE(s) << c.written;
    EXPECT_EQ(Cast<CslSource>::into(*s), str(c.reads_back)) << c.written;
    EXPECT_EQ(s->named() != nullptr && s->named()->deprecation.has_value(), c.warns) << c.written;
  }
  auto mla = Cast<CslSource>::from(str("mla-8"));
  EXPECT_EQ(mla->named()->deprecation->view(),
            "style `\"mla-8\"` has been deprecated in favor of `\"modern-language-association\"`");
  // A path is never looked up, a name is never a path.
  EXPECT_EQ(Cast<CslSource>::from(str("my-style.csl"))->named(), nullptr);
  EXPECT_NE(Cast<CslSource>::from(str("ieee"))->named(), nullptr);
}

TEST(CitationStyles, ArchivedStylesShared) {
  const auto apa = *Cast<CslSource>::from(str("apa"));
  const auto full = *Cast<CslSource>::from(str("american-psychological-association"));
  EXPECT_EQ(apa, full);
  const CslStyle a = CslStyle::from_archived(apa.named()->index);
  const CslStyle b = CslStyle::from_archived(full.named()->index);
  EXPECT_EQ(a.shared().get(), b.shared().get());
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_EQ(style_unsuitable(apa),
            "CSL style \"APA Style 7th edition\" is not suitable for bibliographies");
  EXPECT_EQ(style_unsuitable(CslSource{DataSource{}}),
            "CSL style is not suitable for bibliographies");
}

TEST(CitationStyles, DataStyles) {
  const Bytes text = Bytes::from(csl::archived_text(*csl::find_archived("apa")));
  auto a = CslStyle::from_data(text);
  auto b = CslStyle::from_data(Bytes::from(std::string(text.view())));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->shared().get(), b->shared().get());
  EXPECT_NE(a->identity(), CslStyle::from_archived(*csl::find_archived("apa")).identity());
  auto bad = CslStyle::from_data(Bytes::from("\xff"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.view().starts_with("failed to convert to string"));
  auto junk = CslStyle::from_data(Bytes::from("<style/>"));
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().message.view().starts_with("failed to load CSL style ("));
}

}  // namespace
}  // namespace morvane::library
