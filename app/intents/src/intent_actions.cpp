#include "quarnel/app/intent_actions.hpp"

#include <algorithm>
#include <array>

namespace quarnel::app::intents {
namespace {

constexpr std::array<IntentAction, 10> kShortcuts{{
    {"listen", "Listen", ""},
    {"read-document", "Read a Document", "PATH"},
    {"what-changed", "What Changed?", ""},
    {"read-newest", "Read the Newest", ""},
    {"add-note", "Add a Note", "TEXT"},
    {"mark", "Mark This", ""},
    {"pause-listening", "Pause", ""},
    {"resume-listening", "Resume", ""},
    {"next-section", "Next Section", ""},
    {"previous-section", "Previous Section", ""},
}};

std::string name_with_argument(const IntentAction& a) {
  std::string out(a.name);
  if (!a.argument.empty()) out += " " + std::string(a.argument);
  return out;
}

}  // namespace

std::span<const IntentAction> shortcut_actions() { return kShortcuts; }

const IntentAction* find_action(std::string_view name) {
  for (const auto& a : kShortcuts)
    if (a.name == name) return &a;
  return nullptr;
}

std::string list_actions_text() {
  std::size_t width = 0;
  for (const auto& a : kShortcuts) width = std::max(width, name_with_argument(a).size());
  std::string out;
  for (const auto& a : kShortcuts) {
    std::string left = name_with_argument(a);
    left.resize(width + 2, ' ');
    out += left + std::string(a.short_title) + "\n";
  }
  return out;
}

std::string action_usage() {
  return "usage: quarnel-studio --action NAME [ARGUMENT]\n"
         "       quarnel-studio --list-actions\n"
         "Actions:\n" +
         list_actions_text();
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
  if (extra_arguments)
    return std::unexpected("quarnel-studio: too many arguments for " + std::string(name));
  if (action->argument.empty() && argument)
    return std::unexpected("quarnel-studio: " + std::string(name) + " takes no argument");
  if (!action->argument.empty() && (!argument || argument->empty()))
    return std::unexpected("quarnel-studio: " + std::string(name) + " needs " +
                           std::string(action->argument));
  if (argument && argument->size() > kMaxArgument)
    return std::unexpected("quarnel-studio: the " + std::string(action->argument) + " of " +
                           std::string(name) + " is longer than 10,000 characters");
  if (argument && argument->find('\0') != std::string_view::npos)
    return std::unexpected("quarnel-studio: the " + std::string(action->argument) + " of " +
                           std::string(name) + " holds a NUL character");
  return Invocation{action, argument ? std::string(*argument) : std::string()};
}

}  // namespace quarnel::app::intents
