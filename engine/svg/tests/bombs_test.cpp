// Inputs built to exhaust the builder: each ends in a tree or one of its errors, within
// the element and size bounds, never in unbounded work.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "morvane/svg/svg.hpp"

namespace morvane::svg {
namespace {

// The peak memory of this process so far, in kilobytes (each case runs in a process of
// its own under ctest).
long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

constexpr long kPeakLimitKb = 1536L * 1024;

std::string svg(std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(body) + "</svg>";
}

TEST(SvgBombs, AMillionMarkersStopAtTheBudget) {
  std::string points;
  points.reserve(8'000'000);
  for (int i = 0; i < 1'000'000; ++i)
    points += std::to_string(i % 1000) + "," + std::to_string(i / 1000) + " ";
  const std::string doc =
      svg("<marker id=\"m\"><rect width=\"1\" height=\"1\"/></marker>"
          "<polyline marker-mid=\"url(#m)\" points=\"" +
          points + "\"/>");
  auto t = Tree::from_data(doc, Options{});
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, Error::Kind::ElementsLimitReached);
  EXPECT_LT(peak_kb(), kPeakLimitKb);
}

TEST(SvgBombs, HugeDataAndHugeNumbers) {
  // A path of 100 MB is refused before it is read.
  std::string path = "<path d=\"M0 0";
  path.reserve(100u << 20);
  while (path.size() < (100u << 20)) path += " L1 1";
  auto big = Tree::from_data(svg(path + "\"/>"), Options{});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, Error::Kind::ElementsLimitReached);
  // NaN and overflowing numbers are invalid attributes: their defaults hold.
  auto odd = Tree::from_data(
      svg("<rect id=\"a\" x=\"NaN\" width=\"1e308\" height=\"1e999\"/>"
          "<path id=\"p\" d=\"M0 0 L1e308 1e308 L nan 3\"/>"
          "<g id=\"g\" transform=\"scale(1e308) translate(1e308)\"><rect width=\"2\" height=\"2\"/></g>"),
      Options{});
  ASSERT_TRUE(odd);
  const std::string d = describe(*odd);
  EXPECT_EQ(d.find("#a"), std::string::npos) << d;  // no height: nothing drawn
  EXPECT_NE(d.find("path #p bbox 0 0 1e+308x1e+308"), std::string::npos) << d;
  EXPECT_NE(d.find("group #g\n"), std::string::npos) << d;  // the transform is ignored
  EXPECT_LT(peak_kb(), kPeakLimitKb);                       // the path text itself is most of it
}

TEST(SvgBombs, DeepNestingEnds) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "<g>";
  body += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < 5000; ++i) body += "</g>";
  auto t = Tree::from_data(svg(body), Options{});
  // libxml2 refuses depths past its own limit, and ours cuts what it lets through.
  if (!t) {
    EXPECT_NE(t.error().kind, Error::Kind::NotUtf8);
  }
}

TEST(SvgBombs, LongReferenceChainsEnd) {
  // Each mask, clip and pattern refers to the next: a hundred thousand references
  // resolved inside one another.
  const struct {
    const char* open;
    const char* close;
    const char* user;
  } kinds[] = {
      {"<mask id=\"r{}\" mask=\"url(#r{n})\">", "</mask>", "<rect mask=\"url(#r0)\""},
      {"<clipPath id=\"r{}\" clip-path=\"url(#r{n})\">", "</clipPath>",
       "<rect clip-path=\"url(#r0)\""},
      {"<pattern id=\"r{}\" width=\"4\" height=\"4\"><rect fill=\"url(#r{n})\" width=\"2\" "
       "height=\"2\"/>",
       "</pattern>", "<rect fill=\"url(#r0)\""},
  };
  for (const auto& k : kinds) {
    std::string body;
    for (int i = 0; i < 100'000; ++i) {
      std::string open = k.open;
      open.replace(open.find("{}"), 2, std::to_string(i));
      open.replace(open.find("{n}"), 3, std::to_string(i + 1));
      body += open + "<rect width=\"1\" height=\"1\"/>" + k.close;
    }
    body += std::string(k.user) + " width=\"1\" height=\"1\"/>";
    auto t = Tree::from_data(svg(body), Options{});
    if (!t) {
      EXPECT_EQ(t.error().kind, Error::Kind::ElementsLimitReached) << k.open;
    }
  }
  EXPECT_LT(peak_kb(), kPeakLimitKb);
}

}  // namespace
}  // namespace morvane::svg
