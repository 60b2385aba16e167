/*
 * Speaks a short sample in a chosen voice and speed through callbacks, any of which may be empty,
 * and stays silent while a document is being read.
 */
#include "quarnel/app/voice_preview.hpp"

#include "quarnel/app/read_aloud_settings.hpp"

namespace quarnel::app::readaloud {

std::string VoicePreview::sample(const std::optional<std::string>& voice_name, double rate) {
  if (voice_name) return "This is " + *voice_name + ", reading at " + rules::label(rate) + ".";
  return "This is your system voice, reading at " + rules::label(rate) + ".";
}

void VoicePreview::play(const std::string& voice_id, double rate) {
  if (ops_.is_reading && ops_.is_reading()) return;
  if (ops_.stop_saying) ops_.stop_saying();
  std::optional<std::string> name;
  if (!voice_id.empty() && ops_.voice_name) name = ops_.voice_name(voice_id);
  // An id without a known name falls back to the system voice, so the sentence and the voice that
  // speaks it agree.
  const std::optional<std::string> voice =
      name ? std::optional<std::string>(voice_id) : std::nullopt;
  if (ops_.say) ops_.say(sample(name, rate), voice, rate);
}

}  // namespace quarnel::app::readaloud
