// libFuzzer target for the review outputs that read outside text: the .gitignore line
// reader, the anonymiser, the home-folder hiding and the issue-note quoting. The first
// byte picks the reader; each must return without crashing, and the anonymiser must keep
// the count of characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarnel/review/anonymize.hpp"
#include "quarnel/review/gitignore.hpp"
#include "quarnel/review/issues.hpp"
#include "quarnel/review/report.hpp"
#include "quarnel/util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace quarnel;
  switch (data[0] % 4) {
    case 0:
      (void)review::gitignore::text_ignores_review_files(text);
      break;
    case 1: {
      const std::string valid = util::utf8::lossy(text);
      if (util::utf8::count_chars(review::anonymize::anonymize(valid)) !=
          util::utf8::count_chars(valid))
        std::abort();
      break;
    }
    case 2:
      (void)review::report::hide_home_with(text, std::string("/home/fuzz"));
      (void)review::report::safe_name(text);
      break;
    default: {
      review::Review r;
      const review::issues::IssueAt issue{"m", size % 7, size % 13, size % 5};
      (void)review::issues::add_issue_notes(r, text, "/nonexistent/fuzz.md", {&issue, 1}, 1);
      break;
    }
  }
  return 0;
}
