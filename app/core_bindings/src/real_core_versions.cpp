// RealCore's reading themes and what Git keeps of a document's earlier versions.

#include "convert.hpp"
#include "quarnel/app/core_themes.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

namespace {

// Shared by builtin_themes and load_theme_file, so both give the app the same kind of summary.
// Seven members are moved and systemAccent is passed as it is, all by position, so the list must
// follow the member order of core_api::ThemeSummary. The argument is emptied and should not be
// read afterwards.
core_api::ThemeSummary summary_of(b::ThemeSummary&& t) {
  return {std::move(t.id),         std::move(t.name), std::move(t.kind),   std::move(t.effect),
          std::move(t.background), std::move(t.text), std::move(t.accent), t.systemAccent};
}

}  // namespace

// --- reading settings and themes ---

std::vector<core_api::ThemeSummary> RealCore::builtin_themes() {
  if (b::entries().func_builtin_themes == nullptr) return core_api::StubCore::builtin_themes();
  std::vector<core_api::ThemeSummary> out;
  // The temporary list lives until the loop ends, so its elements can be moved from. The themes
  // keep their order.
  for (auto& t : b::builtin_themes()) out.push_back(summary_of(std::move(t)));
  return out;
}

std::string RealCore::builtin_theme_css(const std::string& id) {
  if (b::entries().func_builtin_theme_css == nullptr)
    return core_api::StubCore::builtin_theme_css(id);
  return b::builtin_theme_css(id);
}

core_api::ThemeLoad RealCore::load_theme_file(const std::string& path) {
  if (b::entries().func_load_theme_file == nullptr)
    return core_api::StubCore::load_theme_file(path);
  // There is no failed() step here: a load that went wrong is still returned as a ThemeLoad, with
  // its text in error and any warnings beside it.
  auto load = b::load_theme_file(path);
  core_api::ThemeLoad out;
  // A load may come without a summary. Testing first avoids dereferencing an empty optional, and
  // out.summary then simply stays empty.
  if (load.summary) out.summary = summary_of(std::move(*load.summary));
  out.css = std::move(load.css);
  out.warnings = std::move(load.warnings);
  out.error = std::move(load.error);
  return out;
}

std::string RealCore::duplicate_builtin_theme(const std::string& id) {
  if (b::entries().func_duplicate_builtin_theme == nullptr)
    return core_api::StubCore::duplicate_builtin_theme(id);
  return b::duplicate_builtin_theme(id);
}

// --- version comparison ---

std::expected<std::string, core_api::VersionError> RealCore::git_file_at(
    const std::string& document, const std::string& rev) {
  if (b::entries().func_git_file_at == nullptr)
    return core_api::StubCore::git_file_at(document, rev);
  auto r = b::git_file_at(document, rev);
  if (r) return std::move(*r);
  // The error is a variant of two kinds of failure. get_if gives null unless it holds the
  // bindings' own internal error, which has no case of its own in the app and is reported as a
  // panic with its description as the message.
  if (const auto* crossing = std::get_if<b::BindingInternalError>(&r.error()))
    return std::unexpected(
        core_api::VersionError{core_api::VersionErrorKind::panic, crossing->description()});
  // The internal error has already returned above, so std::get finds the declared error here; with
  // the wrong alternative it would throw. index() counts from zero, so an error held in the third
  // alternative gives 2 and becomes the app's kind with value 2. A case added or moved on one side
  // alone would shift this mapping.
  auto& declared = std::get<b::VersionError>(r.error());
  // The app's kinds list the cases in the interface's order.
  core_api::VersionError out{static_cast<core_api::VersionErrorKind>(declared.value.index()), {}};
  // Only a panic has its text carried over; for the other kinds the message stays empty and the
  // kind says it all.
  if (auto* panic = std::get_if<b::VersionError::Panic>(&declared.value))
    out.message = std::move(panic->message);
  return std::unexpected(std::move(out));
}

std::vector<core_api::FileCommit> RealCore::git_file_history(const std::string& document,
                                                             std::uint32_t limit) {
  if (b::entries().func_git_file_history == nullptr)
    return core_api::StubCore::git_file_history(document, limit);
  return from(b::git_file_history(document, limit));
}

std::optional<core_api::FileCommit> RealCore::git_as_of(const std::string& document,
                                                        std::int64_t time) {
  if (b::entries().func_git_as_of == nullptr) return core_api::StubCore::git_as_of(document, time);
  // The time is a signed 64-bit value passed on unchanged; its unit is not converted here.
  return from(b::git_as_of(document, time));
}

std::vector<std::string> RealCore::git_branches(const std::string& document) {
  if (b::entries().func_git_branches == nullptr) return core_api::StubCore::git_branches(document);
  return b::git_branches(document);
}

std::optional<std::string> RealCore::git_merge_base(const std::string& document,
                                                    const std::string& branch) {
  if (b::entries().func_git_merge_base == nullptr)
    return core_api::StubCore::git_merge_base(document, branch);
  return b::git_merge_base(document, branch);
}

bool RealCore::git_has_uncommitted(const std::string& document) {
  if (b::entries().func_git_has_uncommitted == nullptr)
    return core_api::StubCore::git_has_uncommitted(document);
  return b::git_has_uncommitted(document);
}

}  // namespace quarnel::app::core_bindings
