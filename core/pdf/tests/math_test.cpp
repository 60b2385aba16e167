/*
 * Checks how formulas travel from Markdown to the main source: they are collected from the
 * document tree, filtered by complexity, converted through a callback and written out either
 * converted or as their source. The helpers build that tree and return just the main text, so the
 * tests can search it for the calls written for each formula. The last test covers the built-in
 * converter and the rewriting of cases.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/pdfsource/markup.hpp"

namespace quarnel::pdf {
namespace {

namespace markup = pdfsource::markup;

doc::Document tree(std::string_view md) {
  return docbuild::from_source(md, util::format::Format::Markdown, std::nullopt, {});
}

std::string main_of(std::string_view md, bool skip_math, const markup::MathConvert& convert) {
  const exports::ExportOptions options;
  const auto job = exports::Job::checked(options);
  return pdfsource::morvane_from(*job, tree(md), md, skip_math, nullptr, convert).main;
}

TEST(MathFilter, NestingAndLengthLimits) {
  const std::string braces64 = std::string(64, '{') + "x" + std::string(64, '}');
  const std::string braces65 = std::string(65, '{') + "x" + std::string(65, '}');
  const std::string braces70 = std::string(70, '{') + "x" + std::string(70, '}');
  const std::pair<std::string, bool> cases[] = {
      {"x^{y^{z}}", false},
      {"\\frac{a}{b}", false},
      {braces64, false},  // a peak of exactly 64 passes
      {braces65, true},
      {braces70, true},
      {"\\begin{a}\\begin{b}x\\end{b}\\end{a}", false},
      {"\\left(\\right)\\end\\end\\end x", false},  // ends never go below 0
  };
  for (const auto& [s, dropped] : cases)
    EXPECT_EQ(markup::math_too_complex(s), dropped) << s.substr(0, 40);
}

TEST(MathSnippets, FilteredSortedAndEachOnce) {
  const std::string long_ok(10000, 'x');
  const std::string too_long(10001, 'x');
  // "$b$" and "$ b $" count as one formula, since the outer spaces are dropped. Formulas in lists,
  // tables and footnotes are found, but not the one in inline code. The one of 10001 characters
  // and the one with 70 nested braces are filtered out, while 10000 characters still pass.
  const std::string md = "$b$ and $a$ and $ b $\n\n- $c$\n\n| h |\n|---|\n| $d$ |\n\n$" + long_ok +
                         "$ $" + too_long + "$ $" + std::string(70, '{') + std::string(70, '}') +
                         "$ and `$code$` [^1]\n\n[^1]: $e$\n";
  const std::vector<std::string> got = markup::math_snippets(tree(md));
  const std::vector<std::string> expected = {"a", "b", "c", "d", "e", long_ok};
  EXPECT_EQ(got, expected);
}

TEST(MathConvert, OnItsOwnThreadOncePerFormulaAndNotWithoutMath) {
  std::vector<std::string> seen;
  std::string thread;
  const markup::MathConvert convert = [&](std::string_view s) -> std::optional<std::string> {
    char buf[32] = {};
    ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
    thread = buf;
    seen.emplace_back(s);
    if (s == "\\bad") return std::nullopt;
    return "conv(" + std::string(s) + ")";
  };
  const std::string main = main_of("$a$, $a$, $\\bad$ and $$b$$", false, convert);
  EXPECT_EQ(thread, "qnv-math");
  // Sorted, not in document order: the backslash comes before the letters in ASCII. The repeated
  // "$a$" is converted once, and its result is written in both places.
  EXPECT_EQ(seen, (std::vector<std::string>{"\\bad", "a", "b"}));
  EXPECT_NE(main.find("#qnv-math(\"conv(a)\"), #qnv-math(\"conv(a)\")"), std::string::npos);
  // A formula the converter gives up on is written as its source, with the backslash escaped for
  // the string literal: \bad becomes "\\bad".
  EXPECT_NE(main.find("#qnv-math-source(\"\\\\bad\")"), std::string::npos);
  EXPECT_NE(main.find("#qnv-math(\"conv(b)\", display: true)"), std::string::npos);
  seen.clear();
  (void)main_of("No math here", false, convert);
  EXPECT_TRUE(seen.empty());
  // With skip_math set the converter is not called at all, so seen stays empty and even a
  // convertible formula is written as its source.
  const std::string skipped = main_of("$a$", true, convert);
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(skipped.find("#qnv-math-source(\"a\")"), std::string::npos);
}

TEST(MathConvert, TheBuiltInConverterAndTheCasesRewrite) {
  EXPECT_TRUE(convert_math("\\frac{a}{b}"));
  EXPECT_FALSE(convert_math("\\nosuchcommand x"));
  // An & directly inside cases( ) gets "quad" after it. One inside a nested call, an escaped one
  // and one outside the parentheses stay as they are, so "cases(f(a & b) & c)" changes only at its
  // second &.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"cases(a & b, c & d)", "cases(a & quad b, c & quad d)"},
      {"cases(f(a & b) & c)", "cases(f(a & b) & quad c)"},
      {"a & b", "a & b"},
      {"cases(a \\& b & c)", "cases(a \\& b & quad c)"},
      {"cases(a) & b", "cases(a) & b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(markup::rewrite_cases(in), out) << in;
}

}  // namespace
}  // namespace quarnel::pdf
