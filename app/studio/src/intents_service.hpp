#pragma once
// The shortcut actions over the session bus: studio.quarnel.Studio.Intents1 at
// /studio/quarnel/Studio, whose Perform(name, argument) runs an action in the primary
// instance and answers its reply (the command line's side is in action_client.hpp).

#include <expected>
#include <functional>
#include <string>

#include "action_client.hpp"
#include "bus_object.hpp"
#include "quarnel/app/front_intents.hpp"
#include "quarnel/app/intent_actions.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace quarnel::app::studio {

class IntentsService {
 public:
  // Why the action cannot run here; otherwise its reply goes out through `reply`, now or
  // once the action has come to rest.
  using Perform = std::function<std::expected<void, std::string>(const intents::Invocation&,
                                                                 intents::ReplyOnce reply)>;
  IntentsService(GDBusConnection* bus, Perform perform);
  IntentsService(const IntentsService&) = delete;
  IntentsService& operator=(const IntentsService&) = delete;

  Perform perform;

 private:
  BusObject object_;
};

}  // namespace quarnel::app::studio
