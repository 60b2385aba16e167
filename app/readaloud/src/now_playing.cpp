// What the media controls show and do: the document and section as title and artist, the
// estimated times from the script's characters, and the five commands that drive reading.

#include <filesystem>

#include "quarnel/app/document_session.hpp"
#include "quarnel/app/read_aloud.hpp"

namespace quarnel::app::readaloud {

namespace {

// Characters as a reader counts them, near enough for an estimate: code points, without
// the combining marks that join the one before them.
std::int64_t characters(std::string_view text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > text.size()) len = 1;
    char32_t cp = c;
    if (len == 2) cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
    if (len == 3) cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    const bool combining = (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
                           (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
                           cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
    if (!combining) ++n;
    i += len;
  }
  return n;
}

}  // namespace

std::optional<NowPlayingInfo> ReadAloud::now_playing_info() const {
  if (!active_ || !session_ || index_ >= segments_.size()) return std::nullopt;
  std::int64_t before = 0, all = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const auto n = characters(segments_[i].text);
    if (i < index_) before += n;
    all += n;
  }
  NowPlayingInfo info;
  info.album = "Quarnel Studio";
  info.title = "Document";
  if (const auto& url = session_->file_url()) {
    const std::filesystem::path path(url->path());
    info.title = path.stem().string();
    info.artist = path.parent_path().filename().string();
  }
  if (auto section = section_title()) info.artist = *section;
  info.elapsed = estimated_seconds(before, rate_);
  info.duration = estimated_seconds(all, rate_);
  info.playback_rate = paused_ ? 0.0 : 1.0;
  return info;
}

bool ReadAloud::handle(RemoteAction action) {
  if (!active_) return false;
  switch (action) {
    case RemoteAction::play:
      resume();
      break;
    case RemoteAction::pause:
      pause();
      break;
    case RemoteAction::toggle:
      toggle_pause();
      break;
    case RemoteAction::next_paragraph:
      skip(1);
      break;
    case RemoteAction::previous_paragraph:
      previous_paragraph();
      break;
  }
  return true;
}

}  // namespace quarnel::app::readaloud
