/*
 * Finds the manifests around a document and decides which of them gives the project's name and
 * version. The search walks upward folder by folder, and in each folder tries the known manifests
 * in a fixed order; that order is also the priority when a version is chosen. Each path goes
 * through one reader that picks a parser by the canonical file name and turns its fields into a
 * source. A manifest without a version can still be listed, with a note where there is something
 * to explain. Nothing is cached between calls apart from the loaded plist functions.
 */
#include "quarnel/settings/project.hpp"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include <fmt/format.h>

#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "plist_library.hpp"
#include "text.hpp"

namespace quarnel::settings {

namespace fs = std::filesystem;

namespace {

// Null stands for a missing key and for a value of another kind alike. The pointer leads into the
// table, so callers copy the text before the parsed document goes away.
const std::string* string_at(const toml::Value& table, const std::vector<std::string_view>& keys) {
  const toml::Value* v = str_at(table, keys);
  return v && v->is(toml::Kind::String) ? &v->text : nullptr;
}

std::optional<std::string> opt(const std::string* s) {
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::string lossy_name(const fs::path& p) { return util::utf8::lossy(p.native()); }

// The lines are views into the text, without "\n" or "\r\n". Empty text still gives one empty
// line, which version_file relies on when it takes front(); "a\n" gives "a" and an empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

Fields package_json(std::string_view text, bool& ok) {
  Fields f;
  // With exceptions turned off, a syntax error comes back as a discarded value. Only that clears
  // `ok`; valid JSON that is no object, such as a list, gives empty fields and stays a source.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  ok = !doc.is_discarded();
  if (!ok || !doc.is_object()) return f;
  if (auto it = doc.find("name"); it != doc.end() && it->is_string())
    f.name = it->get<std::string>();
  if (auto it = doc.find("version"); it != doc.end() && it->is_string())
    f.version = it->get<std::string>();
  return f;
}

Fields xcode(const fs::path& pbxproj, std::string_view text) {
  Fields f;
  const fs::path folder = pbxproj.parent_path();
  // The name is that of the enclosing bundle: "App.xcodeproj/project.pbxproj" gives "App".
  if (folder.has_filename() && folder.has_stem() && !folder.stem().empty())
    f.name = lossy_name(folder.stem());
  constexpr std::string_view kKey = "MARKETING_VERSION = ";
  for (std::string_view line : split_lines(text)) {
    line = util::text::trim(line, util::text::Space::White);
    if (!line.starts_with(kKey)) continue;
    // The semicolons go first because they stand behind the closing quote: "1.2.0"; becomes
    // "1.2.0" and then 1.2.0. The first such line decides, whichever target or configuration it
    // belongs to.
    std::string_view v = line.substr(kKey.size());
    while (v.ends_with(';')) v.remove_suffix(1);
    while (v.starts_with('"')) v.remove_prefix(1);
    while (v.ends_with('"')) v.remove_suffix(1);
    f.version = std::string(v);
    break;
  }
  return f;
}

std::optional<Fields> info_plist(std::string_view bytes) {
  const PlistLibrary* library = plist_library();
  if (!library) return std::nullopt;
  const PlistLibrary& plist = *library;
  plist_t root = nullptr;
  plist.from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  // Frees the tree on every return below. The items and string pointers taken from it belong to
  // the tree, so text_of returns copies.
  std::unique_ptr<void, void (*)(plist_t)> owner(root, plist.free);
  if (plist.get_node_type(root) != PLIST_DICT) return std::nullopt;
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    plist_t item = plist.dict_get_item(root, key);
    if (!item || plist.get_node_type(item) != PLIST_STRING) return std::nullopt;
    std::uint64_t len = 0;
    const char* p = plist.get_string_ptr(item, &len);
    if (!p) return std::nullopt;
    return util::utf8::lossy(std::string_view(p, static_cast<std::size_t>(len)));
  };
  Fields f;
  f.name = text_of("CFBundleName");
  if (auto v = text_of("CFBundleShortVersionString")) {
    // An unexpanded setting such as "$(MARKETING_VERSION)" is no version. With only the note set,
    // the source stays listed, but the search passes it over when it chooses.
    if (v->find("$(") == std::string::npos)
      f.version = std::move(v);
    else
      f.note = "version is a build setting; see the Xcode project";
  }
  return f;
}

Fields csproj(const fs::path& path, std::string_view text) {
  // The slots come back in the order of the field names asked for, so that list and the indexes
  // below must change together.
  auto slots =
      xml_fields(text, {"Project", "PropertyGroup"}, {"Version", "PackageId", "AssemblyName"});
  Fields f;
  f.version = std::move(slots[0]);
  if (slots[1])
    f.name = std::move(slots[1]);
  else if (slots[2])
    f.name = std::move(slots[2]);
  else
    f.name = lossy_name(path.stem());
  return f;
}

Fields pom(std::string_view text) {
  // Only direct children of <project> count, so the version inside <parent> is not taken for the
  // project's own.
  auto slots = xml_fields(text, {"project"}, {"artifactId", "version"});
  return Fields{std::move(slots[0]), std::move(slots[1]), std::nullopt};
}

Fields chart(std::string_view text) {
  const auto map = structure::frontmatter::parse(text);
  Fields f;
  if (auto it = map.find("name"); it != map.end()) f.name = it->second;
  if (auto it = map.find("version"); it != map.end()) f.version = it->second;
  // The version of the packaged application is only noted; it never stands in for the chart's own
  // version.
  if (auto it = map.find("appVersion"); it != map.end()) f.note = "appVersion " + it->second;
  return f;
}

Fields gradle(std::string_view text) {
  Fields f;
  for (std::string_view line : split_lines(text)) {
    const std::size_t eq = line.find('=');
    // The whole key is compared, so "versionCode=3" is passed over while "version = 1.4" gives
    // "1.4". A line is cut at its first "=", and later ones stay in the value.
    if (eq == std::string_view::npos ||
        util::text::trim(line.substr(0, eq), util::text::Space::White) != "version")
      continue;
    f.version = std::string(util::text::trim(line.substr(eq + 1), util::text::Space::White));
    break;
  }
  return f;
}

Fields version_file(std::string_view text) {
  Fields f;
  // Only the first line counts: when it is blank there is no version, even if text follows.
  const std::string_view first =
      util::text::trim(split_lines(text).front(), util::text::Space::White);
  if (!first.empty()) f.version = std::string(first);
  return f;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  return util::paths::same(a.parent_path(), b.parent_path());
}

}  // namespace

// Follows the keys through nested tables and returns a value of whatever kind it finds; callers
// check the kind themselves. An empty key list gives null rather than the table.
const toml::Value* str_at(const toml::Value& table, const std::vector<std::string_view>& keys) {
  const toml::Value* v = &table;
  for (const std::string_view key : keys) {
    if (!v->is_table()) return nullptr;
    v = v->find(key);
    if (!v) return nullptr;
  }
  return keys.empty() ? nullptr : v;
}

std::optional<std::string> read_manifest(const fs::path& path) {
  auto text = util::fsutil::read_limited_to_string(path, kManifestLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

Fields cargo(const fs::path& canonical_path, std::string_view text) {
  auto doc = toml::parse(text);
  // A broken manifest still yields a note, so it is listed without a version instead of vanishing
  // from the sources.
  if (!doc) return Fields{std::nullopt, std::nullopt, "not valid TOML"};
  Fields f;
  f.name = opt(string_at(*doc, {"package", "name"}));
  const toml::Value* version = str_at(*doc, {"package", "version"});
  if (version && version->is(toml::Kind::String)) {
    f.version = version->text;
    return f;
  }
  // "version.workspace = true" parses as a table holding a boolean, which is how an inherited
  // version is told from a written one.
  if (version && version->is_table()) {
    const toml::Value* ws = version->find("workspace");
    if (ws && ws->is(toml::Kind::Boolean) && ws->boolean) {
      f.note = "inherited from the workspace";
      // The walk starts above the manifest's own folder and may run to the file
      // system's root: a workspace can sit anywhere above its members.
      fs::path folder = canonical_path.parent_path();
      // From /ws/crates/a/Cargo.toml this tries /ws/crates/Cargo.toml, then /ws/Cargo.toml, and so
      // on up. The root is its own parent, which ends the loop.
      while (folder.has_parent_path() && folder.parent_path() != folder) {
        folder = folder.parent_path();
        const auto above = read_manifest(folder / "Cargo.toml");
        // A folder without a readable manifest, or with one that does not parse or names no
        // workspace version, does not stop the walk.
        if (!above) continue;
        auto parsed = toml::parse(*above);
        if (!parsed) continue;
        if (const std::string* v = string_at(*parsed, {"workspace", "package", "version"})) {
          f.version = *v;
          break;
        }
      }
      return f;
    }
  }
  // A named package without a usable version keeps just its name. Only a manifest with no package
  // name goes on to offer the workspace's version.
  if (f.name) return f;
  if (const std::string* v = string_at(*doc, {"workspace", "package", "version"}))
    return Fields{std::nullopt, *v, "workspace version"};
  return Fields{};
}

Fields pyproject(std::string_view text) {
  auto doc = toml::parse(text);
  if (!doc) return Fields{std::nullopt, std::nullopt, "not valid TOML"};
  Fields f;
  f.name = opt(string_at(*doc, {"project", "name"}));
  // Name and version fall back separately, so one may come from [project] and the other from
  // [tool.poetry].
  if (!f.name) f.name = opt(string_at(*doc, {"tool", "poetry", "name"}));
  f.version = opt(string_at(*doc, {"project", "version"}));
  if (!f.version) f.version = opt(string_at(*doc, {"tool", "poetry", "version"}));
  const toml::Value* dynamic = str_at(*doc, {"project", "dynamic"});
  if (dynamic && dynamic->is(toml::Kind::Array) && !f.version) {
    const bool has =
        std::any_of(dynamic->items.begin(), dynamic->items.end(), [](const toml::Value& item) {
          return item.is(toml::Kind::String) && item.text == "version";
        });
    // read_file sets the source's `dynamic` flag from the first words of this note; rewording them
    // would stop the source from offering a version.
    if (has) f.note = "dynamic version; the git tag is used";
  }
  return f;
}

bool is_manifest_name(std::string_view name) {
  for (const std::string_view known : {"Cargo.toml", "pyproject.toml", "package.json", "pom.xml",
                                       "Chart.yaml", "gradle.properties", "VERSION", "Info.plist"})
    if (name == known) return true;
  return name.size() >= 7 && settings::lower_ascii(name).ends_with(".csproj");
}

std::optional<VersionSource> read_file(const fs::path& path) {
  std::error_code ec;
  // Links are resolved before the name is looked at, so a link called VERSION that leads to a
  // package.json is read as package.json. A missing file fails here, which lets the search try
  // every name without checking first.
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  const std::string name = canonical.filename().native();
  if (!util::utf8::is_valid(name)) return std::nullopt;

  VersionSource source;
  source.path = canonical;
  Fields fields;
  auto text = [&]() { return read_manifest(canonical); };
  if (name == "Cargo.toml") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "Cargo.toml";
    fields = cargo(canonical, *t);
  } else if (name == "pyproject.toml") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "pyproject.toml";
    fields = pyproject(*t);
  } else if (name == "package.json") {
    auto t = text();
    if (!t) return std::nullopt;
    bool ok = false;
    fields = package_json(*t, ok);
    // Text that is not JSON drops the source altogether, unlike the TOML readers, which keep it
    // with a note.
    if (!ok) return std::nullopt;
    source.kind = "package.json";
  } else if (name == "project.pbxproj") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "Xcode project";
    fields = xcode(canonical, *t);
  } else if (name == "Info.plist") {
    // An Info.plist can be in the binary format, so it takes the byte reader instead of
    // read_manifest.
    auto bytes = util::fsutil::read_limited(canonical, kManifestLimit);
    if (!bytes) return std::nullopt;
    auto f = info_plist(*bytes);
    if (!f) return std::nullopt;
    source.kind = "Info.plist";
    fields = std::move(*f);
  } else if (name == "pom.xml") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "pom.xml";
    fields = pom(*t);
  } else if (name == "Chart.yaml") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "Chart.yaml";
    fields = chart(*t);
  } else if (name == "gradle.properties") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "gradle.properties";
    fields = gradle(*t);
  } else if (name == "VERSION") {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = "VERSION";
    fields = version_file(*t);
  } else if (name.size() >= 7 && name.ends_with(".csproj")) {
    auto t = text();
    if (!t) return std::nullopt;
    source.kind = ".csproj";
    fields = csproj(canonical, *t);
  } else {
    return std::nullopt;
  }
  source.name = std::move(fields.name);
  source.version = std::move(fields.version);
  source.note = std::move(fields.note);
  // 15 is the length of "dynamic version", the opening that pyproject() gives its note.
  source.dynamic =
      source.note && source.note->size() >= 15 && source.note->starts_with("dynamic version");
  return source;
}

