#pragma once
// A speech engine that speaks nothing: it logs what it is asked and reports words and the
// end of a segment when told to, or, given an executor, by itself on that executor's
// clock, one word per `word_seconds` at speed 1 (so virtual time drives it in tests, and
// the real clock when the test interface puts it in the app).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/executor.hpp"
#include "quarnel/app/speech_engine.hpp"

namespace quarnel::app::readaloud {

class FakeSpeechEngine final : public SpeechEngine {
 public:
  FakeSpeechEngine() = default;
  FakeSpeechEngine(runtime::Executor& timed, double word_seconds)
      : timed_(&timed), word_seconds_(word_seconds) {}

  std::expected<void, SpeechError> speak(const SpeechSegment& segment, double rate,
                                         const std::optional<std::string>& voice) override;
  void pause() override;
  void resume() override;
  void stop() override;
  std::vector<Voice> voices() override { return voice_list; }

  // Reports the next word of the segment being spoken; false when none is left.
  bool next_word();
  // Reports the end of the segment being spoken, when one is.
  void finish();

  std::vector<std::string> log;  // "speak <text> @<rate> [voice]", "pause", "resume", "stop"
  std::vector<SpeechSegment> spoken;
  std::optional<SpeechError> refuse;  // speak() fails with it
  std::vector<Voice> voice_list;
  bool speaking() const { return current_.has_value(); }
  bool paused() const { return paused_; }
  double last_rate = 0;

 private:
  void schedule();
  std::optional<SpeechSegment> current_;
  std::vector<std::string> words_;
  std::size_t next_ = 0;
  bool paused_ = false;
  double rate_ = 1.0;
  runtime::Executor* timed_ = nullptr;
  double word_seconds_ = 0.25;
  runtime::Registration timer_;
};

}  // namespace quarnel::app::readaloud
