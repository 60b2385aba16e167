#include "scheme_response.hpp"

#include <webkit/webkit.h>

namespace quarnel::app::scheme_response {
namespace {

const char* reason(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 413:
      return "Content Too Large";
    default:
      return "Error";
  }
}

void finish(WebKitURISchemeRequest* request, const std::string& csp, int code,
            const std::string* content_type, std::string body) {
  const gsize size = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(code), reason(code));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (content_type) {
    webkit_uri_scheme_response_set_content_type(response, content_type->c_str());
    soup_message_headers_replace(headers, "Content-Type", content_type->c_str());
  }
  soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void ok(WebKitURISchemeRequest* request, const std::string& csp, const std::string& content_type,
        std::string body) {
  finish(request, csp, 200, &content_type, std::move(body));
}

void status(WebKitURISchemeRequest* request, const std::string& csp, int code) {
  finish(request, csp, code, nullptr, {});
}

}  // namespace quarnel::app::scheme_response
