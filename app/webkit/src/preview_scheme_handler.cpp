/*
 * Answers the preview page's custom-scheme requests, sorting them by route into page assets,
 * document files and remote images. Assets are read at once on the main executor; the other two
 * block on the pool and answer back on the main executor. Both are first looked for without
 * downloading, then looked up again with downloads allowed once the copy gate gives a slot. A
 * remote image that the document's copy does not cover goes through the load budget and the remote
 * gate to the network. Deferred steps carry a weak handler and a shared Pending, so either end can
 * go away meanwhile.
 */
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

namespace quarnel::app::webkit {

// A deferred request: held with a reference, answered only while its web view lives.
// Made and dropped on the main executor; the pool only reads `alive`.
struct PreviewSchemeHandler::Pending {
  WebKitURISchemeRequest* request;
  GObject* view;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  explicit Pending(WebKitURISchemeRequest* r)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))),
        view(G_OBJECT(webkit_uri_scheme_request_get_web_view(r))) {
    // The weak reference does not keep the view alive; it reports the view's end through
    // view_gone. A request without a view is unwanted from the start.
    if (view)
      g_object_weak_ref(view, &Pending::view_gone, this);
    else
      alive->store(false);
  }
  ~Pending() {
    // view_gone clears the pointer, so a view that ended first is not touched here. While the view
    // lives, the weak reference must go, or the view would later call back into freed memory.
    if (view) g_object_weak_unref(view, &Pending::view_gone, this);
    g_object_unref(request);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  static void view_gone(gpointer data, GObject*) {
    auto* self = static_cast<Pending*>(data);
    // The flag is shared, so a worker that holds a copy of it sees the change too.
    self->alive->store(false);
    self->view = nullptr;
  }
  bool wanted() const { return alive->load(); }
};

std::string PreviewHandlerConfig::default_page_root() { return QUARNEL_PAGE_ROOT; }

std::string PreviewHandlerConfig::default_content_security_policy() { return page_csp; }

PreviewSchemeHandler::PreviewSchemeHandler(runtime::Executor& main, runtime::BackgroundPool& pool,
                                           PreviewHandlerConfig config)
    : main_(main), pool_(pool), config_(std::move(config)) {
  // A caller may supply its own fetcher. The default copies the session into the closure and
  // captures no handler, so it can run on the pool even after the handler is gone.
  if (!config_.fetch_remote_image) {
    config_.fetch_remote_image = [session = config_.remote_session](const std::string& address) {
      return fetch_image(address, session);
    };
  }
  if (!config_.mirrors) config_.mirrors = std::make_shared<page_bridge::NoRemoteMirrors>();
}

PreviewSchemeHandler::~PreviewSchemeHandler() = default;

void PreviewSchemeHandler::start(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri) {
    scheme_response::status(request, config_.content_security_policy, 404);
    return;
  }
  const std::string url = uri;
  switch (page_bridge::route_of(url, config_.root)) {
    case page_bridge::SchemeRoute::remote:
      start_remote(request, url);
      return;
    case page_bridge::SchemeRoute::asset: {
      // An address that resolves to no asset and a file that cannot be read end in the same 404.
      const auto asset = page_bridge::resolve_asset(url, config_.root);
      // Assets are small files of the application; read on the main executor.
      gchar* contents = nullptr;
      gsize length = 0;
      if (asset && g_file_get_contents(asset->path().c_str(), &contents, &length, nullptr)) {
        // The length is passed because an asset may hold zero bytes, at which a plain C string
        // would end.
        std::string body(contents, length);
        g_free(contents);
        scheme_response::ok(request, config_.content_security_policy,
                            page_bridge::mime_type_for(asset->path()), std::move(body));
      } else {
        scheme_response::status(request, config_.content_security_policy, 404);
      }
      return;
    }
    case page_bridge::SchemeRoute::file:
      start_file(request, url);
      return;
  }
}

