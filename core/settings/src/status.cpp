/*
 * Builds a document's status from one settings resolution. The chosen version source, the front
 * matter version, the source lines and the provenance flags are all derived from that result, so
 * they describe the same moment. The public entry point only supplies the default provenance
 * sources; a caller with its own goes through the other function.
 */
#include "quarnel/settings/status.hpp"

#include <fmt/format.h>

#include "provenance_sources.hpp"
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/text.hpp"
#include "status_using.hpp"
#include "text.hpp"

namespace quarnel::settings {

namespace fs = std::filesystem;

namespace {

// A path outside the root stays whole, since a relative form would begin with "../" steps.
std::string shown(const fs::path& path, const std::optional<fs::path>& root) {
  if (root && util::paths::starts_with(path, *root)) return path.lexically_relative(*root).string();
  return path.string();
}

// Strips repeated prefixes too, so "v1.2", "V1.2" and " 1.2 " all compare equal. The result is a
// view into the argument and owns nothing.
std::string_view normalised(std::string_view version) {
  version = util::text::trim(version, util::text::Space::White);
  while (!version.empty() && (version.front() == 'v' || version.front() == 'V'))
    version.remove_prefix(1);
  return version;
}

// A key stored with an empty value counts as absent.
std::optional<std::string> present(const settings::Values& values, const std::string& key) {
  const auto it = values.find(key);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace

DocumentStatus status_using(const settings::ProvenanceSources& sources, std::string_view document,
                            std::string_view markdown) {
  const settings::Settings s = settings::resolve_using(sources, fs::path(document), markdown,
                                                       std::nullopt, {}, std::nullopt);
  DocumentStatus out;
  std::optional<fs::path> root;
  if (s.provenance) root = s.provenance->root;

  // Points into s, so it holds only while s.project.sources is unchanged. An index past the end
  // counts as no choice.
  const settings::VersionSource* chosen =
      s.project.chosen && *s.project.chosen < s.project.sources.size()
          ? &s.project.sources[*s.project.chosen]
          : nullptr;
  if (const auto block = structure::frontmatter::block(markdown)) {
    const auto map = structure::frontmatter::parse(*block);
    // A blank version counts as none; otherwise the text is kept untrimmed.
    if (auto it = map.find("version");
        it != map.end() && !util::text::trim(it->second, util::text::Space::White).empty())
      out.front_matter_version = it->second;
  }
  if (out.front_matter_version && chosen && chosen->version &&
      normalised(*out.front_matter_version) != normalised(*chosen->version))
    out.drift = fmt::format(
        "The front matter says version {}, but {} says {}. Exports use {} (front matter wins).",
        *out.front_matter_version, chosen->kind, *chosen->version, *out.front_matter_version);

  for (std::size_t i = 0; i < s.project.sources.size(); ++i) {
    const settings::VersionSource& src = s.project.sources[i];
    const std::string what = src.version ? *src.version : src.note ? *src.note : "no version";
    // Comparing addresses marks one element even if another source has the same kind and version,
    // so src must stay a reference.
    out.sources.push_back(fmt::format("{} {}: {}{}", src.kind, shown(src.path, root), what,
                                      &src == chosen ? " (used)" : ""));
  }
  out.project_name = present(s.values, "project.name");
  out.project_version = present(s.values, "project.version");
  if (chosen) out.version_source = fmt::format("{} ({})", chosen->kind, shown(chosen->path, root));
  if (s.provenance) {
    out.branch = s.provenance->branch;
    out.dirty = s.provenance->dirty;
    out.file_dirty = s.provenance->file_dirty;
  }
  out.warnings = s.warnings;
  return out;
}

DocumentStatus document_status(std::string_view document, std::string_view markdown) {
  return status_using(settings::default_provenance_sources(), document, markdown);
}

}  // namespace quarnel::settings
