// libFuzzer target: any bytes as a shared review's Markdown through the share sheet's
// preview conversion. The markup must be valid UTF-8 that GLib's markup parser accepts,
// or a label would show nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "quarnel/app/share_markup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string markup = quarnel::app::gtk::inline_markdown_markup(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!g_utf8_validate(markup.data(), static_cast<gssize>(markup.size()), nullptr)) std::abort();
  static const GMarkupParser parser{nullptr, nullptr, nullptr, nullptr, nullptr};
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, nullptr, nullptr);
  const std::string wrapped = "<markup>" + markup + "</markup>";
  GError* error = nullptr;
  const bool ok = g_markup_parse_context_parse(context, wrapped.data(),
                                               static_cast<gssize>(wrapped.size()), &error) &&
                  g_markup_parse_context_end_parse(context, &error);
  if (error) g_error_free(error);
  g_markup_parse_context_free(context);
  if (!ok) std::abort();
  return 0;
}
