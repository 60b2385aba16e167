/*
 * Builds one flat key/value map for a document by laying sources over each other, a later one
 * overwriting an earlier: the default preset, Git facts, quarnel.yml, user config, project config,
 * the chosen preset, front matter, then overrides. Project name and version are filled in after
 * that, only where no layer gave them. Both folder walks for settings files share one search root,
 * which is set only when the mirror lookup answers. That lookup is process-wide state behind a
 * mutex, so a program has to set it before the resolutions that should use it. Problems along the
 * way become warnings, and resolution goes on.
 */
#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "provenance_sources.hpp"
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"
#include "text.hpp"
#include "toml_message.hpp"

namespace quarnel::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectFile = ".qnstudio.toml";
constexpr std::string_view kOldProjectFile = ".qnview.toml";
// The dot at the end matters: its length is cut off pool keys to leave "name.key".
constexpr std::string_view kPresetPrefix = "presets.";

// Keys missing from the layer keep their old value. An empty string counts as a value and
// overwrites, which is how a preset can blank a lower layer's setting.
void apply_layer(Values& values, const Values& layer) {
  for (const auto& [k, v] : layer) values[k] = v;
}

// The error_code overload keeps a missing or unreadable path from throwing; it just counts as no
// file. Symlinks are followed.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Front matter entries as one map, lists joined with ", ", the last of a key winning.
Values front_matter_map(std::string_view text) {
  Values out;
  for (auto& e : structure::frontmatter::entries(text)) out[e.key] = std::move(e.value);
  return out;
}

// Rounds down to the day with floor, not toward zero, so times before 1970 land on the right day:
// 0 gives 1970-01-01 and -1 gives 1969-12-31.
std::string utc_date(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_seconds{std::chrono::seconds{seconds}});
  const year_month_day ymd{day};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

// False for a bare name such as "a.md", whose parent path is empty. The steps that look at folders
// are then skipped.
bool has_parent(const fs::path& document) { return !document.parent_path().empty(); }

// Null means the key is absent, while a key set to "" gives a pointer to an empty string; callers
// rely on the difference. The pointer goes into the map itself, so it must not outlive the entry.
const std::string* get(const Values& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

}  // namespace

namespace {

// Being local statics, the mutex and the lookup are built on first use, so a call made during
// another file's static initialization still finds them ready.
std::mutex& mirror_lookup_mutex() {
  static std::mutex m;
  return m;
}
MirrorLookup& mirror_lookup() {
  static MirrorLookup lookup;
  return lookup;
}

}  // namespace

// Passing an empty function removes the lookup again. Sources already handed out keep their own
// copy and don't see the change.
void set_mirror_lookup(MirrorLookup lookup) {
  std::lock_guard lock(mirror_lookup_mutex());
  mirror_lookup() = std::move(lookup);
}

ProvenanceSources default_provenance_sources() {
  MirrorLookup mirror;
  {
    // The lock covers only the copy. The lookup itself runs later without it, so a slow one
    // doesn't block set_mirror_lookup, but resolutions on several threads may call it at the same
    // time.
    std::lock_guard lock(mirror_lookup_mutex());
    mirror = mirror_lookup();
  }
  // Calling an empty std::function throws, so one that finds nothing takes its place and
  // resolution falls through to Git.
  if (!mirror) mirror = [](const fs::path&) { return std::optional<history::Provenance>(); };
  return ProvenanceSources{std::move(mirror),
                           [](const fs::path& p) { return history::provenance(p); }};
}

// Lists start and its parents, nearest first. With root /r, start /r/a/b gives /r/a/b, /r/a and
// /r; a start that can't be canonicalized or lies outside the root gives an empty list. Without a
// root the path is used as written, so a relative "docs/a" gives "docs/a" and "docs" and climbs no
// further.
std::vector<fs::path> ancestors_within(const fs::path& start, const std::optional<fs::path>& root) {
  std::vector<fs::path> out;
  if (root) {
    std::error_code ec;
    fs::path p = fs::canonical(start, ec);
    if (ec || !util::paths::starts_with(p, *root)) return out;
    while (true) {
      out.push_back(p);
      // The parent of a filesystem root is that root again, so without the last test the loop
      // would not end there.
      if (util::paths::same(p, *root) || !p.has_parent_path() || p.parent_path() == p) break;
      p = p.parent_path();
      if (!util::paths::starts_with(p, *root)) break;
    }
    return out;
  }
  fs::path p = start;
  while (true) {
    out.push_back(p);
    if (!p.has_parent_path() || p.parent_path() == p) break;
    p = p.parent_path();
  }
  return out;
}

