#include "quarnel/app/preview_scheme_handler.hpp"

#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>

#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/remote_mirror_image.hpp"
#include "page_csp.hpp"
#include "scheme_response.hpp"

#ifndef QUARNEL_PAGE_ROOT
#define QUARNEL_PAGE_ROOT "/usr/share/quarnel-studio/dist"
#endif

namespace quarnel::app {

// A deferred request: held with a reference, answered only while its web view lives.
// Made and dropped on the main executor; the pool only reads `alive`.
struct PreviewSchemeHandler::Pending {
  WebKitURISchemeRequest* request;
  GObject* view;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  explicit Pending(WebKitURISchemeRequest* r)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))),
        view(G_OBJECT(webkit_uri_scheme_request_get_web_view(r))) {
    if (view)
      g_object_weak_ref(view, &Pending::view_gone, this);
    else
      alive->store(false);
  }
  ~Pending() {
    if (view) g_object_weak_unref(view, &Pending::view_gone, this);
    g_object_unref(request);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  static void view_gone(gpointer data, GObject*) {
    auto* self = static_cast<Pending*>(data);
    self->alive->store(false);
    self->view = nullptr;
  }
  bool wanted() const { return alive->load(); }
};

std::string PreviewHandlerConfig::default_page_root() { return QUARNEL_PAGE_ROOT; }

std::string PreviewHandlerConfig::default_content_security_policy() { return page_csp; }

PreviewSchemeHandler::PreviewSchemeHandler(Executor& main, BackgroundPool& pool,
                                           PreviewHandlerConfig config)
    : main_(main), pool_(pool), config_(std::move(config)) {
  if (!config_.fetch_remote_image) {
    config_.fetch_remote_image = [session = config_.remote_session](const std::string& address) {
      return fetch_image(address, session);
    };
  }
  if (!config_.mirrors) config_.mirrors = std::make_shared<NoRemoteMirrors>();
}

PreviewSchemeHandler::~PreviewSchemeHandler() = default;

void PreviewSchemeHandler::start(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri) {
    scheme_response::status(request, config_.content_security_policy, 404);
    return;
  }
  const std::string url = uri;
  switch (route_of(url, config_.root)) {
    case SchemeRoute::remote:
      start_remote(request, url);
      return;
    case SchemeRoute::asset: {
      const auto asset = resolve_asset(url, config_.root);
      // Assets are small files of the application; read on the main executor.
      gchar* contents = nullptr;
      gsize length = 0;
      if (asset && g_file_get_contents(asset->path().c_str(), &contents, &length, nullptr)) {
        std::string body(contents, length);
        g_free(contents);
        scheme_response::ok(request, config_.content_security_policy, mime_type_for(asset->path()),
                            std::move(body));
      } else {
        scheme_response::status(request, config_.content_security_policy, 404);
      }
      return;
    }
    case SchemeRoute::file:
      start_file(request, url);
      return;
  }
}

void PreviewSchemeHandler::start_file(WebKitURISchemeRequest* request, const std::string& url) {
  auto pending = std::make_shared<Pending>(request);
  struct Result {
    DocumentFile file;
    std::optional<std::string> bytes;
  };
  std::weak_ptr<PreviewSchemeHandler> self = weak_from_this();
  auto granted = config_.granted_folders();
  auto folder = config_.document_folder();
  auto mirrors = config_.mirrors;
  auto extensions = config_.extensions;
  // Asked from the pool before a mirror download; the weak reference is atomic.
  auto still_wanted = [alive = pending->alive] { return alive->load(); };
  run_in_background(
      pool_, Priority::user_initiated, main_,
      [url, granted = std::move(granted), folder = std::move(folder), mirrors, extensions,
       still_wanted] {
        Result r;
        r.file = find_document_file(url, granted, folder, *mirrors, extensions, still_wanted);
        if (r.file.kind == DocumentFileKind::file) r.bytes = read_document_file(r.file.url);
        return r;
      },
      [self, pending](Result r) {
        auto handler = self.lock();
        if (!handler || !pending->wanted()) return;
        const std::string& csp = handler->config_.content_security_policy;
        switch (r.file.kind) {
          case DocumentFileKind::file:
            if (r.bytes)
              scheme_response::ok(pending->request, csp, mime_type_for(r.file.url.path()),
                                  std::move(*r.bytes));
            else
              scheme_response::status(pending->request, csp, 404);
            return;
          case DocumentFileKind::too_large:
            scheme_response::status(pending->request, csp, 413);
            return;
          case DocumentFileKind::refused:
            scheme_response::status(pending->request, csp, 404);
            return;
        }
      });
}

void PreviewSchemeHandler::start_remote(WebKitURISchemeRequest* request, const std::string& url) {
  const auto target = remote_target(url);
  if (!target) {
    scheme_response::status(request, config_.content_security_policy, 404);
    return;
  }
  auto pending = std::make_shared<Pending>(request);
  const auto folder = config_.document_folder();
  CoreApi* core = config_.core;
  if (!folder || !core || !remote_mirror_image::is_file_address(*target, *core)) {
    start_remote_fetch(std::move(pending), *target);
    return;
  }
  // The document's own copy first; it needs no allowance and no network of its own.
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  auto still_wanted = [alive = pending->alive] { return alive->load(); };
  run_in_background(
      pool_, Priority::user_initiated, main_,
      [address = *target, folder = *folder, mirrors = config_.mirrors, core,
       extensions = config_.extensions, still_wanted] {
        return remote_mirror_image::look_up(address, folder, *mirrors, *core, extensions,
                                            still_wanted);
      },
      [weak, pending, address = *target](std::optional<remote_mirror_image::Served> served) {
        auto self = weak.lock();
        if (!self || !pending->wanted()) return;
        if (!served) {
          self->start_remote_fetch(pending, address);
          return;
        }
        const std::string& csp = self->config_.content_security_policy;
        if (served->bytes)
          scheme_response::ok(pending->request, csp, mime_type_for(served->path),
                              std::move(*served->bytes));
        else
          scheme_response::status(pending->request, csp, 404);
      });
}

void PreviewSchemeHandler::start_remote_fetch(std::shared_ptr<Pending> pending,
                                              const std::string& address) {
  if (!budget_.admit(address, config_.remote_loads(), config_.remote_generation())) {
    scheme_response::status(pending->request, config_.content_security_policy, 404);
    return;
  }
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  remote_gate_.acquire([this, weak, pending, address] {
    if (!pending->wanted()) {
      remote_gate_.release();
      return;
    }
    auto fetch = config_.fetch_remote_image;
    run_in_background(
        pool_, Priority::user_initiated, main_, [fetch, address] { return fetch(address); },
        [weak, pending](std::optional<RemoteImage> image) {
          auto self = weak.lock();
          if (!self) return;
          self->remote_gate_.release();
          if (!pending->wanted()) return;
          const std::string& csp = self->config_.content_security_policy;
          if (image)
            scheme_response::ok(pending->request, csp, image->mime_type, std::move(image->bytes));
          else
            scheme_response::status(pending->request, csp, 404);
        });
  });
}

std::optional<RemoteImage> PreviewSchemeHandler::fetch_image(const std::string& address,
                                                             const net::HttpSession& given) {
  net::HttpSession session = given;
  session.max_redirects = std::min(session.max_redirects, remote_image::max_redirects);
  auto got = net::capped_download(address, session, remote_image::max_bytes);
  if (!got || !remote_image::acceptable_answer(got->response.status, got->response.content_type))
    return std::nullopt;
  return RemoteImage{std::move(got->body), got->response.content_type};
}

}  // namespace quarnel::app
