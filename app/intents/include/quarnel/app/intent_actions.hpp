#pragma once
// The actions the desktop and the command line run in the app in place of voice shortcuts:
// their names, short titles and arguments, in the order the shortcuts are offered, and the
// check of an invocation before it is sent to the running app.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::app::intents {

struct IntentAction {
  std::string_view name;         // "read-newest"
  std::string_view short_title;  // "Read the Newest"
  // What the argument is called in the usage; empty: the action takes none.
  std::string_view argument;
  // Taken when the argument is left out; empty: it must be given.
  std::string_view default_argument = {};
  // The words the argument may be, separated by "|"; empty: any text.
  std::string_view choices = {};
  // Run on the document in front.
  bool front = false;
  // Offered as an action of the application on the bus: it reads, moves, zooms or finds,
  // and opens a file no folder covers only after asking.
  bool exported = false;
};

// The ten shortcuts, in their order.
std::span<const IntentAction> shortcut_actions();
// Every action, the shortcuts first.
std::span<const IntentAction> all_actions();
const IntentAction* find_action(std::string_view name);

// One line per shortcut: the action name with its argument, then the short title.
std::string list_actions_text();
// The usage of --action, with the list of actions.
std::string action_usage();

inline constexpr std::size_t kMaxArgument = 10'000;

// The action and its argument, or why the invocation is refused (printed before the usage).
struct Invocation {
  const IntentAction* action = nullptr;
  std::string argument;
};
std::expected<Invocation, std::string> check_invocation(std::string_view name,
                                                        std::optional<std::string_view> argument,
                                                        bool extra_arguments);

// The replies the app gives where an action has nothing to act on.
inline constexpr std::string_view kOpenDocumentFirst = "Open a document in Quarnel Studio first.";
inline constexpr std::string_view kNothingNewInFolders = "Nothing new in your folders.";
inline constexpr std::string_view kNoLongerAvailable = "That document isn't available any more.";

}  // namespace quarnel::app::intents
