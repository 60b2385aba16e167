/*
 * Turns paths into lower-case NFC text and cuts out their last component, without touching the
 * disk.
 */
#include "quarnel/app/path_folding.hpp"

#include <glib.h>

#include <algorithm>

namespace quarnel::app::files {

std::string folded_path(std::string_view path) {
  // Bytes that are not UTF-8, or hold a NUL, get only A to Z lowered, 'A' (65) to 'a' (97); the
  // rest stays as it is.
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    std::string out(path);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
  }
  gchar* nfc = g_utf8_normalize(path.data(), static_cast<gssize>(path.size()), G_NORMALIZE_NFC);
  if (!nfc) return std::string(path);
  gchar* lower = g_utf8_strdown(nfc, -1);
  std::string out(lower ? lower : nfc);
  g_free(lower);
  g_free(nfc);
  return out;
}

std::string last_path_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "/a/b//" has become "/a/b" here and gives "b"; "/" alone gives an empty string.
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace quarnel::app::files
