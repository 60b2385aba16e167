/*
 * Picks a speech engine for this build and ties it to one reader, one voice sampler and the
 * document services. The engine is made first, the reader is built on it, and then the hooks in
 * `documents` are pointed at the reader. Those hooks and the sampler's callbacks hold plain
 * pointers into the returned struct's objects, so that struct has to outlive their use.
 */
#include "studio_read_aloud.hpp"

#include <cstdlib>
#include <string_view>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/fake_speech_engine.hpp"
#ifdef QUARNEL_HAVE_SPEECHD
#include "quarnel/app/speechd_engine.hpp"
#endif

namespace quarnel::app::studio {

namespace {

#ifndef QUARNEL_HAVE_SPEECHD
// Built without libspeechd: every start says so and nothing waits.
class NoSpeech final : public readaloud::SpeechEngine {
 public:
  std::expected<void, readaloud::SpeechError> speak(const readaloud::SpeechSegment&, double,
                                                    const std::optional<std::string>&) override {
    return std::unexpected(readaloud::SpeechError{std::string(readaloud::kNoSpeechService)});
  }
  void pause() override {}
  void resume() override {}
  void stop() override {}
  std::vector<readaloud::Voice> voices() override { return {}; }
};
#endif

// In a build with the test interface, the environment variable wins over the engine the build
// would otherwise use, whether or not libspeechd is there.
std::unique_ptr<readaloud::SpeechEngine> make_engine(runtime::Executor& main,
                                                     settings::DefaultsStore& defaults) {
#ifdef QUARNEL_TEST_INTERFACE
  // The end-to-end run on a machine without speech-dispatcher speaks on the scripted engine.
  if (const char* e = std::getenv("QUARNEL_TEST_SPEECH"); e && std::string_view(e) == "fake")
    return std::make_unique<readaloud::FakeSpeechEngine>(main, 0.2);
#endif
#ifdef QUARNEL_HAVE_SPEECHD
  // The lambda looks the rate key up each time it is called, so `defaults` must live as long as
  // the engine.
  return std::make_unique<speech::SpeechdEngine>(
      main, speech::SpeechdEngine::Options{
                [&defaults] { return defaults.has(settings::defaults::key::read_aloud_rate); }});
#else
  (void)defaults;
  return std::make_unique<NoSpeech>();
#endif
}

}  // namespace

StudioReadAloud make_read_aloud(core_api::CoreApi& core, runtime::Executor& main,
                                runtime::BackgroundPool& pool, settings::DefaultsStore& defaults,
                                model::DocumentServices& documents) {
  StudioReadAloud out;
  out.engine = make_engine(main, defaults);
  // The services refer to the engine object itself. It lives on the heap, so moving `out` to the
  // caller does not move it, and since `engine` is the struct's first member it is destroyed after
  // the reader and the preview.
  readaloud::ReadAloud::Services services{*out.engine, defaults, core, main.clock(),
                                          {},          {},       {},   &main};
  // A large document's script is made on the pool; the main loop only takes it over.
  services.build = [&pool, &main](std::function<readaloud::Script()> build,
                                  std::function<void(readaloud::Script)> done) {
    runtime::run_in_background(pool, runtime::Priority::user_initiated, main, std::move(build),
                               std::move(done));
  };
  out.reader = std::make_unique<readaloud::ReadAloud>(std::move(services));
  readaloud::ReadAloud* reader = out.reader.get();
  documents.read_aloud_reads = [reader](const model::DocumentPreview& preview) {
    return reader->reads(preview);
  };
  documents.stop_read_aloud = [reader] { reader->stop(); };
  documents.read_aloud_document_changed = [reader](model::DocumentModel& m) {
    reader->document_changed(m);
  };
  readaloud::VoicePreview::Operations samples;
  samples.is_reading = [reader] { return reader->is_active(); };
  readaloud::SpeechEngine* engine = out.engine.get();
  // Voices are asked for at each lookup, and an id that is not in the current list gives no name.
  samples.voice_name = [engine](const std::string& id) -> std::optional<std::string> {
    for (const auto& v : engine->voices())
      if (v.id == id) return v.name;
    return std::nullopt;
  };
#ifdef QUARNEL_HAVE_SPEECHD
  // Both callbacks share one speaker, which goes when the last of them does. Without libspeechd
  // `say` and `stop_saying` stay empty functions.
  auto speaker = std::make_shared<speech::SampleSpeaker>();
  samples.say = [speaker](const std::string& text, const std::optional<std::string>& voice,
                          double rate) { speaker->say(text, voice, rate); };
  samples.stop_saying = [speaker] { speaker->stop(); };
#endif
  out.preview = std::make_unique<readaloud::VoicePreview>(std::move(samples));
  return out;
}

}  // namespace quarnel::app::studio
