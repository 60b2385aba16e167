#pragma once
// A short sample sentence in the voice and speed the reader just picked in the settings,
// spoken on a synthesiser of its own; silent while a document is being read aloud.

#include <functional>
#include <optional>
#include <string>

namespace quarnel::app::readaloud {

class VoicePreview {
 public:
  struct Operations {
    std::function<bool()> is_reading;
    // Speaks the text; no voice: the system's.
    std::function<void(const std::string& text, const std::optional<std::string>& voice,
                       double rate)>
        say;
    std::function<void()> stop_saying;
    // The display name of a voice the synthesiser offers; none when it offers no such voice.
    std::function<std::optional<std::string>(const std::string& id)> voice_name;
  };

  explicit VoicePreview(Operations operations) : ops_(std::move(operations)) {}

  // An empty identifier is the system voice. A new sample cuts off the one playing.
  void play(const std::string& voice_id, double rate);
  static std::string sample(const std::optional<std::string>& voice_name, double rate);

 private:
  Operations ops_;
};

}  // namespace quarnel::app::readaloud
