// Keeping an open document attached to its file, its review sidecar and the local files
// its page references.

#include <filesystem>
#include <set>
#include <system_error>

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/image_watcher.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/tab_memory.hpp"

namespace quarnel::app::model {

// Attaches the model to a file, either for the first time or after a move. Both replace the live
// file and the review sidecar; a later call also renders again, while the first leaves rendering
// to the caller.
void DocumentModel::follow(std::optional<files::Url> url, Done done) {
  if (!url) {
    if (done) done();
    return;
  }
  const std::shared_ptr<docfiles::LiveFile> previous = live_.peek();
  // Only a changed URL moves the stored state: history, reading and listening positions and tab
  // memory are renamed from old to new, so the reader keeps their place.
  if (previous && !(previous->url() == *url)) {
    const files::Url from = previous->url();
    if (history_) history_->rename(from, *url);
    docfiles::PositionStore::reading().rename(from, *url, defaults_);
    docfiles::PositionStore::listening().rename(from, *url, defaults_);
    docfiles::TabMemory::rename(from, *url, defaults_);
    controller_->set_document_path(url->path());
  }
  file_url_.set(*url);
  // The text already loaded is handed to the new live file, so the document is not blank while the
  // file at its new place is read. On the first call the initial text serves instead.
  std::string current = previous ? previous->text().peek() : initial_text_;
  // The old watchers are stopped before their replacements start, so two of them do not report on
  // this document at once.
  if (previous) previous->stop();
  if (const auto& notes = notes_file_.peek()) notes->stop();

  auto live = make_live_file(*url, std::move(current));
  live->start();
  live_.set(std::move(live));

  // Notes may belong to another document than the file shown; without one, the file's own path
  // decides where the sidecar lies.
  const std::string notes_path = notes_document(*url).value_or(url->path());
  auto sidecar =
      make_live_file(files::Url::file(services_.core.review_file_path(notes_path)), std::string());
  sidecar->start();
  notes_file_.set(std::move(sidecar));

  if (services_.register_document) services_.register_document(*url, controller_);
  if (!previous) {
    if (done) done();
    return;
  }
  runtime::log::live_reload.info("document moved; following it");
  render(std::move(done));
}

void DocumentModel::reload_from_disk(Done done) {
  // When reload_elsewhere takes the file, nothing is read here, neither text nor notes, and done
  // runs at once.
  if (const auto& file = file_url_.peek();
      file && services_.reload_elsewhere && services_.reload_elsewhere(*file)) {
    if (done) done();
    return;
  }
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  auto then = [weak, done = std::move(done)]() mutable {
    auto self = weak.lock();
    if (!self) {
      if (done) done();
      return;
    }
    self->load_notes(std::move(done));
  };
  // The text is read before the notes. Without a live file there is no text to read, and the notes
  // are loaded directly.
  if (const auto& live = live_.peek()) return live->read_now(std::move(then));
  then();
}

// Finds the file's last commit in two background steps, HEAD first and then the last change. The
// providers are copied into locals, so the background work does not touch the model.
void DocumentModel::read_commit(const files::Url& url,
                                std::function<void(std::optional<std::string>)> done) {
  const std::string path = url.path();
  CommitProvider head = head_provider;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(
      services_.pool, runtime::Priority::utility, services_.main,
      [head, path] { return head(path); },
      [weak, path, done = std::move(done)](std::optional<std::string> head_commit) mutable {
        auto self = weak.lock();
        if (!self || !head_commit) return done(std::nullopt);
        // While HEAD stays the same, the second lookup is skipped. A cached nullopt counts too: a
        // file found to have no commit at this HEAD is not looked up again until HEAD moves.
        if (self->commit_cache_ && self->commit_cache_->head == *head_commit)
          return done(self->commit_cache_->commit);
        CommitProvider last = self->last_change_provider;
        runtime::run_in_background(
            self->services_.pool, runtime::Priority::utility, self->services_.main,
            [last, path] { return last(path); },
            [weak, head_commit = *head_commit,
             done = std::move(done)](std::optional<std::string> commit) {
              if (auto model = weak.lock()) model->commit_cache_ = CommitCache{head_commit, commit};
              done(std::move(commit));
            });
      });
}

// Resolves the references of one kind to local files, skipping those that do not resolve. Files
// outside the covered folders are left out, and the first one worth asking about is reported
// through first_refused if the caller passed it. Without a folder_covering service, nothing is
// refused.
std::vector<files::Url> DocumentModel::local_files(
    const std::vector<core_api::Reference>& references, core_api::ReferenceKind kind,
    std::optional<files::Url>* first_refused) const {
  const auto& url = file_url_.peek();
  if (!url) return {};
  const std::string document = url->path();
  std::vector<files::Url> out;
  for (const auto& ref : references) {
    if (ref.kind != kind) continue;
    auto target = services_.core.resolve_local_target(document, ref.target);
    if (!target) continue;
    files::Url candidate = files::Url::file(target->path);
    if (services_.folder_covering &&
        !services_.folder_covering(candidate, files::Url::file(document))) {
      // Only a file that could be shown is worth asking for: not a device, a FIFO or
      // something missing.
      std::error_code ec;
      if (first_refused && !*first_refused &&
          std::filesystem::is_regular_file(candidate.path(), ec))
        *first_refused = candidate;
      continue;
    }
    out.push_back(std::move(candidate));
  }
  return out;
}

// Brings the watched data files in line with the page. If a and b are watched and the page now
// uses b and c, a is stopped and removed, b keeps its live file, and c is started. The set folds
// repeated references into one.
void DocumentModel::watch_chart_data(const std::vector<core_api::Reference>& references) {
  std::set<std::string> wanted;
  for (const auto& u : local_files(references, core_api::ReferenceKind::data))
    wanted.insert(u.path());
  // The names are collected first, because the removal below replaces the very map this loop walks
  // over.
  std::vector<std::string> gone;
  for (const auto& [path, file] : data_files_.peek())
    if (!wanted.contains(path)) gone.push_back(path);
  for (const auto& path : gone) {
    // Works on a copy of the map and sets it back, so that the change passes through set and
    // observers can hear of it.
    auto files = data_files_.peek();
    files.at(path)->stop();
    files.erase(path);
    data_files_.set(std::move(files));
  }
  for (const auto& path : wanted) {
    if (data_files_.peek().contains(path)) continue;
    auto file = make_live_file(files::Url::file(path), std::string());
    file->start();
    auto files = data_files_.peek();
    files.emplace(path, std::move(file));
    data_files_.set(std::move(files));
  }
}

void DocumentModel::watch_images(const std::vector<core_api::Reference>& references) {
  std::optional<files::Url> outside;
  auto files = local_files(references, core_api::ReferenceKind::image, &outside);
  // Set on each pass, also to nullopt, so that an earlier refusal disappears once the page no
  // longer refers to such an image.
  image_outside_.set(std::move(outside));
  if (!images_) {
    // No watcher is made until a page first has an image. Once one exists, an empty list is still
    // passed on, which replaces the images of the previous pass.
    if (files.empty()) return;
    // Held weakly, so the image watch does not keep the preview alive after its document has
    // closed.
    std::weak_ptr<DocumentPreview> preview = controller_;
    auto changed = [preview](std::vector<std::string> paths) {
      if (auto c = preview.lock()) c->images_changed(std::move(paths));
    };
    if (services_.make_image_watch) {
      images_ = services_.make_image_watch(std::move(changed));
    } else {
      auto watcher =
          files::ImageWatcher::create(services_.main, services_.pool, std::move(changed));
      // Both functions carry their own copy of watcher, which keeps it in existence for as long as
      // images_ holds them.
      images_ =
          ImageWatch{[watcher](const std::vector<files::Url>& images) { watcher->watch(images); },
                     [watcher] { watcher->stop(); }};
    }
  }
  if (images_->watch) images_->watch(files);
}

}  // namespace quarnel::app::model
