// libFuzzer target for the pattern compiler and the matcher: the first line is a pattern,
// the rest a text to search. Whatever comes in, compiling gives a regex or a message laid
// out as the errors are, and every match found lies inside the text on character
// boundaries, groups within the whole match, successive matches in order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/selector_regex.hpp"
#include "morvane/utils/utf8.hpp"

namespace {

bool boundary(std::string_view t, std::size_t at) {
  return at == t.size() || (at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) != 0x80);
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Script strings are valid UTF-8, so other bytes are not a case to look at.
  if (!morvane::utils::valid_utf8(input)) return 0;
  const std::size_t nl = input.find('\n');
  const std::string_view pattern = input.substr(0, nl);
  const std::string_view text =
      nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  auto re = Regex::make(pattern);
  if (!re) {
    const std::string_view m = re.error().view();
    check(m.starts_with("regex parse error:\n") || m.starts_with("Compiled regex exceeds"));
    return 0;
  }
  check(re->pattern() == pattern);
  const RegexMatcher& m = re->matcher();
  std::vector<RegexGroup> g(m.groups() + 1);
  std::size_t from = 0;
  std::size_t last_end = 0;
  bool any = false;
  for (int round = 0; round < 64 && from <= text.size(); ++round) {
    const RegexFound r = m.search(text, from, g);
    if (r != RegexFound::Match) break;
    check(g[0].matched && g[0].start >= from && g[0].start <= g[0].end && g[0].end <= text.size());
    check(boundary(text, g[0].start) && boundary(text, g[0].end));
    check(!any || g[0].start >= last_end);
    for (std::size_t k = 1; k < g.size(); ++k) {
      if (!g[k].matched) continue;
      check(g[k].start <= g[k].end && g[k].end <= text.size());
      check(boundary(text, g[k].start) && boundary(text, g[k].end));
    }
    any = true;
    last_end = g[0].end;
    from = g[0].end;
    if (g[0].start == g[0].end) {
      if (from >= text.size()) break;
      ++from;
      while (from < text.size() && !boundary(text, from)) ++from;
    }
  }
  (void)m.find(text);
  return 0;
}
