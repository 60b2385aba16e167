/*
 * Lists a document's provenance as "qnview:key=value" strings taken from the settings.
 */
#include "quarnel/export/keywords.hpp"

namespace quarnel::exports {

std::vector<std::string> provenance_keywords(const settings::Settings& settings) {
  std::vector<std::string> out;
  out.push_back("qnview:generator=Quarnel Studio " + std::string(kVersion));
  // Keys without a value are left out, and the order is fixed by this list.
  for (const std::string_view key : {"git.commit", "git.describe", "git.dirty", "git.file_commit",
                                     "project.name", "project.version", "version"}) {
    auto it = settings.values.find(std::string(key));
    if (it != settings.values.end() && !it->second.empty())
      out.push_back("qnview:" + std::string(key) + "=" + it->second);
  }
  if (settings.preset) out.push_back("qnview:preset=" + *settings.preset);
  // fill() sets this value only for a non-zero count, so settings it filled without notes add no
  // such entry.
  if (auto it = settings.values.find("notes"); it != settings.values.end())
    out.push_back("qnview:notes=" + it->second);
  return out;
}

}  // namespace quarnel::exports
