#pragma once
// The document status over chosen provenance sources, for tests.

#include "provenance_sources.hpp"
#include "quarnel/settings/status.hpp"

namespace quarnel::status {

DocumentStatus status_using(const config::ProvenanceSources& sources, std::string_view document,
                            std::string_view markdown);

}  // namespace quarnel::status
