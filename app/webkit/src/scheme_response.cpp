#include "scheme_response.hpp"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstring>

namespace quarnel::app::webkit::scheme_response {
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

// The body of an answer, handed to WebKit in reads of at most `max_read` bytes. WebKit
// reads a scheme answer 8 KiB at a time and sends each read to the web process as one
// message, and a message over 4 KiB travels through a shared memory segment made, mapped
// and unmapped for it alone; for a 10 MiB image those 1,267 segments cost about three times
// the processor time of the same image by file://. A read of at most 3.5 KiB travels inside
// the message on the socket. Pollable and always ready, so WebKit reads it on its own loop
// without a thread per read.
constexpr gsize max_read = 3584;

struct QuarnelSchemeBody {
  GInputStream parent;
  std::string* body;
  gsize offset;
};
struct QuarnelSchemeBodyClass {
  GInputStreamClass parent_class;
};

void quarnel_scheme_body_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QuarnelSchemeBody, quarnel_scheme_body, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              quarnel_scheme_body_pollable_init))

gssize quarnel_scheme_body_take(QuarnelSchemeBody* self, void* buffer, gsize count) {
  const gsize left = self->body->size() - self->offset;
  const gsize n = std::min({count, max_read, left});
  std::memcpy(buffer, self->body->data() + self->offset, n);
  self->offset += n;
  return static_cast<gssize>(n);
}

gssize quarnel_scheme_body_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                                GError**) {
  return quarnel_scheme_body_take(reinterpret_cast<QuarnelSchemeBody*>(stream), buffer, count);
}

gssize quarnel_scheme_body_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count,
                                            GError**) {
  return quarnel_scheme_body_take(reinterpret_cast<QuarnelSchemeBody*>(stream), buffer, count);
}

gboolean quarnel_scheme_body_is_readable(GPollableInputStream*) { return TRUE; }

GSource* quarnel_scheme_body_create_source(GPollableInputStream* stream,
                                           GCancellable* cancellable) {
  GSource* ready = g_timeout_source_new(0);
  GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
  g_source_unref(ready);
  return source;
}

void quarnel_scheme_body_pollable_init(GPollableInputStreamInterface* iface) {
  iface->is_readable = quarnel_scheme_body_is_readable;
  iface->create_source = quarnel_scheme_body_create_source;
  iface->read_nonblocking = quarnel_scheme_body_read_nonblocking;
}

void quarnel_scheme_body_finalize(GObject* object) {
  delete reinterpret_cast<QuarnelSchemeBody*>(object)->body;
  G_OBJECT_CLASS(quarnel_scheme_body_parent_class)->finalize(object);
}

void quarnel_scheme_body_class_init(QuarnelSchemeBodyClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = quarnel_scheme_body_read;
  G_OBJECT_CLASS(klass)->finalize = quarnel_scheme_body_finalize;
}

void quarnel_scheme_body_init(QuarnelSchemeBody* self) {
  self->body = nullptr;
  self->offset = 0;
}

GInputStream* quarnel_scheme_body_new(std::string body) {
  auto* self =
      static_cast<QuarnelSchemeBody*>(g_object_new(quarnel_scheme_body_get_type(), nullptr));
  self->body = new std::string(std::move(body));
  return G_INPUT_STREAM(self);
}

void finish(WebKitURISchemeRequest* request, const std::string& csp, int code,
            const std::string* content_type, std::string body) {
  const gsize size = body.size();
  GInputStream* stream = quarnel_scheme_body_new(std::move(body));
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

}  // namespace quarnel::app::webkit::scheme_response
