// The information panel's status of a document, moved field for field from the core's.

#include <utility>

#include "ffi_bodies.hpp"
#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/settings/status.hpp"

namespace quarnel::ffi::misc {

namespace {

// Documents inside local copies of remote repositories take their facts from the copy; the
// library sets the lookup as it loads, before any call can resolve settings.
[[maybe_unused]] const bool mirror_lookup_set =
    (::quarnel::settings::set_mirror_lookup(::quarnel::remote::mirror_provenance), true);

}  // namespace

std::optional<DocumentStatus> document_status(std::string document, std::string markdown) {
  auto s = ::quarnel::settings::document_status(document, markdown);
  DocumentStatus out;
  out.projectName = std::move(s.project_name);
  out.projectVersion = std::move(s.project_version);
  out.versionSource = std::move(s.version_source);
  out.sources = std::move(s.sources);
  out.branch = std::move(s.branch);
  out.dirty = s.dirty;
  out.fileDirty = s.file_dirty;
  out.frontMatterVersion = std::move(s.front_matter_version);
  out.drift = std::move(s.drift);
  out.warnings = std::move(s.warnings);
  return out;
}

}  // namespace quarnel::ffi::misc
