#pragma once
// Web documents: a Markdown file an HTTPS link points to outside a forge. Its text is
// downloaded once (at most 10,485,760 bytes, 60 s, no cookies, HTTPS on every hop, at most
// five redirects, a redirect to another host put to the user), kept as a file of the
// "Downloaded" folder under a name the link alone decides, and opened like any document;
// the source of each kept file is remembered under "webDocument.sources", so Reload
// downloads it again instead of reading the disk.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/cancellation.hpp"
#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/redirect_policy.hpp"
#include "quarnel/app/url.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::remote {

// What the answer was when it was no text document.
struct FetchError {
  enum class Kind { status, not_text, web_page, too_large, not_utf8, insecure_redirect };
  Kind kind = Kind::status;
  long status = 0;   // status
  std::string mime;  // not_text
  std::string description() const;
  friend bool operator==(const FetchError&, const FetchError&) = default;
};

// Why a download or its storing gave no document.
struct WebFailure {
  enum class Kind { fetch, cancelled, transfer, storage };
  Kind kind = Kind::transfer;
  std::optional<FetchError> fetch;
  std::string message;  // transfer and storage: the layer's own text
};

namespace web_document {

inline constexpr std::uint64_t kMaxBytes = 10'485'760;
inline constexpr std::chrono::seconds kTimeout{60};
inline constexpr int kMaxRedirects = 5;
// Longer links are no document address anyone meant.
inline constexpr std::size_t kMaxLinkBytes = 16'384;
inline constexpr std::string_view kAccept = "text/markdown, text/plain;q=0.9, */*;q=0.1";

// The HTTPS address to fetch for a link, without its user information (a password in a
// link is never sent, stored or shown); none for anything else.
std::optional<std::string> target_of(std::string_view link);
// The answer's test, in this order: status, type, size.
std::expected<void, FetchError> check(long status, std::string_view mime, std::uint64_t size);
net::HttpSession session(std::optional<std::string> ca_file = std::nullopt);
// Blocking: run it off the main executor. `confirm` is asked, on the transfer's thread, for
// a redirect to another host; no ends the download as cancelled.
std::expected<std::string, WebFailure> fetch(const std::string& url,
                                             const net::HttpSession& session,
                                             page_bridge::ApprovedHostRedirects::Confirm confirm,
                                             const runtime::CancellationToken& cancel = {});
// The informative text of the alert; `project_like` adds the hint about GitLab servers to
// a fetch error.
std::string failure_message(const WebFailure& failure, bool project_like);
std::string file_name(std::string_view url);
// FNV-1a over the bytes, 32 bits, as eight lower-case hexadecimal digits.
std::string stable_hash(std::string_view text);
// The confirmation's heading and text.
std::string confirm_title(std::string_view url);
std::string confirm_detail(std::string_view url);

}  // namespace web_document

// The kept files and their sources. The map's paths are standardised file paths; beside it,
// under "webDocument.savedAt", the order of saves, so the cut to 200 keeps the newest (a map
// written without it reads as saved before any that has one). Use on the main executor.
class WebDocumentStore {
 public:
  static constexpr std::size_t kLimit = 200;
  WebDocumentStore(files::Url folder, settings::DefaultsStore& defaults);

  // "$XDG_DATA_HOME/quarnel-studio/Downloaded".
  static files::Url default_folder();

  files::Url file_for(std::string_view source) const;
  // Any thread: the folder made when missing, the file replaced atomically.
  static std::expected<void, util::IoError> write(const std::string& text, const files::Url& file);
  std::expected<files::Url, util::IoError> save(const std::string& text, const std::string& source);
  void remember(const std::string& source, const files::Url& file);
  std::optional<std::string> source_for(const files::Url& file) const;

 private:
  files::Url folder_;
  settings::DefaultsStore& defaults_;
};

// The one road into web documents: a link downloaded, kept and opened; a kept one
// downloaded again. Use on the main executor; closing drops the answers of downloads
// still running and answers their redirect questions no.
class WebDocuments {
 public:
  struct Services {
    runtime::Executor& main;
    runtime::BackgroundPool& pool;
    settings::DefaultsStore& defaults;
    files::Url folder = WebDocumentStore::default_folder();
    net::HttpSession session = web_document::session();
    // "Open this document from HOST?" for a redirect to another host: `answer` gets whether
    // Open was chosen.
    std::function<void(const std::string& title, const std::string& detail,
                       std::function<void(bool)> answer)>
        confirm;
    std::function<void(const std::string& title, const std::string& detail)> alert;
    std::function<void(const files::Url& file)> open;
    // Whether a failure gets the GitLab hint; none gives none.
    std::function<bool(const std::string& url)> project_like;
  };
  explicit WebDocuments(Services services);
  ~WebDocuments();
  WebDocuments(const WebDocuments&) = delete;
  WebDocuments& operator=(const WebDocuments&) = delete;

  // A link the routing found no forge link (asked about first where it came from outside):
  // fetched, kept and opened.
  void fetch_and_open(const std::string& url);
  // Reload of a kept file: false when no source is remembered for it.
  bool reload(const files::Url& file);
  void refetch(const files::Url& file, const std::string& source);
  std::optional<std::string> source_for(const files::Url& file) const;

 private:
  struct Shared;
  // Downloads into `file` off the main executor; `done` on it, unless closed first.
  void download(const std::string& url, const files::Url& file,
                std::function<void(std::expected<void, WebFailure>)> done);
  void fail(const std::string& title, const WebFailure& failure, const std::string& url);

  Services s_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quarnel::app::remote
