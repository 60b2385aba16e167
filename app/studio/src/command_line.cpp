/*
 * Answers from the command line alone where it can, and otherwise hands the parsed options on for
 * the application to start. The first match wins, in the order bad options, help, version, action
 * list, action, so help given along with an action prints the usage and runs nothing.
 */
#include "command_line.hpp"

#include <cstdio>

#include "action_client.hpp"
#include "quarnel/app/intent_actions.hpp"

namespace quarnel::app::studio {

CommandLine answer_command_line(const std::vector<std::string_view>& args) {
  CommandLine out;
  auto options = parse_studio_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", options.error().c_str(), studio_usage().c_str());
    out.answered = 2;
    return out;
  }
  if (options->help) {
    std::fputs(studio_usage().c_str(), stdout);
    out.answered = 0;
    return out;
  }
  if (options->version) {
    std::fputs(studio_version().c_str(), stdout);
    out.answered = 0;
    return out;
  }
  if (options->list_actions) {
    std::fputs(intents::list_actions_text().c_str(), stdout);
    out.answered = 0;
    return out;
  }
  if (options->action) {
    // An absent argument is passed as nothing and an empty one as an empty string, so the check
    // can tell them apart.
    auto invocation = intents::check_invocation(
        *options->action,
        options->action_argument ? std::optional<std::string_view>(*options->action_argument)
                                 : std::nullopt,
        options->action_extra);
    if (!invocation) {
      std::fprintf(stderr, "%s\n%s", invocation.error().c_str(), intents::action_usage().c_str());
      out.answered = 2;
      return out;
    }
    out.answered = run_action(*invocation);
    return out;
  }
  out.options = std::move(*options);
  return out;
}

}  // namespace quarnel::app::studio
