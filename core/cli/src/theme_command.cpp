/*
 * Answers `theme list` and `theme css ID` from the built-in themes, as a table, JSON or CSS, and
 * returns 2 with a message or the usage text for anything else.
 */
#include "theme_command.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

#include "quarnel/themes/theme.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

using ordered = nlohmann::ordered_json;

// The fields the front end's theme library lists a theme by.
ordered summary(const themes::Theme& t) {
  // Each inner pair starts with a string, so the braces build an object, and the ordered type
  // keeps the keys in the order written here.
  return {{"id", t.id},
          {"name", t.name},
          {"kind", themes::text(t.kind)},
          {"effect", themes::text(t.effect)},
          {"background", t.palette.bg},
          {"text", t.palette.fg},
          {"accent", t.palette.accent},
          {"systemAccent", t.system_accent}};
}

int list(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
         std::string_view usage) {
  bool json = false;
  for (std::string_view a : args) {
    if (a == "--json")
      json = true;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (json) {
    // Made an array explicitly: a default JSON value is null and would print as such if there were
    // no themes.
    ordered all = ordered::array();
    for (const auto& t : themes::builtin()) all.push_back(summary(t));
    out << all.dump(2) << "\n";
    return 0;
  }
  for (const auto& t : themes::builtin())
    out << t.id << "\t" << t.name << "\t" << themes::text(t.kind) << "\t" << themes::text(t.effect)
        << "\n";
  return 0;
}

}  // namespace

int theme_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage) {
  // Passes on only what follows the word "list", so list() sees flags alone; with nothing after it
  // the span is empty and the plain table is printed.
  if (!args.empty() && args[0] == "list") return list(args.subspan(1), out, err, usage);
  // Takes exactly one id. `theme css` alone or with two ids falls through to the usage text.
  if (args.size() == 2 && args[0] == "css") {
    // The result is null for an unknown id, which counts as a bad argument and exits with 2, not
    // 1.
    const themes::Theme* t = themes::builtin_theme(args[1]);
    if (t == nullptr) {
      err << "quarnel: no built-in theme \"" << for_terminal(args[1])
          << "\" (quarnel theme list names them)\n";
      return 2;
    }
    out << themes::theme_css(*t);
    return 0;
  }
  err << usage;
  return 2;
}

}  // namespace quarnel::cli
