/*
 * Runs one folder window from its first page to its closing. Starting is a chain: reload the
 * shared tree, choose and open a first page, and then begin observing the tree, the mirror copy
 * and the setting. Later tree changes first let the window follow the newest file, then open a
 * page if none is showing, then refresh the list of changes. Closing records the visited commit,
 * which becomes the baseline for a later visit. Callbacks hold the model weakly, so pending work
 * does not keep a closed window alive.
 */
#include "quarnel/app/folder_window_model.hpp"

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/observe_continuously.hpp"

namespace quarnel::app::model {

// The observers need weak_from_this, which works only once a shared_ptr owns the object. Creation
// therefore goes through here, and observing waits for start.
std::shared_ptr<FolderWindowModel> FolderWindowModel::create(const FolderTarget& target,
                                                             FolderWindowServices services) {
  return std::shared_ptr<FolderWindowModel>(new FolderWindowModel(target, std::move(services)));
}

// main_ is taken from s_, because services has already been moved from at that point.
FolderWindowModel::FolderWindowModel(const FolderTarget& target, FolderWindowServices services)
    : s_(std::move(services)), main_(s_.workspaces.main) {
  shared_ = docfiles::SharedWorkspace::open(target.folder, s_.workspaces);
  follow_newest.set(target.follow);
  initial_page_ = target.page;
  if (target.page) initial_anchor_ = target.anchor;
  initial_compare_ = target.compare;
  if (!s_.read_text) {
    // This fallback keeps a reference to the core, so the core has to outlive every use of
    // read_text.
    s_.read_text = [&core = s_.workspaces.core](const files::Url& url) {
      return core.read_document_text(url.path());
    };
  }
}

FolderWindowModel::~FolderWindowModel() = default;

std::string FolderWindowModel::folder_path() const {
  return docfiles::SharedWorkspace::canonical_path(shared_->folder());
}

std::string FolderWindowModel::last_page_key() const {
  return std::string(kLastPageKey) + folder_path();
}

std::string FolderWindowModel::visit_key() const {
  // Trailing slashes are cut so that one folder has one key: "/docs//" gives "/docs". The size
  // test leaves the root "/" as it is.
  std::string path = shared_->folder().path();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return docfiles::ReadingHistoryStore::visit_key(files::Url::file(path));
}

bool FolderWindowModel::setting_on() const {
  return s_.defaults.bool_for_key(settings::defaults::key::show_changes_since_last_read, true);
}

bool FolderWindowModel::tracking() const { return s_.history != nullptr && setting_on(); }

// --- start ---

void FolderWindowModel::start(std::function<void()> done) {
  if (!done) done = [] {};
  if (s_.prepare_warm) s_.prepare_warm();
  shared_->reload([weak = weak_from_this(), done = std::move(done)]() mutable {
    if (auto self = weak.lock()) self->start_after_reload(std::move(done));
  });
}

// Picks the first page in this order: the requested page, the newest file when following, the
// saved last page if the tree still contains it, then the tree's first page. The tree must be
// loaded by now, since three of the four choices ask it.
void FolderWindowModel::start_after_reload(std::function<void()> done) {
  std::optional<files::Url> saved;
  if (auto path = s_.defaults.string(last_page_key()); path && !path->empty())
    saved = files::Url::file(*path);

  std::optional<files::Url> first;
  if (initial_page_)
    first = initial_page_;
  else if (follow_newest.peek() && shared_->newest())
    first = shared_->newest();
  else if (saved && shared_->contains(*saved))
    first = saved;
  else
    first = shared_->first_page();

  // Noted before the observers start, so there is a known newest file to compare with when the
  // tree changes.
  if (auto newest = shared_->newest()) last_newest_ = files::CanonicalPath::of(*newest);

  auto then = [weak = weak_from_this(), done = std::move(done)]() mutable {
    if (auto self = weak.lock()) self->start_observers(std::move(done));
  };
  // An empty folder has nothing to open, but its observers must still start so that a file added
  // later is noticed.
  if (!first) return then();
  std::optional<std::string> anchor;
  if (initial_page_ && *first == *initial_page_) anchor = initial_anchor_;
  open(*first, anchor, std::nullopt, History::keep, std::move(then));
}

void FolderWindowModel::start_observers(std::function<void()> done) {
  observe_newest();
  observe_copy();
  observe_setting();
  // Read at the start, while the current visit is recorded at closing, so the list compares with
  // the previous visit and not with this one.
  if (tracking()) baseline_visit_ = s_.history->last_visit(visit_key());
  refresh_whats_new(std::move(done));
}

void FolderWindowModel::set_active(bool active) { shared_->set_active(active, shared_from_this()); }

// --- the setting ---

void FolderWindowModel::observe_setting() {
  // The change callback ignores which key changed, so the last applied value is kept to tell a
  // real switch from changes to other settings.
  applied_tracking_ = tracking();
  if (setting_observer_ || settings_stopped_) return;
  setting_observer_ = s_.defaults.on_change([weak = weak_from_this()](std::string_view) {
    if (auto self = weak.lock()) self->setting_may_have_changed();
  });
}

void FolderWindowModel::setting_may_have_changed() {
  const bool now = tracking();
  if (applied_tracking_ && *applied_tracking_ == now) return;
  applied_tracking_ = now;
  // A baseline already held is kept, so turning the setting off and on again does not lose the
  // point the list is measured from.
  if (now && !baseline_visit_ && s_.history) baseline_visit_ = s_.history->last_visit(visit_key());
  whats_new_head_.reset();
  refresh_whats_new();
}

// The flag matters as well as the reset: it keeps a later observe_setting from subscribing again.
void FolderWindowModel::stop_following_settings() {
  settings_stopped_ = true;
  setting_observer_.reset();
}

// --- visits and closing ---

void FolderWindowModel::record_visit(std::function<void()> done) {
  if (!done) done = [] {};
  if (!tracking()) return done();
  s_.workspaces.off_main(runtime::Priority::utility,
                         [&core = s_.workspaces.core, &main = main_, path = folder_path(),
                          weak = weak_from_this(), done = std::move(done)]() mutable {
                           auto head = core.git_head_commit(path);
                           main.post([weak, head = std::move(head), done = std::move(done)] {
                             auto self = weak.lock();
                             if (!self) return;
                             if (head && self->s_.history)
                               self->s_.history->record_visit(self->visit_key(), *head);
                             done();
                           });
                         });
}

void FolderWindowModel::window_closed() {
  if (auto doc = session_.peek()) doc->record_review_if_comparing_request();
  record_visit();
  stop_following_settings();
}

// --- title ---

std::string FolderWindowModel::title() const {
  // Read with get rather than peek, so that whoever observes the title is told when the tree
  // changes. An empty site name counts as none.
  const auto& tree = shared_->tree().get();
  if (tree && tree->site_name && !tree->site_name->empty()) return *tree->site_name;
  // A copy's folder is named by its repository, not by the copy's "tree" folder.
  if (s_.copy_title)
    if (auto name = s_.copy_title(shared_->folder())) return *name;
  return shared_->folder().last_component();
}

std::string FolderWindowModel::subtitle() const {
  const auto& doc = session_.get();
  if (!doc) return {};
  // Prefers the title the tree gives the page and falls back to the file name when the tree has no
  // item for it.
  if (auto item = shared_->item(doc->file_url())) return item->title;
  return doc->file_url().last_component();
}

// --- following the tree ---

void FolderWindowModel::observe_newest() {
  std::weak_ptr<FolderWindowModel> weak = weak_from_this();
  runtime::observe_continuously(
      main_, [weak] { return !weak.expired(); },
      [weak] {
        // Reading the tree is the whole purpose here: it marks the value to be observed, and
        // tree_changed does the work.
        if (auto self = weak.lock()) (void)self->shared_->tree().get();
      },
      [weak] {
        if (auto self = weak.lock()) self->tree_changed();
      });
}

// The steps are chained, not started side by side: whether a page is still needed is known only
// after following has had its turn.
void FolderWindowModel::tree_changed() {
  std::weak_ptr<FolderWindowModel> weak = weak_from_this();
  follow_if_needed(false, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->open_first_if_idle([weak] {
      if (auto again = weak.lock()) again->refresh_whats_new();
    });
  });
}

}  // namespace quarnel::app::model
