/*
 * Stands in for a real synthesiser by recording each request and replaying a segment as
 * whitespace-separated words. speak() loads the words and schedule() reports one per timer tick,
 * ending in finish(); without an executor nothing ticks, and the caller drives next_word() and
 * finish() by hand.
 */
#include "quarnel/app/fake_speech_engine.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace quarnel::app::readaloud {

std::expected<void, SpeechError> FakeSpeechEngine::speak(const SpeechSegment& segment, double rate,
                                                         const std::optional<std::string>& voice) {
  if (refuse) return std::unexpected(*refuse);
  char r[32];
  std::snprintf(r, sizeof r, "%.2g", rate);
  log.push_back("speak " + segment.text + " @" + r + (voice ? " " + *voice : ""));
  spoken.push_back(segment);
  current_ = segment;
  words_.clear();
  std::istringstream in(segment.text);
  for (std::string w; in >> w;) words_.push_back(w);
  next_ = 0;
  paused_ = false;
  // The floor keeps the delay in schedule() finite: at 0.25 s a word, a rate of 0 gives 2.5 s.
  // last_rate keeps the value as asked.
  rate_ = std::max(rate, 0.1);
  last_rate = rate;
  schedule();
  return {};
}

void FakeSpeechEngine::pause() {
  log.push_back("pause");
  paused_ = true;
  timer_.reset();
}

void FakeSpeechEngine::resume() {
  log.push_back("resume");
  paused_ = false;
  schedule();
}

void FakeSpeechEngine::stop() {
  log.push_back("stop");
  current_.reset();
  paused_ = false;
  timer_.reset();
}

bool FakeSpeechEngine::next_word() {
  if (!current_ || next_ >= words_.size()) return false;
  const std::string word = words_[next_++];
  if (on_word) on_word(word);
  return true;
}

void FakeSpeechEngine::finish() {
  if (!current_) return;
  // Cleared before the callback, since on_finish may call speak() at once and set a new current_.
  current_.reset();
  timer_.reset();
  if (on_finish) on_finish();
}

void FakeSpeechEngine::schedule() {
  if (!timed_ || !current_ || paused_) return;
  timer_ = timed_->schedule_after(runtime::seconds(word_seconds_ / rate_), [this] {
    timer_ = {};
    if (next_word())
      schedule();
    else
      finish();
  });
}

}  // namespace quarnel::app::readaloud
