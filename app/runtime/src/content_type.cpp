/*
 * Wraps GIO's content type functions in C++ strings, copying each view because GIO needs
 * NUL-terminated input.
 */
#include "quarnel/app/content_type.hpp"

#include <gio/gio.h>

#include <memory>

namespace quarnel::app::runtime::content_type {
namespace {

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using Owned = std::unique_ptr<gchar, GFree>;

}  // namespace

std::string for_file_name(std::string_view name) {
  // Interior NULs would cut the name short; they cannot occur in a real file name.
  std::string n(name.substr(0, name.find('\0')));
  gboolean uncertain = FALSE;
  // Without file data the guess rests on the name alone, and its uncertainty is ignored.
  Owned type(g_content_type_guess(n.c_str(), nullptr, 0, &uncertain));
  if (!type) return "application/octet-stream";
  return type.get();
}

std::string for_extension(std::string_view extension) {
  // The extension comes without its dot: "png" is looked up as "file.png". An empty one gives
  // "file.".
  std::string name = "file.";
  name.append(extension.substr(0, extension.find('\0')));
  return for_file_name(name);
}

bool conforms_to(std::string_view type, std::string_view super) {
  std::string t(type), s(super);
  return g_content_type_is_a(t.c_str(), s.c_str());
}

std::optional<std::string> mime_type(std::string_view type) {
  std::string t(type);
  // GIO returns an allocated string or null; Owned frees it after the copy below.
  Owned mime(g_content_type_get_mime_type(t.c_str()));
  if (!mime) return std::nullopt;
  return std::string(mime.get());
}

bool is_unknown(std::string_view type) {
  std::string t(type);
  return g_content_type_is_unknown(t.c_str());
}

}  // namespace quarnel::app::runtime::content_type
