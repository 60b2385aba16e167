#pragma once
// The test interface's view of reading aloud: the controller's state with every segment and
// word handed to the page since the last "clear", and the commands the bar, the menus and
// the media keys give it.

#include <string>

namespace quarnel::app::studio {

class StudioApplication;

// `command`: "state", "clear", "menu:read_document", "menu:stop_reading", "from:<line>",
// "pause", "toggle", "next", "previous", "section:<±1>", "rate:<speed>", "stop". Answers
// the state as JSON, or an object with "error".
std::string read_aloud_call(StudioApplication& app, unsigned detail, const std::string& command);

}  // namespace quarnel::app::studio
