#pragma once
// The answering side of the preview scheme for one web view: assets read at once, local
// files looked up and read on the background pool, remote images fetched through the
// network gate, and downloads of files missing from the document's copy through a gate of
// their own. A request is answered only while it and its web view live; a request whose
// view went away meanwhile gets nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/remote_image.hpp"
#include "quarnel/app/remote_mirror_image.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/url.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quarnel::app::webkit {

struct RemoteImage {
  std::string bytes;
  std::string mime_type;
};

struct PreviewHandlerConfig {
  files::Url root = files::Url::directory(default_page_root());
  std::function<std::vector<files::Url>()> granted_folders = [] {
    return std::vector<files::Url>{};
  };
  std::function<std::int64_t()> remote_loads = [] { return std::int64_t{0}; };
  std::function<std::int64_t()> remote_generation = [] { return std::int64_t{0}; };
  std::function<std::optional<files::Url>()> document_folder = [] {
    return std::optional<files::Url>{};
  };
  page_bridge::PreviewExtensions extensions;
  std::shared_ptr<page_bridge::RemoteMirrors> mirrors =
      std::make_shared<page_bridge::NoRemoteMirrors>();
  // Takes forge addresses apart for images of a document's copy; without it every remote
  // image takes the network route. Called on the pool.
  core_api::CoreApi* core = nullptr;
  // The policy sent with every answer; the page's own unless a test page needs another.
  std::string content_security_policy = default_content_security_policy();
  // The client of the default fetch (no cookies, no cache, HTTPS only).
  net::HttpSession remote_session;
  // Blocking; runs on the background pool. Default: fetch_image with remote_session.
  std::function<std::optional<RemoteImage>(const std::string& address)> fetch_remote_image;

  // The built page next to the build, or the installed one.
  static std::string default_page_root();
  static std::string default_content_security_policy();
};

class PreviewSchemeHandler : public std::enable_shared_from_this<PreviewSchemeHandler> {
 public:
  PreviewSchemeHandler(runtime::Executor& main, runtime::BackgroundPool& pool,
                       PreviewHandlerConfig config);
  ~PreviewSchemeHandler();

  // Answers the request now or later; call on the main executor.
  void start(WebKitURISchemeRequest* request);

  PreviewHandlerConfig& config() { return config_; }
  const page_bridge::RemoteImageBudget& remote_budget() const { return budget_; }
  // Downloads into the document's copy, for the file route and remote images alike.
  const page_bridge::RemoteImageGate& copy_download_gate() const { return copy_gate_; }

  // The default network fetch of a remote image: status 200 and an image type, at most
  // 20 MiB across at most five HTTPS hops.
  static std::optional<RemoteImage> fetch_image(const std::string& address,
                                                const net::HttpSession& session);

 private:
  struct Pending;
  struct FileLookup;
  struct FileAnswer;
  static FileAnswer look_up_file(const FileLookup& lookup, page_bridge::RemoteMirrors& mirrors,
                                 const page_bridge::PreviewExtensions& extensions,
                                 const std::function<bool()>& still_wanted);
  void start_file(WebKitURISchemeRequest* request, const std::string& url);
  void download_into_copy(std::shared_ptr<Pending> pending, FileLookup lookup);
  void answer_file(Pending& pending, FileAnswer answer);
  void start_remote(WebKitURISchemeRequest* request, const std::string& url);
  void download_copy_image(std::shared_ptr<Pending> pending, const std::string& address,
                           const files::Url& folder);
  void answer_copy_image(std::shared_ptr<Pending> pending, const std::string& address,
                         std::optional<page_bridge::remote_mirror_image::Served> served);
  void start_remote_fetch(std::shared_ptr<Pending> pending, const std::string& address);
  // Gives a slot back on a later turn, so a queue of requests no longer wanted drains
  // in turns of the main executor rather than in nested calls.
  void release_later(page_bridge::RemoteImageGate PreviewSchemeHandler::*gate);

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  PreviewHandlerConfig config_;
  page_bridge::RemoteImageBudget budget_;
  page_bridge::RemoteImageGate remote_gate_;
  page_bridge::RemoteImageGate copy_gate_;
};

}  // namespace quarnel::app::webkit
