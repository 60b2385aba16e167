/*
 * Downloads a text document from the web into a local folder, remembers which link each file came
 * from, and reloads a file from that link. WebDocuments::download fetches and writes on a
 * background pool, then hands the result to the main executor, where a first download is recorded
 * and opened. WebDocumentStore names the files and keeps two maps in the defaults store, path to
 * link and path to save time, which are trimmed together. Both threads share one Shared block; its
 * closed flag, set by the destructor, ends waiting questions and drops late results.
 */
#include "quarnel/app/web_document.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/xdg.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::remote {
namespace {

namespace key = settings::defaults::key;

// Dot segments resolved, links left alone: the map's key for a file.
std::string standardized(const files::Url& file) {
  return std::filesystem::path(file.path()).lexically_normal().string();
}

// The whole text has to be a number: "12" gives 12, while "", "12x" and a value too large for 64
// bits give nothing. remember treats such a save time as missing.
std::optional<std::int64_t> number(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// file_for appends the name straight to folder_.path(), so the folder is put into its directory
// form here, whatever form the caller passed.
WebDocumentStore::WebDocumentStore(files::Url folder, settings::DefaultsStore& defaults)
    : folder_(files::Url::directory(folder.path())), defaults_(defaults) {}

files::Url WebDocumentStore::default_folder() {
  return files::Url::directory(
      (runtime::xdg::data_home() / "quarnel-studio" / "Downloaded").string());
}

files::Url WebDocumentStore::file_for(std::string_view source) const {
  return files::Url::file(folder_.path() + web_document::file_name(source));
}

// Needs no store object, so the background job in download can call it without touching the
// defaults. A folder that already exists is not an error for create_directories.
std::expected<void, util::IoError> WebDocumentStore::write(const std::string& text,
                                                           const files::Url& file) {
  std::error_code ec;
  const std::filesystem::path path(file.path());
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(util::IoError::from_errno(ec.value()));
  return util::fsutil::atomic_write(path, text);
}

std::expected<files::Url, util::IoError> WebDocumentStore::save(const std::string& text,
                                                                const std::string& source) {
  const files::Url file = file_for(source);
  // The source is recorded only after the write succeeded, so a failed save leaves both maps as
  // they were.
  if (auto ok = write(text, file); !ok) return std::unexpected(ok.error());
  remember(source, file);
  return file;
}

// Reads both maps, changes them and writes them back whole, so two overlapping calls could lose an
// entry. fetch_and_open therefore calls it from the completion on the main executor, not from the
// pool.
void WebDocumentStore::remember(const std::string& source, const files::Url& file) {
  auto sources = defaults_.string_map(key::web_document_sources)
                     .value_or(std::map<std::string, std::string>{});
  auto times = defaults_.string_map(key::web_document_saved_at)
                   .value_or(std::map<std::string, std::string>{});
  const std::string path = standardized(file);
  sources[path] = source;
  // Strictly after every save recorded, so saves within one clock tick keep their order.
  std::int64_t latest = -1;
  for (const auto& [p, t] : times)
    if (auto v = number(t)) latest = std::max(latest, *v);
  // With a latest recorded time of 1000 and a clock at 1000 or set back to 900, the new entry gets
  // 1001; with a clock at 1500 it gets 1500.
  times[path] = std::to_string(std::max(now_ms(), latest + 1));
  if (sources.size() > kLimit) {
    // The entry just written stays, then the newest by save time; an entry without a time
    // (from a version that kept none) counts as the oldest.
    std::vector<std::pair<std::int64_t, std::string>> others;
    for (const auto& [p, s] : sources) {
      if (p == path) continue;
      const auto t = times.find(p);
      const auto v = t == times.end() ? std::nullopt : number(t->second);
      others.emplace_back(v.value_or(-1), p);
    }
    // Newest first; equal times fall back to the path, so the order, and with it what is dropped,
    // does not depend on the sort.
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    // One place is taken by the entry just written, which is not in others, so kLimit - 1 of the
    // others stay. With a limit of 3 and three others, index 2, the oldest, is erased.
    for (std::size_t i = kLimit - 1; i < others.size(); ++i) sources.erase(others[i].second);
  }
  // Drops the times of files that no longer have a source, so the second map cannot outgrow the
  // first.
  for (auto it = times.begin(); it != times.end();)
    it = sources.contains(it->first) ? std::next(it) : times.erase(it);
  defaults_.set_string_map(key::web_document_sources, sources);
  defaults_.set_string_map(key::web_document_saved_at, times);
}

std::optional<std::string> WebDocumentStore::source_for(const files::Url& file) const {
  const auto sources = defaults_.string_map(key::web_document_sources);
  if (!sources) return std::nullopt;
  const auto it = sources->find(standardized(file));
  if (it == sources->end()) return std::nullopt;
  // The stored link is checked again by the rules for a new one, so a value in the defaults that
  // fails them counts as no source. The link is returned as stored, not in the form target_of
  // builds.
  if (!web_document::target_of(it->second)) return std::nullopt;
  return it->second;
}

// What a running download shares with the main executor: whether closing came, and the
// answers its redirect questions wait for on the transfer's thread.
struct WebDocuments::Shared {
  std::mutex mutex;
  std::condition_variable answered;
  bool closed = false;
  runtime::CancellationSource cancel;
};

WebDocuments::WebDocuments(Services services)
    : s_(std::move(services)), shared_(std::make_shared<Shared>()) {}

// The flag is set under the mutex, so a transfer about to wait in ask either sees it or gets the
// notification. Without the wake-up, a question nobody answers would hold the pool thread;
// cancelling then ends the transfer itself.
WebDocuments::~WebDocuments() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
  }
  shared_->answered.notify_all();
  shared_->cancel.cancel();
}

