#pragma once
// The rules on reading speed and word highlighting that the settings, the bar, the
// controller and the speech engine share. A speed is a multiple of normal speech.

#include <string>
#include <vector>

#include "quarnel/app/speech_engine.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::readaloud::rules {

inline constexpr double kSlowest = 0.5;
inline constexpr double kFastest = 2.0;
inline constexpr double kStep = 0.1;

// To the nearest tenth (halves away from zero), within 0.5 ... 2.0; not a number gives 0.5.
double normalized(double rate);
// "readAloud.rate" tidied; 1.0 when absent or not a number.
double rate(const settings::DefaultsStore& store);
// "readAloud.highlightWords"; true when absent or not a Boolean.
bool highlights_words(const settings::DefaultsStore& store);
// "1×", "1.5×": one decimal unless whole, whatever the locale.
std::string label(double rate);
// speech-dispatcher's rate (-100 ... 100) for a speed: 100 · log2, so 0.5 is -100 and 2 is 100.
int synthesizer_rate(double rate);

// The voices the settings offer: those of the locale's language (a prefix of the voice's
// language tag; "en" without one), names from Z to A, equal names in the engine's order.
std::vector<Voice> offered_voices(std::vector<Voice> voices, const std::string& language);
// The language of the user's locale ("de" of "de_DE.UTF-8"); "en" when it names none.
std::string locale_language(const char* locale);
// How a voice is named in the picker: "Name (language)".
std::string voice_title(const Voice& voice);

}  // namespace quarnel::app::readaloud::rules
