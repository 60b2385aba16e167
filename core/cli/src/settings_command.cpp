/*
 * Parses the arguments of two subcommands, has the settings library resolve them, and prints the
 * result as JSON or as plain lines. settings_command reads a document and resolves its values from
 * the text, a preset and checked overrides; facts_command starts from a folder and lists the
 * project facts found around it. Both build the project object with facts_json, so it has one
 * shape in either output. The exit code is 2 for bad arguments, 1 for a document or folder that
 * can't be read, and 0 otherwise.
 */
#include "settings_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <system_error>

#include "quarnel/history/git.hpp"
#include "quarnel/settings/project.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& p) { return util::utf8::lossy(p.native()); }

// An empty optional becomes null instead of a dropped key, so a reader of the JSON finds the same
// keys for each source.
nlohmann::json opt_json(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json();
}

// `chosen` is a position in `sources`, counted from 0, or null when no source was picked. With
// chosen = 1 the facts in use are those of the second entry, so the two must keep the same order.
nlohmann::json facts_json(const settings::ProjectInfo& info) {
  nlohmann::json sources = nlohmann::json::array();
  for (const auto& s : info.sources)
    sources.push_back({{"path", shown(s.path)},
                       {"kind", std::string(s.kind)},
                       {"name", opt_json(s.name)},
                       {"version", opt_json(s.version)},
                       {"note", opt_json(s.note)},
                       {"dynamic", s.dynamic}});
  return {{"chosen", info.chosen ? nlohmann::json(*info.chosen) : nlohmann::json()},
          {"sources", sources},
          {"warnings", info.warnings}};
}

// One tab-separated line per source, then the warnings. The version column falls back in steps:
// the version, else the note that stands in for it, else "-". A missing name leaves "name=" with
// nothing after it, so the columns stay in place.
void print_facts(const settings::ProjectInfo& info, std::ostream& out) {
  // Counts by index because `chosen` holds a position. Comparing an empty optional with `i` is
  // false, so no line gets "(used)" when nothing was chosen.
  for (std::size_t i = 0; i < info.sources.size(); ++i) {
    const auto& s = info.sources[i];
    out << s.kind << "\t" << for_terminal(s.path) << "\tname=" << for_terminal(s.name.value_or(""))
        << "\tversion=" << for_terminal(s.version ? *s.version : s.note.value_or("-"))
        << (info.chosen == i ? "\t(used)" : "") << "\n";
  }
  for (const auto& w : info.warnings) out << "warning: " << for_terminal(w) << "\n";
}

}  // namespace

int settings_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     std::string_view usage) {
  std::optional<std::string_view> file;
  std::optional<std::string> preset;
  std::vector<settings::Override> overrides;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--json") {
      json = true;
    } else if ((a == "--preset" || a == "--set") && i + 1 < args.size()) {
      // The branch is entered only when another argument follows, which keeps ++i in range. A
      // trailing --set or --preset falls through to the unexpected-argument branch. The value is
      // taken as it stands, so `--preset --json` names a preset "--json".
      const std::string_view v = args[++i];
      // A repeated --preset replaces the earlier one, while each --set adds to the list in the
      // order given.
      if (a == "--preset") {
        preset = std::string(v);
        continue;
      }
      // Splits at the first "=", so `title=a=b` gives the key `title` and the value `a=b`. An
      // empty key, as in `=x`, is left to validate_override to judge.
      const std::size_t eq = v.find('=');
      if (eq == std::string_view::npos) {
        err << "quarnel: --set wants KEY=VALUE, not \"" << for_terminal(v) << "\"\n";
        return 2;
      }
      auto checked = settings::validate_override(v.substr(0, eq), v.substr(eq + 1));
      if (!checked) {
        err << "quarnel: " << for_terminal(checked.error().message) << "\n";
        return 2;
      }
      overrides.push_back(std::move(*checked));
    } else if (!file && !a.starts_with("--")) {
      file = a;
    } else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!file) {
    err << usage;
    return 2;
  }
  const fs::path path(*file);
  auto text = util::fsutil::read_document(path);
  if (!text) {
    err << "quarnel: " << for_terminal(*file) << ": " << for_terminal(text.error().message) << "\n";
    return 1;
  }
  const settings::Settings s =
      settings::resolve_with_user(path, *text, preset, overrides, std::nullopt);
  if (json) {
    std::vector<std::string> sources;
    for (const auto& p : s.sources) sources.push_back(shown(p));
    nlohmann::json doc = {{"preset", opt_json(s.preset)},
                          {"presets", s.presets},
                          {"values", s.values},
                          {"warnings", s.warnings},
                          {"sources", sources},
                          {"refusal", opt_json(s.refusal())},
                          {"project", facts_json(s.project)}};
    out << json_for_terminal(doc) << "\n";
    return 0;
  }
  for (const auto& [k, v] : s.values)
    out << for_terminal(k) << " = " << for_terminal(settings::quote(v)) << "\n";
  if (s.preset) out << "preset: " << for_terminal(*s.preset) << "\n";
  for (const auto& p : s.sources) out << "source: " << for_terminal(p) << "\n";
  // A refusal is reported as one more line, or as a JSON field, and the exit code is still 0. A
  // script has to look for it in the output.
  if (auto r = s.refusal()) out << "refusal: " << for_terminal(*r) << "\n";
  for (const auto& w : s.warnings) out << "warning: " << for_terminal(w) << "\n";
  return 0;
}

int facts_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage) {
  std::optional<std::string_view> folder;
  bool json = false;
  for (const std::string_view a : args) {
    if (a == "--json")
      json = true;
    else if (!folder && !a.starts_with("--"))
      folder = a;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!folder) {
    err << usage;
    return 2;
  }
  std::error_code ec;
  // canonical needs an existing path and reports failure through `ec` instead of throwing. The
  // second test then turns away a path that exists but is a plain file.
  fs::path start = fs::canonical(fs::path(*folder), ec);
  if (ec || !fs::is_directory(start, ec)) {
    err << "quarnel: " << for_terminal(*folder) << ": not a folder\n";
    return 1;
  }
  // Stays empty when no repository opens at the folder; the search for facts runs either way.
  std::optional<fs::path> root;
  if (auto repo = history::open(start)) root = repo->root;
  const settings::ProjectInfo info = settings::find(start, root, std::nullopt);
  if (json)
    out << json_for_terminal(facts_json(info)) << "\n";
  else
    print_facts(info, out);
  return 0;
}

}  // namespace quarnel::cli
