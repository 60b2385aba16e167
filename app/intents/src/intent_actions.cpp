/*
 * Holds the table of actions that can be asked for by name, and turns a name with an optional
 * argument into a checked Invocation. The help texts and check_invocation read the same rows, so
 * what is advertised and what is accepted stay in step. check_invocation looks the name up first,
 * then fills in a default, then tests the argument, and gives back either an Invocation or a
 * message ready to print.
 */
#include "quarnel/app/intent_actions.hpp"

#include <algorithm>
#include <array>

namespace quarnel::app::intents {
namespace {

// The shortcuts first, in their order; then the other actions.
constexpr std::size_t kShortcutCount = 10;
// Order matters: shortcut_actions takes the first kShortcutCount rows, so a row inserted among
// them pushes the tenth out of the shortcuts. The size is written out, so a surplus row fails to
// compile, while a missing one leaves a blank entry at the end. A default has to be one of its
// row's choices, because it is filled in before the choices are tested.
constexpr std::array<IntentAction, 22> kActions{{
    {"listen", "Listen", "", {}, {}, false, true},
    {"read-document", "Read a Document", "PATH", {}, {}, false, true},
    {"what-changed", "What Changed?", "", {}, {}, true, true},
    {"read-newest", "Read the Newest", "", {}, {}, false, true},
    {"add-note", "Add a Note", "TEXT", {}, {}, false, true},
    {"mark", "Mark This", "", {}, {}, false, true},
    {"pause-listening", "Pause", "", {}, {}, false, true},
    {"resume-listening", "Resume", "", {}, {}, false, true},
    {"next-section", "Next Section", "", {}, {}, false, true},
    {"previous-section", "Previous Section", "", {}, {}, false, true},
    {"open-document", "Open a Document", "PATH", {}, {}, true, true},
    {"go-to-section", "Go to Section", "SECTION", {}, {}, true, true},
    {"next-change", "Next Change", "", {}, {}, true, true},
    {"previous-change", "Previous Change", "", {}, {}, true, true},
    {"compare-again", "Compare Again or Stop Comparing", "", {}, {}, true, true},
    {"change-text-size", "Change Text Size", "STEP", "larger", "larger|smaller|actual", true, true},
    {"find", "Find in Document", "TEXT", {}, {}, true, true},
    {"mark-as-read", "Mark as Read", "", {}, {}, true, true},
    {"next-paragraph", "Next Paragraph", "", {}, {}, false, true},
    {"previous-paragraph", "Previous Paragraph", "", {}, {}, false, true},
    {"change-reading-speed", "Change Reading Speed", "STEP", "faster", "faster|slower", false,
     true},
    {"what-am-i-listening-to", "What Am I Listening To?", "", {}, {}, false, true},
}};

// Compares whole words between bars. With "larger|smaller|actual" and "smaller", the first pass
// compares "larger" and drops seven characters, and the second matches; "small" matches nothing.
// An empty list of choices gives false, so callers test for that first.
bool is_choice(std::string_view choices, std::string_view word) {
  while (!choices.empty()) {
    const auto bar = choices.find('|');
    if (choices.substr(0, bar) == word) return true;
    if (bar == std::string_view::npos) break;
    choices.remove_prefix(bar + 1);
  }
  return false;
}

std::string name_with_argument(const IntentAction& a) {
  std::string out(a.name);
  if (!a.argument.empty()) out += " " + std::string(a.argument);
  return out;
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const IntentAction> shortcut_actions() {
  return std::span(kActions).first(kShortcutCount);
}

std::span<const IntentAction> all_actions() { return kActions; }

// Matches the exact name, case included. The pointer leads into the static table, so an Invocation
// can keep it without owning anything; null means there is no such action.
const IntentAction* find_action(std::string_view name) {
  for (const auto& a : kActions)
    if (a.name == name) return &a;
  return nullptr;
}

std::string list_actions_text() {
  std::size_t width = 0;
  // The first pass finds the widest left column so that the second can line up the titles.
  // "read-document PATH" is the longest at 18 characters, so each left part is padded to 20, and
  // "mark" gets 16 spaces.
  for (const auto& a : shortcut_actions()) width = std::max(width, name_with_argument(a).size());
  std::string out;
  for (const auto& a : shortcut_actions()) {
    std::string left = name_with_argument(a);
    left.resize(width + 2, ' ');
    out += left + std::string(a.short_title) + "\n";
  }
  return out;
}

std::string action_usage() {
  std::string others;
  for (const auto& a : all_actions().subspan(kShortcutCount)) {
    std::string line = "  " + std::string(a.name);
    // Brackets mark an argument that may be left out because the row has a default: "find TEXT",
    // but "change-text-size [STEP] (larger|smaller|actual)".
    if (!a.argument.empty())
      line += a.default_argument.empty() ? " " + std::string(a.argument)
                                         : " [" + std::string(a.argument) + "]";
    if (!a.choices.empty()) line += " (" + std::string(a.choices) + ")";
    others += line + "\n";
  }
  return "usage: quarnel-studio --action NAME [ARGUMENT]\n"
         "       quarnel-studio --list-actions\n"
         "Shortcuts:\n" +
         list_actions_text() + "More actions:\n" + others;
}

std::expected<Invocation, std::string> check_invocation(std::string_view name,
                                                        std::optional<std::string_view> argument,
                                                        bool extra_arguments) {
  // The name is echoed only when it is a plain word: it may be anything.
  const bool plain =
      !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      });
  const IntentAction* action = find_action(name);
  if (!action)
    return std::unexpected(plain ? "quarnel-studio: no action named " + std::string(name)
                                 : std::string("quarnel-studio: no such action"));
  // From here on name equals a table entry, so the messages can echo it without looking at plain.
  if (extra_arguments)
    return std::unexpected("quarnel-studio: too many arguments for " + std::string(name));
  // Only presence counts here, so even an empty argument is refused for an action that takes none.
  if (action->argument.empty() && argument)
    return std::unexpected("quarnel-studio: " + std::string(name) + " takes no argument");
  // An empty argument counts as a missing one: "change-text-size" alone, or with "", becomes
  // "larger". This has to come before the next test, which would otherwise refuse it.
  if (!action->default_argument.empty() && (!argument || argument->empty()))
    argument = action->default_argument;
  if (!action->argument.empty() && (!argument || argument->empty()))
    return std::unexpected("quarnel-studio: " + std::string(name) + " needs " +
                           std::string(action->argument));
  // An argument of exactly kMaxArgument still passes.
  if (argument && argument->size() > kMaxArgument)
    return std::unexpected("quarnel-studio: the " + std::string(action->argument) + " of " +
                           std::string(name) + " is longer than 10,000 characters");
  if (argument && argument->find('\0') != std::string_view::npos)
    return std::unexpected("quarnel-studio: the " + std::string(action->argument) + " of " +
                           std::string(name) + " holds a NUL character");
  // A file name may hold a line break, but none that a person would ask for by name: such
  // an argument is far likelier to smuggle a second line into the reply or the log.
  if (argument && action->argument == "PATH" &&
      argument->find_first_of("\n\r") != std::string_view::npos)
    return std::unexpected("quarnel-studio: the PATH of " + std::string(name) +
                           " holds a line break");
  // Free-form arguments have no choices and skip this test.
  if (argument && !action->choices.empty() && !is_choice(action->choices, *argument))
    return std::unexpected("quarnel-studio: the " + std::string(action->argument) + " of " +
                           std::string(name) + " is one of " + std::string(action->choices));
  // The argument is copied, so the Invocation doesn't depend on the caller's buffer. An action
  // without an argument ends up with an empty string.
  return Invocation{action, argument ? std::string(*argument) : std::string()};
}

}  // namespace quarnel::app::intents
