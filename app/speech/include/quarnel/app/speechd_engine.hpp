#pragma once
// The speech engine over speech-dispatcher (libspeechd): each segment goes out as SSML
// with an index mark before every word, so the marks name the words as they are reached.
// A pause silences it at once (reading goes on by speaking the segment again). The
// connection opens on first use; its callbacks
// arrive on libspeechd's thread and are handed to the main executor, where those of a
// message that is no longer the current one are dropped by message id.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/executor.hpp"
#include "quarnel/app/speech_engine.hpp"

namespace quarnel::app::speech {

// A segment as SSML, and its words in the order of their marks (mark "i" is words[i]).
struct Ssml {
  std::string text;
  std::vector<std::string> words;
};
// The text is escaped, so nothing in it becomes markup; headings get breaks around them.
Ssml to_ssml(const readaloud::SpeechSegment& segment);

class SpeechdEngine final : public readaloud::SpeechEngine {
 public:
  struct Options {
    // Whether the reader has chosen a speed; until then speech-dispatcher's own applies.
    std::function<bool()> rate_chosen;
  };
  SpeechdEngine(runtime::Executor& main, Options options);
  ~SpeechdEngine() override;
  SpeechdEngine(const SpeechdEngine&) = delete;
  SpeechdEngine& operator=(const SpeechdEngine&) = delete;

  std::expected<void, readaloud::SpeechError> speak(
      const readaloud::SpeechSegment& segment, double rate,
      const std::optional<std::string>& voice) override;
  void pause() override;
  void resume() override;
  void stop() override;
  std::vector<readaloud::Voice> voices() override;

  struct State;

 private:
  bool connect();
  std::shared_ptr<State> state_;
  Options options_;
};

// The settings' voice samples, on a connection of their own: plain text, no callbacks.
class SampleSpeaker {
 public:
  SampleSpeaker() = default;
  ~SampleSpeaker();
  SampleSpeaker(const SampleSpeaker&) = delete;
  SampleSpeaker& operator=(const SampleSpeaker&) = delete;

  void say(const std::string& text, const std::optional<std::string>& voice, double rate);
  void stop();

 private:
  struct Connection;
  Connection* connection_ = nullptr;
};

}  // namespace quarnel::app::speech