namespace {

// The mirrors for a first lookup that must not download: a download the lookup asks for is
// only noted, and made once a slot of the copy's gate is free.
class NoteDownload final : public page_bridge::RemoteMirrors {
 public:
  explicit NoteDownload(const page_bridge::RemoteMirrors& mirrors) : mirrors_(mirrors) {}
  std::optional<page_bridge::RemoteMirror> mirror_containing(
      const files::Url& file) const override {
    // Passed straight through, so this search sees the real mirrors and differs from a downloading
    // one in fetch_missing alone.
    return mirrors_.mirror_containing(file);
  }
  void fetch_missing(const page_bridge::RemoteMirror&, const std::string&) override {
    wanted_ = true;
  }
  bool wanted() const { return wanted_; }

 private:
  // Held by reference: the worker that makes this object keeps the mirrors alive through its
  // captured shared pointer.
  const page_bridge::RemoteMirrors& mirrors_;
  bool wanted_ = false;
};

// Asked from the pool before a download; the flag is atomic.
std::function<bool()> while_alive(const std::shared_ptr<std::atomic<bool>>& alive) {
  // The closure holds the flag and not the Pending, whose destructor unreferences GObjects and
  // belongs on the main executor.
  return [alive] { return alive->load(); };
}

}  // namespace

// A "/fs" request with the folders read when it arrived.
struct PreviewSchemeHandler::FileLookup {
  std::string url;
  // Copies taken on the main executor, so the worker reads a fixed set even if the document
  // changes meanwhile.
  std::vector<files::Url> granted;
  std::optional<files::Url> folder;
};

struct PreviewSchemeHandler::FileAnswer {
  page_bridge::DocumentFile file;
  // Empty unless the kind is `file` and the read succeeded.
  std::optional<std::string> bytes;
  // Set by start_file from its NoteDownload. When true, the rest of the answer is thrown away and
  // the lookup is repeated with the real mirrors.
  bool wants_download = false;
};

// Blocking, on the pool.
PreviewSchemeHandler::FileAnswer PreviewSchemeHandler::look_up_file(
    const FileLookup& lookup, page_bridge::RemoteMirrors& mirrors,
    const page_bridge::PreviewExtensions& extensions, const std::function<bool()>& still_wanted) {
  FileAnswer answer;
  // With a NoteDownload as the mirrors, a missing file is merely noted; with the configured
  // mirrors it may be downloaded right here, which is why the second pass waits for a slot.
  answer.file = page_bridge::find_document_file(lookup.url, lookup.granted, lookup.folder, mirrors,
                                                extensions, still_wanted);
  if (answer.file.kind == page_bridge::DocumentFileKind::file)
    answer.bytes = page_bridge::read_document_file(answer.file.url);
  return answer;
}

// The first pass takes no slot, so files already at hand do not queue behind slow downloads. Only
// a noted download sends the request on to download_into_copy.
void PreviewSchemeHandler::start_file(WebKitURISchemeRequest* request, const std::string& url) {
  auto pending = std::make_shared<Pending>(request);
  // Weak, so that a request in flight does not prolong the handler's life.
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  FileLookup lookup{url, config_.granted_folders(), config_.document_folder()};
  runtime::run_in_background(
      pool_, runtime::Priority::user_initiated, main_,
      [lookup, mirrors = config_.mirrors, extensions = config_.extensions,
       still_wanted = while_alive(pending->alive)] {
        NoteDownload noted(*mirrors);
        FileAnswer answer = look_up_file(lookup, noted, extensions, still_wanted);
        answer.wants_download = noted.wanted();
        return answer;
      },
      [weak, pending, lookup](FileAnswer answer) {
        auto self = weak.lock();
        // Nothing is answered for a view that has gone; the end of the Pending still releases the
        // request.
        if (!self || !pending->wanted()) return;
        if (answer.wants_download)
          self->download_into_copy(pending, lookup);
        else
          self->answer_file(*pending, std::move(answer));
      });
}

