// Inputs that make a careless road slow, through the whole render.

#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "quarnel/render/render.hpp"

namespace quarnel::render {
namespace {

bool has(const std::string& html, std::string_view part) { return html.find(part) != std::string::npos; }

// Shapes whose work once grew with the square of their size, through the whole road. The
// limit is processor time of this thread: many times a linear road's even on a loaded
// machine, and a fraction of what the quadratic walks took.
TEST(Render, PathologicalShapesStayLinear) {
  auto repeat = [](std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
    std::string_view expect;
  } cases[] = {
      {"emphasis nested over lines", repeat("*a\n", 160000) + repeat("a*\n", 160000), "<em>"},
      {"yes/no cells in many columns",
       repeat("|h", 32000) + "|\n" + repeat("|:-", 31999) + "|-:|\n" + repeat(repeat("|yes", 32000) + "|\n", 10),
       "<td data-sourcepos=\"12:127998-12:128000\" align=\"right\" data-qnv-value=\"yes\""},
  };
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
  const double limit = 60.0;
#else
  const double limit = 10.0;
#endif
  for (const Case& c : cases) {
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    RenderResult r = render(c.text);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    const double s = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    EXPECT_LT(s, limit) << c.what;
    EXPECT_TRUE(has(r.html, c.expect)) << c.what;
  }
}

}  // namespace
}  // namespace quarnel::render
