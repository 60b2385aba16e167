#pragma once
// The document status over chosen provenance sources, for tests.

#include "provenance_sources.hpp"
#include "quarnel/settings/status.hpp"

namespace quarnel::settings {

DocumentStatus status_using(const settings::ProvenanceSources& sources, std::string_view document,
                            std::string_view markdown);

}  // namespace quarnel::settings
