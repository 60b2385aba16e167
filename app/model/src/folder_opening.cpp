// Opening documents in a folder window, its Back and Forward lists and stepping.

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::model {

// Compares canonical paths, so two spellings that resolve to the same one count as the same
// document. With nothing shown the answer is false.
bool FolderWindowModel::is_showing(const files::Url& url) const {
  const auto& doc = session_.peek();
  return doc && files::CanonicalPath::of(doc->file_url()) == files::CanonicalPath::of(url);
}

void FolderWindowModel::open(const files::Url& document, const std::optional<std::string>& anchor) {
  open(document, anchor, std::nullopt, History::record);
}

// Opens a document in three steps: take a new token, read the text off the main thread, then
// finish in opened back on the main executor. A document that is already shown skips the read and
// just moves to the requested place.
void FolderWindowModel::open(const files::Url& url, std::optional<std::string> anchor,
                             std::optional<std::int64_t> line, History history,
                             std::function<void()> done) {
  // Lets the paths below, and opened, call done without testing it.
  if (!done) done = [] {};
  const auto token = open_generation_.next();
  if (is_showing(url)) {
    // Only a place inside the shown document; a read of another one still under way
    // is abandoned by the new token.
    const auto& doc = session_.peek();
    // With both given, the line is applied last.
    if (anchor) doc->jump_to(*anchor);
    if (line) doc->scroll_to_line(*line);
    return done();
  }
  // Local files need no download on this platform: reading starts at once.
  s_.workspaces.off_main(
      runtime::Priority::user_initiated,
      [read_text = s_.read_text, &main = main_, weak = weak_from_this(), token, url,
       anchor = std::move(anchor), line, history, done = std::move(done)]() mutable {
        // The worker uses its own copy of read_text and no member of the window. The window is
        // held weakly, so a slow read doesn't keep it alive.
        Read read;
        if (auto text = read_text(url))
          read.text = std::move(*text);
        else
          read.reason = std::move(text.error().message);
        main.post([weak, token, url = std::move(url), anchor = std::move(anchor), line, history,
                   read = std::move(read), done = std::move(done)]() mutable {
          if (auto self = weak.lock())
            self->opened(token, std::move(url), std::move(anchor), line, history, std::move(read),
                         std::move(done));
        });
      });
}

// Second half of open, on the main executor. It swaps the new document in, carries settings over
// from the old one and updates the history, the recent list and the stored last page.
void FolderWindowModel::opened(runtime::Generation::Token token, files::Url url,
                               std::optional<std::string> anchor, std::optional<std::int64_t> line,
                               History history, Read read, std::function<void()> done) {
  if (!open_generation_.is_current(token)) return done();  // a newer open wins
  // A failed read sets the error and stops here, so the shown document, the Back and Forward lists
  // and the recent list stay as they were.
  if (!read.text) {
    page_error.set("Can't show \u201c" + runtime::shortened_name(url.last_component()) +
                   "\u201d: " + read.reason);
    return done();
  }
  page_error.set(std::nullopt);
  std::shared_ptr<FolderDocument> old = session_.peek();
  // The old place is taken while that document is still open. Callers that pass History::keep,
  // such as go_back, have already arranged the lists themselves. A recorded open starts a new
  // branch, so the Forward list is emptied.
  if (history == History::record && old) {
    auto back = back_.peek();
    back.push_back(files::DocumentPlace{old->file_url(), old->current_section(), false});
    back_.set(std::move(back));
    forward_.set({});
  }
  std::shared_ptr<FolderDocument> doc;
  if (s_.make_document) doc = s_.make_document(std::move(*read.text), url, *this);
  if (!doc) return done();
  // Place, columns and comparison are all set before session_ changes, so whoever observes
  // session_ finds the document already prepared.
  doc->set_pending_place(std::move(anchor), line);
  if (old) {
    doc->set_column_visibility(old->column_visibility());
    doc->set_pending_compare(old->carried_compare());
    old->close();
  } else {
    doc->set_column_visibility(idle_column_visibility.peek());
    // The exchange empties initial_compare_, so it is handed over once and a later open from an
    // idle window doesn't repeat it.
    doc->set_pending_compare(std::exchange(initial_compare_, std::nullopt));
  }
  session_.set(doc);

  auto recent = recent_.peek();
  const std::string key = files::CanonicalPath::of(url);
  // Drops an earlier entry for the same canonical path before inserting at the front: opening B
  // with A, B, C in the list gives B, A, C. The list is then cut from the old end.
  std::erase_if(recent, [&key](const files::Url& u) { return files::CanonicalPath::of(u) == key; });
  recent.insert(recent.begin(), url);
  if (recent.size() > kRecentLimit) recent.erase(recent.begin() + kRecentLimit, recent.end());
  recent_.set(std::move(recent));

  s_.defaults.set_string(last_page_key(), url.path());
  done();
}

void FolderWindowModel::show(const core_api::SearchHit& hit, const core_api::SearchFile& file,
                             const page_bridge::FindOptions& options, std::function<void()> done) {
  // Copied now, because the search field may change while the file is being read. The find bar is
  // opened from the completion callback, when the hit's document has had its chance to load.
  const std::string query = search_query.peek();
  open(files::Url::file(file.path), std::nullopt, static_cast<std::int64_t>(hit.line),
       History::record, [weak = weak_from_this(), query, options, done = std::move(done)] {
         if (auto self = weak.lock(); self && self->session_.peek())
           self->session_.peek()->show_find(query, options);
         if (done) done();
       });
}

// Opens the newest document when following is on. last_newest_ remembers which one was handled
// last: if the user moves from X to another page while X is still the newest, later calls leave
// them there until a different file becomes newest or force is set.
void FolderWindowModel::follow_if_needed(bool force, std::function<void()> done) {
  if (!done) done = [] {};
  if (!follow_newest.peek()) return done();
  auto newest = shared_->newest();
  if (!newest) return done();
  std::string path = files::CanonicalPath::of(*newest);
  if (!force && last_newest_ == path) return done();
  // Recorded before the is_showing test, so a newest document that is already on screen also
  // counts as handled.
  last_newest_ = std::move(path);
  if (is_showing(*newest)) return done();
  open(*newest, std::nullopt, std::nullopt, History::keep, std::move(done));
}

// Fills a window that shows nothing: the newest document if following is on and there is one,
// otherwise the folder's first page. It doesn't touch history.
void FolderWindowModel::open_first_if_idle(std::function<void()> done) {
  if (!done) done = [] {};
  if (session_.peek()) return done();
  std::optional<files::Url> page;
  if (follow_newest.peek()) page = shared_->newest();
  if (!page) page = shared_->first_page();
  if (!page) return done();
  open(*page, std::nullopt, std::nullopt, History::keep, std::move(done));
}

// --- Back and Forward ---

void FolderWindowModel::go_back(std::function<void()> done) {
  if (!done) done = [] {};
  auto back = back_.peek();
  if (back.empty()) return done();
  // With A, B in the Back list and C shown, this takes B, leaves A, puts C on the Forward list and
  // opens B with History::keep. Recording that open would push C back and clear the Forward list
  // just filled.
  files::DocumentPlace place = std::move(back.back());
  back.pop_back();
  back_.set(std::move(back));
  if (const auto& doc = session_.peek()) {
    auto forward = forward_.peek();
    forward.push_back(files::DocumentPlace{doc->file_url(), doc->current_section(), false});
    forward_.set(std::move(forward));
  }
  open(place.url, place.anchor, std::nullopt, History::keep, std::move(done));
}

void FolderWindowModel::go_forward(std::function<void()> done) {
  if (!done) done = [] {};
  // Mirror of go_back: with A in the Back list, B shown and C in the Forward list, the lists
  // become A, B and empty, and C opens.
  auto forward = forward_.peek();
  if (forward.empty()) return done();
  files::DocumentPlace place = std::move(forward.back());
  forward.pop_back();
  forward_.set(std::move(forward));
  if (const auto& doc = session_.peek()) {
    auto back = back_.peek();
    back.push_back(files::DocumentPlace{doc->file_url(), doc->current_section(), false});
    back_.set(std::move(back));
  }
  open(place.url, place.anchor, std::nullopt, History::keep, std::move(done));
}

// This window holds one folder, so the answer is that folder or nothing.
std::optional<files::Url> FolderWindowModel::folder_holding(const files::Url& file) const {
  if (files::CanonicalPath::contains(shared_->folder(), file)) return shared_->folder();
  return std::nullopt;
}

// --- stepping ---

void FolderWindowModel::step(std::int64_t count, std::function<void(StepResult)> done) {
  // done must be callable here, as it gets no default. Ends of the list and documents that aren't
  // listed answer at once without opening anything; a page is opened with its history recorded, so
  // Back returns from the step.
  const auto& doc = session_.peek();
  const std::optional<files::Url> current =
      doc ? std::optional<files::Url>(doc->file_url()) : std::nullopt;
  auto target = sequence().step(current, count);
  if (target.kind != DocumentSequence::Target::Kind::page) return done(target.result());
  open(target.url, std::nullopt, std::nullopt, History::record,
       [done = std::move(done)] { done(StepResult::of(StepResult::Kind::moved)); });
}

// A folder window steps through its own listed sequence. Another navigator, or a null one, fails
// the cast and goes to the overload that works from the request alone.
void decide_step(const std::shared_ptr<PageNavigator>& navigator, const StepRequest& request,
                 std::function<void(StepDecision)> done) {
  if (auto window = std::dynamic_pointer_cast<FolderWindowModel>(navigator)) {
    window->step(request.count, [done = std::move(done)](StepResult result) {
      StepDecision decision;
      decision.result = std::move(result);
      done(std::move(decision));
    });
    return;
  }
  decide_step(request, std::move(done));
}

}  // namespace quarnel::app::model