void PreviewSchemeHandler::download_into_copy(std::shared_ptr<Pending> pending, FileLookup lookup) {
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  // The slot is held from here until it is released: by release_later if the view has gone,
  // otherwise by the completion callback below. A new early return needs a release too, or the
  // slot stays taken and later requests wait for it.
  copy_gate_.acquire([this, weak, pending, lookup] {
    if (!pending->wanted()) {
      release_later(&PreviewSchemeHandler::copy_gate_);
      return;
    }
    // Looked up again: another request may have brought the file meanwhile.
    runtime::run_in_background(
        pool_, runtime::Priority::user_initiated, main_,
        [lookup, mirrors = config_.mirrors, extensions = config_.extensions,
         still_wanted = while_alive(pending->alive)] {
          return look_up_file(lookup, *mirrors, extensions, still_wanted);
        },
        [weak, pending](FileAnswer answer) {
          auto self = weak.lock();
          // The gate is a member of the handler, so with the handler gone there is no slot left to
          // give back.
          if (!self) return;
          // Released before the wanted() check, so a view that closed during the download still
          // gives its slot back.
          self->copy_gate_.release();
          if (pending->wanted()) self->answer_file(*pending, std::move(answer));
        });
  });
}

// Both callers check wanted() first; this method does not.
void PreviewSchemeHandler::answer_file(Pending& pending, FileAnswer answer) {
  const std::string& csp = config_.content_security_policy;
  switch (answer.file.kind) {
    case page_bridge::DocumentFileKind::file:
      // A file can be found and still fail to read, for instance when it is removed between the
      // two steps.
      if (answer.bytes)
        scheme_response::ok(pending.request, csp,
                            page_bridge::mime_type_for(answer.file.url.path()),
                            std::move(*answer.bytes));
      else
        scheme_response::status(pending.request, csp, 404);
      return;
    case page_bridge::DocumentFileKind::too_large:
      scheme_response::status(pending.request, csp, 413);
      return;
    // Shares its 404 with an unreadable file, so the status does not tell the page which of the
    // two it was.
    case page_bridge::DocumentFileKind::refused:
      scheme_response::status(pending.request, csp, 404);
      return;
  }
}

// Goes from cheap to dear: the copy on disk, the copy with a download, then the network fetch that
// counts against the budget. Without a document folder, a core or an address that is_file_address
// accepts, the copy is skipped.
void PreviewSchemeHandler::start_remote(WebKitURISchemeRequest* request, const std::string& url) {
  const auto target = page_bridge::remote_target(url);
  if (!target) {
    scheme_response::status(request, config_.content_security_policy, 404);
    return;
  }
  auto pending = std::make_shared<Pending>(request);
  const auto folder = config_.document_folder();
  // A plain pointer that the worker uses as well, so the core must outlive the lookups in flight.
  core_api::CoreApi* core = config_.core;
  if (!folder || !core || !page_bridge::remote_mirror_image::is_file_address(*target, *core)) {
    start_remote_fetch(std::move(pending), *target);
    return;
  }
  // The document's own copy first; it needs no allowance and no network of its own. A file
  // the copy lacks is downloaded once a slot of the copy's gate is free.
  struct CopyAnswer {
    // Absence has two layers. No Served means the copy does not cover the address, so the network
    // may be tried; a Served without bytes means it does but has nothing to give, which becomes a
    // 404.
    std::optional<page_bridge::remote_mirror_image::Served> served;
    bool wants_download = false;
  };
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  runtime::run_in_background(
      pool_, runtime::Priority::user_initiated, main_,
      [address = *target, folder = *folder, mirrors = config_.mirrors, core,
       extensions = config_.extensions, still_wanted = while_alive(pending->alive)] {
        NoteDownload noted(*mirrors);
        CopyAnswer answer;
        answer.served = page_bridge::remote_mirror_image::look_up(address, folder, noted, *core,
                                                                  extensions, still_wanted);
        answer.wants_download = noted.wanted();
        return answer;
      },
      [weak, pending, address = *target, folder = *folder](CopyAnswer answer) {
        auto self = weak.lock();
        if (!self || !pending->wanted()) return;
        // Tested before `served` is used: once a download was noted, the first result is
        // provisional and is dropped.
        if (answer.wants_download)
          self->download_copy_image(pending, address, folder);
        else
          self->answer_copy_image(pending, address, std::move(answer.served));
      });
}

