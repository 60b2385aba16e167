#pragma once
// Where the resolution gets a document's Git facts: the copies' lookup the programs set
// (set_mirror_lookup) for documents inside a local copy, else Git. Tests put their own
// answers in.

#include <filesystem>
#include <functional>
#include <optional>

#include "quarnel/settings/settings.hpp"

namespace quarnel::settings {

using ProvenanceLookup =
    std::function<std::optional<history::Provenance>(const std::filesystem::path&)>;

struct ProvenanceSources {
  ProvenanceLookup mirror;  // its root bounds every upward search
  ProvenanceLookup git;
};

ProvenanceSources default_provenance_sources();

Settings resolve_using(const ProvenanceSources& sources,
                       const std::optional<std::filesystem::path>& document,
                       std::string_view markdown, const std::optional<std::string>& preset,
                       const std::vector<Override>& overrides,
                       const std::optional<std::string>& user_config);

}  // namespace quarnel::settings
