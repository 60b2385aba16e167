#pragma once
// What reading aloud needs of a speech synthesiser: one segment at a time, the words as
// they are reached and the end of the segment. The controller holds only this interface;
// the speech-dispatcher engine and the scripted fake implement it. Everything here runs
// on the main executor, callbacks included.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::readaloud {

using core_api::SpeechSegment;

// What the reader is told when nothing can be spoken.
inline constexpr std::string_view kNoSpeechService =
    "Reading aloud needs speech-dispatcher, which is not installed or did not start.";

struct SpeechError {
  std::string message;  // for the reader, as it is
  friend bool operator==(const SpeechError&, const SpeechError&) = default;
};

struct Voice {
  std::string id;  // what speak() takes
  std::string name;
  std::string language;
  friend bool operator==(const Voice&, const Voice&) = default;
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // Once when the segment of the last speak() has been spoken to its end.
  std::function<void()> on_finish;
  // For each word of that segment as speech reaches it.
  std::function<void(const std::string&)> on_word;

  // Starts one segment; a voice it does not know is the system's. Speech already going on
  // is not cut off: stop() first. Fails when there is no synthesiser to speak with.
  virtual std::expected<void, SpeechError> speak(const SpeechSegment& segment, double rate,
                                                 const std::optional<std::string>& voice) = 0;
  // Falls silent at the end of the word being spoken.
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Silent at once; the stopped segment reports nothing more.
  virtual void stop() = 0;
  virtual std::vector<Voice> voices() = 0;
};

}  // namespace quarnel::app::readaloud