// Uses the same gate as download_into_copy, so document files and mirrored images share its slots.
void PreviewSchemeHandler::download_copy_image(std::shared_ptr<Pending> pending,
                                               const std::string& address,
                                               const files::Url& folder) {
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  copy_gate_.acquire([this, weak, pending, address, folder] {
    if (!pending->wanted()) {
      release_later(&PreviewSchemeHandler::copy_gate_);
      return;
    }
    runtime::run_in_background(
        pool_, runtime::Priority::user_initiated, main_,
        [address, folder, mirrors = config_.mirrors, core = config_.core,
         extensions = config_.extensions, still_wanted = while_alive(pending->alive)] {
          return page_bridge::remote_mirror_image::look_up(address, folder, *mirrors, *core,
                                                           extensions, still_wanted);
        },
        [weak, pending, address](std::optional<page_bridge::remote_mirror_image::Served> served) {
          auto self = weak.lock();
          if (!self) return;
          self->copy_gate_.release();
          if (pending->wanted()) self->answer_copy_image(pending, address, std::move(served));
        });
  });
}

// Ends both passes over the copy. The remote budget is not touched unless `served` is empty.
void PreviewSchemeHandler::answer_copy_image(
    std::shared_ptr<Pending> pending, const std::string& address,
    std::optional<page_bridge::remote_mirror_image::Served> served) {
  if (!served) {
    start_remote_fetch(std::move(pending), address);
    return;
  }
  const std::string& csp = config_.content_security_policy;
  if (served->bytes)
    scheme_response::ok(pending->request, csp, page_bridge::mime_type_for(served->path),
                        std::move(*served->bytes));
  else
    scheme_response::status(pending->request, csp, 404);
}

void PreviewSchemeHandler::start_remote_fetch(std::shared_ptr<Pending> pending,
                                              const std::string& address) {
  // Asked before the request queues, so a refused one never takes a slot. Loads and generation are
  // read here and not in start_remote, as they may have changed while the copy was searched.
  if (!budget_.admit(address, config_.remote_loads(), config_.remote_generation())) {
    scheme_response::status(pending->request, config_.content_security_policy, 404);
    return;
  }
  std::weak_ptr<PreviewSchemeHandler> weak = weak_from_this();
  // A gate apart from copy_gate_, so slow image hosts do not take the slots that downloads into
  // the copy need.
  remote_gate_.acquire([this, weak, pending, address] {
    if (!pending->wanted()) {
      release_later(&PreviewSchemeHandler::remote_gate_);
      return;
    }
    // Copied, so that the worker needs neither the handler nor its config.
    auto fetch = config_.fetch_remote_image;
    runtime::run_in_background(
        pool_, runtime::Priority::user_initiated, main_,
        [fetch, address] { return fetch(address); },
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

// Posted, not called directly, because the caller is still inside the gate's acquire callback, and
// a release there could start the next waiter from within this one. The member pointer lets both
// gates share this code.
void PreviewSchemeHandler::release_later(page_bridge::RemoteImageGate PreviewSchemeHandler::*gate) {
  main_.post([weak = weak_from_this(), gate] {
    if (auto self = weak.lock()) ((*self).*gate).release();
  });
}

std::optional<RemoteImage> PreviewSchemeHandler::fetch_image(const std::string& address,
                                                             const net::HttpSession& given) {
  net::HttpSession session = given;
  // The lower limit wins: a session that allows no redirects keeps to none, and a generous one is
  // cut down to the image limit. The session is a copy, so the change stays with this download.
  session.max_redirects = std::min(session.max_redirects, page_bridge::remote_image::max_redirects);
  auto got = net::capped_download(address, session, page_bridge::remote_image::max_bytes);
  // The content type accepted here is the one the page is later given as the image's type.
  if (!got || !page_bridge::remote_image::acceptable_answer(got->response.status,
                                                            got->response.content_type))
    return std::nullopt;
  return RemoteImage{std::move(got->body), got->response.content_type};
}

}  // namespace quarnel::app::webkit