ProjectInfo find(const fs::path& start, const std::optional<fs::path>& root,
                 const std::optional<fs::path>& version_from) {
  ProjectInfo info;
  fs::path folder = start;
  // `searched` counts the folders already done. Without a root, `start` is searched at 0 and its
  // parent at 1, where the loop ends.
  for (int searched = 0;; ++searched) {
    auto add = [&](const fs::path& p) {
      if (auto s = read_file(p)) info.sources.push_back(std::move(*s));
    };
    std::vector<std::string> listed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      listed.push_back(it->path().filename().native());
    // Directory order is unspecified; sorting makes the same one of two .csproj files come first
    // on every run. A folder that cannot be listed leaves this empty, and the fixed names below
    // are still tried.
    std::sort(listed.begin(), listed.end());
    auto with_extension = [&](std::string_view ext) {
      std::vector<fs::path> out;
      for (const auto& name : listed)
        if (fs::path(name).extension() == ext) out.push_back(folder / name);
      return out;
    };
    // The order of these calls is the priority: the first source offering a version is chosen.
    // Nearer folders are added earlier, so a VERSION file beside the document beats a Cargo.toml
    // one folder up.
    add(folder / "Cargo.toml");
    add(folder / "pyproject.toml");
    add(folder / "package.json");
    for (const auto& p : with_extension(".xcodeproj")) add(p / "project.pbxproj");
    add(folder / "Info.plist");
    for (const auto& p : with_extension(".csproj")) add(p);
    add(folder / "pom.xml");
    add(folder / "Chart.yaml");
    add(folder / "gradle.properties");
    add(folder / "VERSION");

    // Tested before the root, so the walk also ends when `root` is not above `start`.
    const bool top = !folder.has_parent_path() || folder.parent_path() == folder;
    if (top) break;
    if (root ? util::paths::same(folder, *root) : searched >= 1) break;
    folder = folder.parent_path();
  }

  if (version_from) {
    std::error_code ec;
    fs::path wanted = fs::canonical(*version_from, ec);
    // A path that cannot be resolved is kept as given; it will match nothing or fail to read, and
    // so ends in the warning below.
    if (ec) wanted = *version_from;
    // A manifest named by the user is chosen even when it offers no version, and the notice about
    // competing manifests is skipped.
    for (std::size_t i = 0; i < info.sources.size(); ++i)
      if (util::paths::same(info.sources[i].path, wanted)) {
        info.chosen = i;
        return info;
      }
    if (auto s = read_file(wanted)) {
      // A manifest from outside the searched folders goes to the front, so its index is 0 and the
      // sources found by the search move up by one.
      info.sources.insert(info.sources.begin(), std::move(*s));
      info.chosen = 0;
      return info;
    }
    // Only a warning: the choice below then goes on as if no manifest had been named.
    info.warnings.push_back(
        fmt::format("version_from: {} is not a manifest this app reads", wanted.string()));
  }

  for (std::size_t i = 0; i < info.sources.size(); ++i) {
    // A dynamic source counts here without a version text, since its version comes from the git
    // tag. When no source qualifies, `chosen` stays empty and the list is still returned.
    if (!info.sources[i].offers_version()) continue;
    info.chosen = i;
    const VersionSource& chosen = info.sources[i];
    std::string competitors;
    for (std::size_t j = 0; j < info.sources.size(); ++j) {
      const VersionSource& other = info.sources[j];
      // Only manifests in the chosen one's own folder compete. With versions in both Cargo.toml
      // and package.json there, the warning says "using Cargo.toml over package.json". Two names
      // that lead to one canonical file are not competitors.
      if (j == i || !other.offers_version() || !same_folder(other.path, chosen.path) ||
          util::paths::same(other.path, chosen.path))
        continue;
      if (!competitors.empty()) competitors += ", ";
      competitors += other.kind;
    }
    if (!competitors.empty())
      info.warnings.push_back(
          fmt::format("several manifests in {}: using {} over {}; set version_from to choose",
                      chosen.path.parent_path().string(), chosen.kind, competitors));
    break;
  }
  return info;
}

}  // namespace quarnel::settings
