/*
 * Passes messages that a preview page posts to its own window on to a C++ receiver as JSON text. A
 * script injected into a separate script world listens for them and forwards the `qnvMessage` part
 * to a message handler registered in that same world. install_message_bridge() sets up the script
 * and the handler on a content manager, and a MessageBridge connects the receiver to the manager's
 * signal for as long as it lives.
 */
#include "quarnel/app/message_bridge.hpp"

#include <webkit/webkit.h>

namespace quarnel::app::webkit {
namespace {

// Runs in the bridge's own world: the page world never sees `webkit.messageHandlers.qnv`.
// Only messages whose source is this very window pass, so a frame's posts stay out.
constexpr const char* source = R"js((() => {
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qnv;
  if (!handler) return;
  window.addEventListener('message', (event) => {
    if (event.source !== window) return;
    const data = event.data;
    if (data === null || typeof data !== 'object' || !Object.prototype.hasOwnProperty.call(data, 'qnvMessage')) return;
    let text;
    try { text = JSON.stringify(data.qnvMessage); } catch (e) { return; }
    if (typeof text === 'string') handler.postMessage(text);
  });
})();)js";

void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* receiver = static_cast<MessageBridge::Receiver*>(data);
  // The script posts only strings, so a value of another type is dropped.
  if (!value || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  if (!text) return;
  // Copied so that the GLib buffer is already freed when the receiver runs.
  std::string json(text);
  g_free(text);
  (*receiver)(json);
}

}  // namespace

const char* MessageBridge::script_source() { return source; }

// The handler name is unregistered first because WebKit refuses to register a name twice in one
// world.
void install_message_bridge(WebKitUserContentManager* manager) {
  webkit_user_content_manager_unregister_script_message_handler(manager, bridge_handler,
                                                                bridge_world);
  webkit_user_content_manager_register_script_message_handler(manager, bridge_handler,
                                                              bridge_world);
  // The script is injected only into pages whose address matches this pattern, and only into the
  // top frame.
  const char* allow[] = {"qnv-preview://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      bridge_world, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

MessageBridge::MessageBridge(WebKitUserContentManager* manager, Receiver receiver)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))), receiver_(std::move(receiver)) {
  // One receiver per manager: a new one replaces the earlier one.
  g_signal_handlers_disconnect_matched(manager_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(&on_message), nullptr);
  // The signal holds the address of `receiver_`, so this object must stay where it is while it is
  // connected.
  signal_ = g_signal_connect(manager_, "script-message-received::qnv", G_CALLBACK(on_message),
                             &receiver_);
}

MessageBridge::~MessageBridge() {
  // A newer bridge on the same manager has already disconnected this handler, and GLib warns when
  // a handler that is gone is disconnected again. The reference taken in the constructor keeps the
  // manager valid here.
  if (g_signal_handler_is_connected(manager_, signal_))
    g_signal_handler_disconnect(manager_, signal_);
  g_object_unref(manager_);
}

}  // namespace quarnel::app::webkit