// The nearest folder holding either name wins and farther ones are not read or merged. An old-name
// file beside the document therefore beats a current-name file higher up; the name decides only
// within one folder.
std::optional<ProjectConfig> find_project_config_within(const fs::path& start,
                                                        const std::optional<fs::path>& root) {
  for (const fs::path& folder : ancestors_within(start, root)) {
    const fs::path current = folder / kProjectFile;
    const fs::path old = folder / kOldProjectFile;
    const bool has_current = is_regular(current);
    const bool has_old = is_regular(old);
    if (has_current && has_old)
      return ProjectConfig{
          current, fmt::format("{} and {} are both present; using {} and ignoring {} (remove it)",
                               current.string(), old.string(), kProjectFile, kOldProjectFile)};
    if (has_current) return ProjectConfig{current, std::nullopt};
    if (has_old)
      return ProjectConfig{
          old, fmt::format("{}: {} is the old name of the project config; rename it to {}",
                           old.string(), kOldProjectFile, kProjectFile)};
  }
  return std::nullopt;
}

Settings resolve_using(const ProvenanceSources& sources, const std::optional<fs::path>& document,
                       std::string_view markdown, const std::optional<std::string>& preset,
                       const std::vector<Override>& overrides,
                       const std::optional<std::string>& user_config) {
  Settings s;
  Values& values = s.values;
  // The dereference relies on builtin() knowing "default". Its values lie at the bottom, so each
  // later layer can replace them.
  apply_layer(values, *builtin_preset("default"));

  std::optional<fs::path> search_root;
  const bool with_folder = document && has_parent(*document);
  const fs::path folder = with_folder ? document->parent_path() : fs::path();

  if (document) {
    if (auto mirrored = sources.mirror(*document)) {
      // Taken before mirrored is moved from. On the Git path search_root stays empty, and the
      // walks go up as far as the path allows.
      search_root = mirrored->root;
      s.provenance = std::move(mirrored);
    } else {
      s.provenance = sources.git(*document);
    }
  }
  if (s.provenance) {
    const history::Provenance& p = *s.provenance;
    // Missing facts are stored as "" so that a token naming them counts as having a value.
    // file.date is different: without a file time the key stays absent.
    Values layer{{"git.commit", p.commit},
                 {"git.short", p.short_id},
                 {"git.describe", p.describe},
                 {"git.branch", p.branch.value_or("")},
                 {"git.tag", p.tag.value_or("")},
                 {"git.remote", p.remote.value_or("")},
                 {"git.file_commit", p.file_commit.value_or("")}};
    if (p.file_time) layer["file.date"] = utc_date(*p.file_time);
    apply_layer(values, layer);
    s.warnings.insert(s.warnings.end(), p.notes.begin(), p.notes.end());
  }

  if (with_folder) {
    for (const fs::path& dir : ancestors_within(folder, search_root)) {
      const fs::path yml = dir / "quarnel.yml";
      if (!is_regular(yml)) continue;
      if (auto text = util::fsutil::read_limited_to_string(yml, kSettingsFileLimit)) {
        const Values file = front_matter_map(*text);
        static constexpr std::pair<std::string_view, std::string_view> kBranding[] = {
            {"company_name", "company"},
            {"author", "author"},
            {"copyright_text", "copyright"},
            {"primary_color", "accent"},
            {"watermark.text", "watermark"}};
        // Only these keys are taken from quarnel.yml, under their new names: company_name: Acme
        // becomes company = Acme. Other entries are ignored.
        for (const auto& [from, to] : kBranding)
          if (const std::string* v = get(file, std::string(from))) values[std::string(to)] = *v;
        s.sources.push_back(yml);
      }
      // Stops at the nearest quarnel.yml even when it could not be read; a farther one is not
      // tried.
      break;
    }
  }

  // Preset keys from the user config and the project config wait here unapplied until a preset is
  // chosen. They merge key by key, with the project's value winning, so a preset may get its theme
  // from one and its accent from the other.
  Values pool;
  if (user_config && !util::text::trim(*user_config, util::text::Space::White).empty()) {
    auto doc = toml::parse(*user_config);
    if (!doc) {
      s.warnings.push_back("user presets: " + toml_message(doc.error()));
    } else {
      Values flat;
      flatten(*doc, "", flat);
      for (auto& [k, v] : flat) {
        if (k.starts_with(kPresetPrefix))
          pool[k] = std::move(v);
        else
          values[k] = std::move(v);
      }
    }
  }

  if (with_folder) {
    if (auto found = find_project_config_within(folder, search_root)) {
      if (found->warning) s.warnings.push_back(*found->warning);
      auto text = util::fsutil::read_limited_to_string(found->path, kSettingsFileLimit);
      if (!text) {
        s.warnings.push_back(fmt::format("{}: {}", found->path.string(), text.error().message));
      } else if (auto doc = toml::parse(*text); !doc) {
        s.warnings.push_back(
            fmt::format("{}: {}", found->path.string(), toml_message(doc.error())));
      } else {
        Values flat;
        flatten(*doc, "", flat);
        for (auto& [k, v] : flat) {
          if (k.starts_with(kPresetPrefix))
            pool[k] = std::move(v);
          else
            values[k] = std::move(v);
        }
        // Reached only after a successful parse. The version_from step searches these entries for
        // the config's folder.
        s.sources.push_back(found->path);
      }
    }
  }

  s.presets = {"draft", "client", "confidential"};
  for (const auto& [k, v] : pool) {
    // "presets.acme.theme" leaves "acme.theme", and the part before the first dot, "acme", is the
    // name. Several keys of one preset add it once.
    const std::string_view rest = std::string_view(k).substr(kPresetPrefix.size());
    const std::string name(rest.substr(0, rest.find('.')));
    if (std::find(s.presets.begin(), s.presets.end(), name) == s.presets.end())
      s.presets.push_back(name);
  }

  // Read now because it may name the preset, but applied only after that preset so that the
  // document's own values win.
  Values front;
  if (const auto block = structure::frontmatter::block(markdown)) front = front_matter_map(*block);

  // The argument beats front matter, which beats the config files. An empty string is still a
  // choice: an argument of "" applies no preset even when front matter says client.
  std::optional<std::string> chosen;
  if (preset)
    chosen = *preset;
  else if (const std::string* v = get(front, "preset"))
    chosen = *v;
  else if (const std::string* v2 = get(values, "preset"))
    chosen = *v2;

  if (chosen && !chosen->empty()) {
    const std::string& name = *chosen;
    const std::string prefix = fmt::format("{}{}.", kPresetPrefix, name);
    Values user_preset;
    // The map is ordered, so keys with the prefix sit together and the loop can stop at the first
    // mismatch. The closing dot in the prefix keeps "acme" from matching "presets.acme2.theme".
    for (auto it = pool.lower_bound(prefix); it != pool.end() && it->first.starts_with(prefix);
         ++it)
      user_preset[it->first.substr(prefix.size())] = it->second;
    // A configured preset with a built-in name extends it: the built-in pairs go in first, then
    // the configured keys over them.
    if (auto pairs = builtin(name)) {
      for (const auto& [k, v] : *pairs) values[std::string(k)] = std::string(v);
    } else if (user_preset.empty()) {
      s.warnings.push_back(fmt::format(
          "unknown preset {} (built in: draft, client, confidential; or [presets.{}] in {})",
          util::text::quoted(name), name, kProjectFile));
    }
    apply_layer(values, user_preset);
    s.preset = name;
  }

  apply_layer(values, front);
  for (const Override& o : overrides) values[o.key] = o.value;
  // Has to follow the front matter and overrides, which may both bring the key back. The chosen
  // name lives in s.preset.
  values.erase("preset");

  if (with_folder) {
    std::optional<fs::path> repo_root;
    if (s.provenance) repo_root = s.provenance->root;
    std::optional<fs::path> manifest;
    // A relative version_from counts from the project config's folder if one was loaded, else from
    // the document's. With /r/.qnstudio.toml and /r/docs/a.md, "pkg/m.toml" means /r/pkg/m.toml.
    if (const std::string* from = get(values, "version_from"); from && !from->empty()) {
      fs::path base = folder;
      for (const fs::path& src : s.sources) {
        const auto name = src.filename();
        if (name == kProjectFile || name == kOldProjectFile) {
          base = src.parent_path();
          break;
        }
      }
      manifest = base / *from;
    }
    std::error_code ec;
    fs::path start = fs::canonical(folder, ec);
    if (ec) start = folder;
    s.project = settings::find(start, repo_root, manifest);
    s.warnings.insert(s.warnings.end(), s.project.warnings.begin(), s.project.warnings.end());

    const settings::VersionSource* source =
        s.project.chosen && *s.project.chosen < s.project.sources.size()
            ? &s.project.sources[*s.project.chosen]
            : nullptr;
    // try_emplace keeps a value that some layer already set, so what was found in the project only
    // fills gaps. The version falls back to a non-empty git.describe, and "version" in turn to
    // project.version.
    if (source && source->name) values.try_emplace("project.name", *source->name);
    if (source && source->version)
      values.try_emplace("project.version", *source->version);
    else if (const std::string* d = get(values, "git.describe"); d && !d->empty())
      values.try_emplace("project.version", *d);
    if (const std::string* v = get(values, "project.version")) values.try_emplace("version", *v);
  }

  if (s.provenance) {
    // Done after all layers so that a dirty_marker from any of them is seen, and a git.dirty set
    // by a layer is kept. An unchanged repository gets "", so the token still has a value.
    if (!values.contains("git.dirty")) {
      if (s.provenance->dirty) {
        const std::string* marker = get(values, "dirty_marker");
        values["git.dirty"] = marker ? *marker : "-dirty";
      } else {
        values["git.dirty"] = "";
      }
    }
    if (s.provenance->dirty && s.dirty_policy() == DirtyPolicy::Warn)
      s.warnings.push_back("the repository has uncommitted changes");
  }

  if (const std::string* t = get(values, "theme");
      t && !t->empty() && !settings::theme::parse_theme(*t))
    s.warnings.push_back(fmt::format("unknown theme {}; using technical", util::text::quoted(*t)));
  if (const std::string* a = get(values, "accent"); a && !a->empty() && !s.accent())
    s.warnings.push_back(
        fmt::format("accent {} is not a #rrggbb color; ignored", util::text::quoted(*a)));

  // Runs last, when the map is complete. Only the part before a colon is looked up, so "date:x"
  // counts as date; page, pages, date and title are let through without a value in the map.
  for (const std::string_view prefix : {"header", "footer"}) {
    for (const auto& slot : s.slots(prefix)) {
      if (!slot) continue;
      for (const std::string& token : tokens(*slot)) {
        const std::string key = token.substr(0, token.find(':'));
        if (key == "page" || key == "pages" || key == "date" || key == "title" ||
            values.contains(key))
          continue;
        s.warnings.push_back(
            fmt::format("{} uses {{{}}}, which has no value; it prints as empty", prefix, token));
      }
    }
  }

  // std::unique drops only neighbouring duplicates, so the sort has to come first. Warnings thus
  // end up in alphabetical order, not in the order they arose.
  std::sort(s.warnings.begin(), s.warnings.end());
  s.warnings.erase(std::unique(s.warnings.begin(), s.warnings.end()), s.warnings.end());
  return s;
}

// Takes the sources afresh on each call, so the lookup set most recently is the one used.
Settings resolve_with_user(const std::optional<fs::path>& document, std::string_view markdown,
                           const std::optional<std::string>& preset,
                           const std::vector<Override>& overrides,
                           const std::optional<std::string>& user_config) {
  return resolve_using(default_provenance_sources(), document, markdown, preset, overrides,
                       user_config);
}

}  // namespace quarnel::settings
