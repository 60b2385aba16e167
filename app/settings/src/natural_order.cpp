#include "quarnel/app/natural_order.hpp"

#include <glib.h>

namespace quarnel::app::settings {

std::string natural_key(std::string_view text) {
  if (text.empty()) return {};
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  // Folded first: the collation of the C locale, which tests and some sessions run
  // under, would otherwise put every capital before every small letter.
  gchar* folded = g_utf8_casefold(valid, -1);
  gchar* key = g_utf8_collate_key_for_filename(folded, -1);
  g_free(folded);
  std::string out = key ? key : "";
  g_free(key);
  g_free(valid);
  return out;
}

bool natural_less(std::string_view a, std::string_view b) {
  return natural_key(a) < natural_key(b);
}

}  // namespace quarnel::app::settings
