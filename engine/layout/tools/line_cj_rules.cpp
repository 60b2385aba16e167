// Writes the Chinese and Japanese line rules the layout carries: ICU's rules for
// Japanese with ordinary strictness, one statement a line, without the set that hands
// complex-script runs to a dictionary (the layout's CJ segmenter has none, so those runs
// keep together). Run by hand against the platform's ICU when it changes:
//   line_cj_rules > engine/layout/src/inline/data/line_cj.txt
#include <unicode/brkiter.h>
#include <unicode/rbbi.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

int main() {
  UErrorCode err = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createLineInstance(icu::Locale("ja@lb=normal"), err));
  const auto* rules = dynamic_cast<const icu::RuleBasedBreakIterator*>(it.get());
  if (U_FAILURE(err) || rules == nullptr) {
    std::cerr << "line_cj_rules: ICU has no rule-based Japanese line iterator\n";
    return 1;
  }
  std::string text;
  rules->getRules().toUTF8String(text);
  std::cout << "# ICU " U_ICU_VERSION " line rules for ja@lb=normal, without $dictionary.\n";
  // The rules come back as one line; a semicolon only ends statements in them (no quoted
  // literals, no semicolon in a set).
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size() - 1;
    const std::string_view statement = std::string_view(text).substr(at, end + 1 - at);
    at = end + 1;
    if (statement.starts_with("$dictionary=")) continue;
    std::cout << statement << '\n';
    ++kept;
  }
  if (kept == 0) {
    std::cerr << "line_cj_rules: the Japanese line rules are empty\n";
    return 1;
  }
  return 0;
}