std::optional<std::string> WebDocuments::source_for(const files::Url& file) const {
  return WebDocumentStore(s_.folder, s_.defaults).source_for(file);
}

void WebDocuments::download(const std::string& url, const files::Url& file,
                            std::function<void(std::expected<void, WebFailure>)> done) {
  // The job holds its own reference to the shared block, because it can still be running when this
  // object is gone. For the same reason it gets copies of the session, the token and the confirm
  // function.
  std::shared_ptr<Shared> shared = shared_;
  runtime::Executor* main = &s_.main;
  auto confirm = s_.confirm;
  // Asked on the transfer's thread: the question goes to the main executor and the
  // transfer waits for its answer, or for closing.
  auto ask = [shared, main, confirm](const std::string&, const std::string& next) -> bool {
    if (!confirm) return false;
    auto answer = std::make_shared<std::optional<bool>>();
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closed) return false;
    }
    main->post([shared, answer, confirm, next] {
      {
        // Closing may have come between the post and this run, so the flag is read again.
        // Returning without an answer is enough, since closing also ends the wait.
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return;
      }
      confirm(web_document::confirm_title(next), web_document::confirm_detail(next),
              [shared, answer](bool yes) {
                {
                  std::lock_guard lock(shared->mutex);
                  *answer = yes;
                }
                shared->answered.notify_all();
              });
    });
    std::unique_lock lock(shared->mutex);
    // The condition is tested again at each wake-up: one variable serves all questions of this
    // object, so a notification may belong to another download.
    shared->answered.wait(lock, [&] { return answer->has_value() || shared->closed; });
    return answer->value_or(false);
  };
  const net::HttpSession session = s_.session;
  const runtime::CancellationToken cancel = shared->cancel.token();
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      // The file is written here too, off the main executor: up to 10 MB.
      [url, file, session, ask, cancel]() -> std::expected<void, WebFailure> {
        auto text = web_document::fetch(url, session, ask, cancel);
        if (!text) return std::unexpected(std::move(text.error()));
        if (auto ok = WebDocumentStore::write(*text, file); !ok)
          return std::unexpected(
              WebFailure{WebFailure::Kind::storage, std::nullopt, ok.error().message});
        return {};
      },
      [shared, done = std::move(done)](std::expected<void, WebFailure> got) {
        {
          std::lock_guard lock(shared->mutex);
          // The callers' done functions capture this, so they must not run once the destructor has
          // set the flag.
          if (shared->closed) return;
        }
        done(std::move(got));
      });
}

void WebDocuments::fail(const std::string& title, const WebFailure& failure,
                        const std::string& url) {
  // A cancelled download, which includes a redirect the user declined, ends without an alert. The
  // hint is considered only for failures that carry a fetch error.
  if (failure.kind == WebFailure::Kind::cancelled || !s_.alert) return;
  const bool hint = failure.fetch && s_.project_like && s_.project_like(url);
  s_.alert(title, web_document::failure_message(failure, hint));
}

void WebDocuments::fetch_and_open(const std::string& url) {
  WebDocumentStore store(s_.folder, s_.defaults);
  const files::Url file = store.file_for(url);
  download(url, file, [this, url, file](std::expected<void, WebFailure> got) {
    if (!got) return fail("Couldn't open the document", got.error(), url);
    // Recorded under the link that was asked for, not the address a redirect led to, so a reload
    // starts from the same link and file_for gives the same name.
    WebDocumentStore(s_.folder, s_.defaults).remember(url, file);
    if (s_.open) s_.open(file);
  });
}

void WebDocuments::refetch(const files::Url& file, const std::string& source) {
  // The window showing the file follows its change on disk.
  download(source, file, [this, source](std::expected<void, WebFailure> got) {
    if (!got) fail("Couldn't reload the document", got.error(), source);
  });
}

// The result says only whether a source was known and a download started; a later failure is shown
// through fail.
bool WebDocuments::reload(const files::Url& file) {
  const auto source = source_for(file);
  if (!source) return false;
  refetch(file, *source);
  return true;
}

}  // namespace quarnel::app::remote
