#pragma once
// Reading aloud in the desktop's media controls: an MPRIS player on the session bus
// (org.mpris.MediaPlayer2.QuarnelStudio at /org/mpris/MediaPlayer2). Play, Pause,
// PlayPause, Next and Previous drive the reading; its title, section and estimated times
// are the player's metadata and position, sent again whenever the reading changes.

#include <functional>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace quarnel::app::readaloud {
class ReadAloud;
}  // namespace quarnel::app::readaloud

namespace quarnel::app::studio {

class MprisServer {
 public:
  // Owns the name on the session bus; the name is asked for without waiting on the bus.
  // `listen` takes the path of a document given to OpenUri as a file URI.
  MprisServer(readaloud::ReadAloud& reader, GDBusConnection* bus,
              std::function<void(const std::string& path)> listen);
  ~MprisServer();
  MprisServer(const MprisServer&) = delete;
  MprisServer& operator=(const MprisServer&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quarnel::app::studio
