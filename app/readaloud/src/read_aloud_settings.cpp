/*
 * Turns speeds, stored settings, voices and locale names into the values that the reader and its
 * controls use. Every speed passes through normalized(), so stored, shown and synthesised speeds
 * agree on the same tenth. The functions keep no state of their own.
 */
#include "quarnel/app/read_aloud_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::readaloud::rules {

namespace key = settings::defaults::key;

double normalized(double rate) {
  // NaN would pass through std::clamp unchanged and reach std::lround, whose result is then
  // unspecified.
  if (std::isnan(rate)) return kSlowest;
  // 1.25 gives 12.5, then 13, then 1.3.
  const double tenth = std::round(rate * 10.0) / 10.0;  // std::round goes away from zero
  return std::clamp(tenth, kSlowest, kFastest);
}

double rate(const settings::DefaultsStore& store) {
  const auto stored = store.number(key::read_aloud_rate);
  // A missing or non-numeric entry counts as 1.0, and a stored 3.0 comes back as 2.0.
  return normalized(stored ? *stored : 1.0);
}

bool highlights_words(const settings::DefaultsStore& store) {
  return store.boolean(key::read_aloud_highlight_words).value_or(true);
}

std::string label(double rate) {
  const double r = normalized(rate);
  char buffer[32];
  // Fixed-point formatting by hand keeps the decimal point whatever the C locale says.
  const long tenths = std::lround(r * 10.0);
  if (tenths % 10 == 0)
    std::snprintf(buffer, sizeof buffer, "%ld\u00d7", tenths / 10);
  else
    std::snprintf(buffer, sizeof buffer, "%ld.%ld\u00d7", tenths / 10, tenths % 10);
  return buffer;
}

int synthesizer_rate(double rate) {
  // Doubling the speed adds 100: 0.5 gives -100, 1.0 gives 0, 2.0 gives 100.
  return static_cast<int>(std::lround(100.0 * std::log2(normalized(rate))));
}

std::vector<Voice> offered_voices(std::vector<Voice> voices, const std::string& language) {
  // A case-sensitive prefix test: "de" keeps "de-AT" but drops "DE".
  std::erase_if(voices, [&](const Voice& v) { return !v.language.starts_with(language); });
  // Descending by name; being stable, it keeps voices of the same name in their given order.
  std::stable_sort(voices.begin(), voices.end(),
                   [](const Voice& a, const Voice& b) { return a.name > b.name; });
  return voices;
}

std::string locale_language(const char* locale) {
  std::string l = locale ? locale : "";
  // "de_DE.UTF-8" becomes "de", and "C.UTF-8" becomes "C", which the next line turns into "en".
  l = l.substr(0, l.find_first_of("_.@"));
  if (l.empty() || l == "C" || l == "POSIX") return "en";
  return l;
}

std::string voice_title(const Voice& voice) { return voice.name + " (" + voice.language + ")"; }

}  // namespace quarnel::app::readaloud::rules
