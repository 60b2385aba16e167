#pragma once
// quarnel-studio --action: the command line's side of the shortcut actions on the session
// bus (intents_service.hpp is the app's). GIO alone.

#include "quarnel/app/intent_actions.hpp"

namespace quarnel::app::studio {

inline constexpr const char* kIntentsPath = "/studio/quarnel/Studio";
inline constexpr const char* kIntentsInterface = "studio.quarnel.Studio.Intents1";
inline constexpr const char* kNotAvailable = "studio.quarnel.Studio.Intents1.NotAvailable";
inline constexpr const char* kInvalid = "studio.quarnel.Studio.Intents1.InvalidArguments";

// Asks the running app (the bus starts it when none runs), prints the reply and answers the
// exit status.
int run_action(const intents::Invocation& invocation);

}  // namespace quarnel::app::studio
