#pragma once
// Whether the app runs inside a sandbox that hands it single files through a document
// portal (Flatpak). Outside one, nothing keeps the app from the folder a document was
// opened from, so asking the reader for that folder would only be in the way.

#include <optional>
#include <string_view>

namespace quarnel::app::files {

// `forced` is the value of QUARNEL_STUDIO_SANDBOX when set: "1" says sandboxed, "0" says not
// (a test runs both ways on one machine); anything else leaves the probe to decide.
bool runs_in_sandbox(std::optional<std::string_view> forced,
                     std::optional<std::string_view> flatpak_id, bool has_flatpak_info);
// The same for this process.
bool runs_in_sandbox();

}  // namespace quarnel::app::files
