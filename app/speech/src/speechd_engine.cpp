#include "quarnel/app/speechd_engine.hpp"

#include <libspeechd.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "quarnel/app/log.hpp"
#include "quarnel/app/read_aloud_settings.hpp"

namespace quarnel::app::speech {

namespace {
constexpr runtime::log::Category kSpeech{"speech"};
}  // namespace

// What the callbacks of libspeechd's thread may reach: the executor to hand events to.
// Everything else is touched on the main executor only.
struct SpeechdEngine::State {
  explicit State(runtime::Executor& m) : main(m) {}
  runtime::Executor& main;
  SPDConnection* connection = nullptr;
  bool failed = false;
  std::optional<std::size_t> current;  // message id of the segment being spoken
  std::vector<std::string> words;
  bool voice_set = false;
  SpeechdEngine* owner = nullptr;
};

namespace {

// libspeechd's callbacks carry no context; one engine per process is all there is.
std::mutex registry_mutex;
std::weak_ptr<SpeechdEngine::State>& registered() {
  static std::weak_ptr<SpeechdEngine::State> state;
  return state;
}

enum class Event { word, end };

void deliver(std::size_t message, Event event, std::size_t mark);

void on_end(std::size_t message, std::size_t, SPDNotificationType) {
  deliver(message, Event::end, 0);
}

void on_mark(std::size_t message, std::size_t, SPDNotificationType, char* mark) {
  if (!mark) return;
  std::size_t n = 0;
  const char* end = mark + std::char_traits<char>::length(mark);
  if (std::from_chars(mark, end, n).ec != std::errc{}) return;
  deliver(message, Event::word, n);
}

void deliver(std::size_t message, Event event, std::size_t mark) {
  std::shared_ptr<SpeechdEngine::State> state;
  {
    std::lock_guard lock(registry_mutex);
    state = registered().lock();
  }
  if (!state) return;
  std::weak_ptr<SpeechdEngine::State> weak = state;
  state->main.post([weak, message, event, mark] {
    auto s = weak.lock();
    // A stopped or superseded message reports nothing.
    if (!s || !s->owner || s->current != message) return;
    SpeechdEngine& engine = *s->owner;
    if (event == Event::end) {
      s->current.reset();
      if (engine.on_finish) engine.on_finish();
    } else if (mark < s->words.size() && engine.on_word) {
      engine.on_word(s->words[mark]);
    }
  });
}

}  // namespace

SpeechdEngine::SpeechdEngine(runtime::Executor& main, Options options)
    : state_(std::make_shared<State>(main)), options_(std::move(options)) {
  state_->owner = this;
  std::lock_guard lock(registry_mutex);
  registered() = state_;
}

SpeechdEngine::~SpeechdEngine() {
  {
    std::lock_guard lock(registry_mutex);
    registered().reset();
  }
  state_->owner = nullptr;
  if (state_->connection) {
    spd_cancel(state_->connection);
    spd_close(state_->connection);  // joins libspeechd's thread
    state_->connection = nullptr;
  }
}

bool SpeechdEngine::connect() {
  if (state_->connection) return true;
  char* error = nullptr;
  // Starts speech-dispatcher when it is not running; fails when it is not installed.
  SPDConnection* c =
      spd_open2("quarnel-studio", "read-aloud", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  if (!c) {
    kSpeech.notice("speech-dispatcher is not available: {}", error ? error : "no reason given");
    std::free(error);
    state_->failed = true;
    return false;
  }
  std::free(error);
  c->callback_end = on_end;
  c->callback_im = on_mark;
  spd_set_notification_on(c, static_cast<SPDNotification>(SPD_END | SPD_INDEX_MARKS));
  spd_set_data_mode(c, SPD_DATA_SSML);
  state_->connection = c;
  state_->failed = false;
  return true;
}

std::expected<void, readaloud::SpeechError> SpeechdEngine::speak(
    const readaloud::SpeechSegment& segment, double rate, const std::optional<std::string>& voice) {
  if (!connect())
    return std::unexpected(readaloud::SpeechError{std::string(readaloud::kNoSpeechService)});
  SPDConnection* c = state_->connection;
  if (!options_.rate_chosen || options_.rate_chosen())
    spd_set_voice_rate(c, readaloud::rules::synthesizer_rate(rate));
  bool voice_known = false;
  if (voice && !voice->empty())
    for (const auto& v : voices())
      if (v.id == *voice) voice_known = true;
  if (voice_known) {
    spd_set_synthesis_voice(c, voice->c_str());
    state_->voice_set = true;
  } else if (state_->voice_set) {
    spd_set_voice_type(c, SPD_MALE1);  // back to the module's default voice
    state_->voice_set = false;
  }
  Ssml ssml = to_ssml(segment);
  const int id = spd_say(c, SPD_TEXT, ssml.text.c_str());
  if (id < 0) {
    // The server went away: the next segment connects again.
    spd_close(c);
    state_->connection = nullptr;
    return std::unexpected(readaloud::SpeechError{std::string(readaloud::kNoSpeechService)});
  }
  state_->words = std::move(ssml.words);
  state_->current = static_cast<std::size_t>(id);
  return {};
}

void SpeechdEngine::pause() {
  // speech-dispatcher's own pause, asked for before the first mark of a message is reached,
  // leaves the client unable to speak again; reading goes on by speaking the segment anew,
  // so a pause cuts the speech off at once and drops the message.
  if (!state_->connection) return;
  state_->current.reset();
  spd_cancel(state_->connection);
}

void SpeechdEngine::resume() {
  // Never called by reading aloud, which speaks the paused segment again; nothing was kept.
}

void SpeechdEngine::stop() {
  state_->current.reset();
  if (state_->connection) {
    spd_cancel(state_->connection);
  }
}

std::vector<readaloud::Voice> SpeechdEngine::voices() {
  std::vector<readaloud::Voice> out;
  if (!connect()) return out;
  SPDVoice** list = spd_list_synthesis_voices(state_->connection);
  if (!list) return out;
  for (SPDVoice** v = list; *v; ++v) {
    if (!(*v)->name) continue;
    readaloud::Voice voice{(*v)->name, (*v)->name, (*v)->language ? (*v)->language : ""};
    out.push_back(std::move(voice));
  }
  free_spd_voices(list);
  return out;
}

struct SampleSpeaker::Connection {
  SPDConnection* c = nullptr;
  bool voice_set = false;
};

SampleSpeaker::~SampleSpeaker() {
  if (!connection_) return;
  if (connection_->c) {
    spd_cancel(connection_->c);
    spd_close(connection_->c);
  }
  delete connection_;
}

void SampleSpeaker::say(const std::string& text, const std::optional<std::string>& voice,
                        double rate) {
  if (!connection_) connection_ = new Connection;
  if (!connection_->c) {
    char* error = nullptr;
    connection_->c =
        spd_open2("quarnel-studio", "voice-sample", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    std::free(error);
    if (!connection_->c) return;  // no speech-dispatcher: the sample is not heard
  }
  SPDConnection* c = connection_->c;
  spd_set_voice_rate(c, readaloud::rules::synthesizer_rate(rate));
  if (voice) {
    spd_set_synthesis_voice(c, voice->c_str());
    connection_->voice_set = true;
  } else if (connection_->voice_set) {
    spd_set_voice_type(c, SPD_MALE1);
    connection_->voice_set = false;
  }
  if (spd_say(c, SPD_TEXT, text.c_str()) < 0) {
    spd_close(c);
    connection_->c = nullptr;
  }
}

void SampleSpeaker::stop() {
  if (connection_ && connection_->c) spd_cancel(connection_->c);
}

}  // namespace quarnel::app::speech
