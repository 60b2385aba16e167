// libFuzzer target over paragraphs of text and plain quotes run through one quoter:
// the first byte picks the language, region and alternative quotes, the second whether
// a user set replaces the double quotes (read from the text's first line as a quote
// string); in the rest every ' and " is a smart quote.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvane/library/text/smartquote.hpp"
#include "morvane/utils/utf8.hpp"

namespace {

using namespace morvane::library;
using namespace morvane::library::text;

constexpr std::string_view kLangs[] = {"en", "de", "fr", "da", "fi", "la",  "es", "ar",
                                       "he", "ru", "nb", "bg", "cs", "deu", "xx", "el"};
constexpr std::string_view kRegions[] = {"CH", "LI", "ES", "MX"};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t pick = data[0];
  const std::uint8_t user = data[1];
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const Lang lang = *Lang::parse(kLangs[pick & 0x0f]);
  const std::optional<Region> region =
      (pick & 0x40) != 0 ? Region::parse(kRegions[(pick >> 4) & 0x03]) : std::nullopt;
  Smart<SmartQuoteDict> dict;
  if ((user & 1) != 0 && morvane::utils::valid_utf8(text)) {
    const std::string_view first = text.substr(0, text.find('\n'));
    auto set = Cast<SmartQuoteSet>::from(Value(Str{SharedString(first)}));
    if (set) {
      check(std::string(set->open.text.view()) + std::string(set->close.text.view()) == first);
      dict = Smart<SmartQuoteDict>::custom(SmartQuoteDict{Smart<SmartQuoteSet>::custom(*set), {}});
    }
  }
  const SmartQuotes quotes = SmartQuotes::get(dict, lang, region, (pick & 0x80) != 0);

  SmartQuoter q;
  std::string out;
  for (char c : text) {
    if (c != '\'' && c != '"') {
      out += c;
      continue;
    }
    const bool double_ = c == '"';
    const std::uint8_t before = q.nesting();
    const std::string_view got = q.quote(quote_context(out), quotes, double_);
    const std::uint8_t after = q.nesting();
    check(after <= SmartQuoter::kMaxRecorded);
    check(after == 32 || (q.double_bits() >> after) == 0);
    if (after < before) {
      check(after + 1 == before && got == quotes.close(double_));
    } else if (after > before) {
      check(after == before + 1 && got == quotes.open(double_));
    } else if (got != quotes.open(double_)) {
      // Unchanged: a prime, an apostrophe, or an opening past the recorded depth.
      check(got == (double_ ? "″" : "′") || (!double_ && got == "’"));
    }
    out += got;
  }
  return 0;
}
