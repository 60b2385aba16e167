/*
 * Derives the path of a document's review sidecar and recognises such names in any ASCII case.
 */
#include "quarnel/util/sidecar_names.hpp"

#include <string>

#include "quarnel/util/utf8.hpp"

namespace quarnel::util {

std::filesystem::path review_path(const std::filesystem::path& document) {
  const std::filesystem::path name = document.filename();
  // ".." names a folder, not a file: it has no stem, like a path ending in a separator.
  const bool no_name = name.empty() || name == "..";
  // The stem drops only the last extension: notes/a.b.md gives notes/a.b.review.md, and a.md and
  // a.adoc share one sidecar.
  std::string sidecar = no_name ? std::string() : utf8::lossy(document.stem().native());
  sidecar += ".review.md";
  if (no_name) return document / sidecar;
  std::filesystem::path out = document;
  out.replace_filename(sidecar);
  return out;
}

bool is_review_sidecar(std::string_view name) {
  constexpr std::string_view kSuffix = ".review.md";
  // The bare suffix passes too, as it is the name a path without a file name gets.
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace quarnel::util
