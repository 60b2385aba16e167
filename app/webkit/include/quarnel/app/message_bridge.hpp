#pragma once
// The way page messages reach the app. The handler "qnv" lives only in the isolated world
// "qnv-bridge", where a user script of the top frame of "qnv-preview://app/" pages forwards
// window messages that the top window posted to itself carrying `qnvMessage`, as JSON
// text. Neither a frame of the page nor the page's own world can reach the handler.

#include <functional>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quarnel::app::webkit {

inline constexpr const char* bridge_world = "qnv-bridge";
inline constexpr const char* bridge_handler = "qnv";

// Registers the handler and the forwarding script; once, when the web view is made, so a
// view loaded in advance forwards too.
void install_message_bridge(WebKitUserContentManager* manager);

// Hands the forwarded messages to one receiver.
class MessageBridge {
 public:
  using Receiver = std::function<void(const std::string& json)>;

  // Replaces the receiver of an earlier bridge on the same manager.
  MessageBridge(WebKitUserContentManager* manager, Receiver receiver);
  ~MessageBridge();
  MessageBridge(const MessageBridge&) = delete;
  MessageBridge& operator=(const MessageBridge&) = delete;

  static const char* script_source();

 private:
  WebKitUserContentManager* manager_;
  Receiver receiver_;
  unsigned long signal_ = 0;
};

}  // namespace quarnel::app::webkit
