#pragma once
// The model behind one folder window: the folder's shared workspace, the document the
// window shows (a newer open always wins over an older one still reading), the window's
// Back and Forward lists and recent documents, stepping through the folder's reading
// order, what changed in the folder since the last visit, the folder-wide checks and
// following the newest document. Main executor only; every callback holds it weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/coalescing_runner.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/folder_sequence.hpp"
#include "quarnel/app/folder_target.hpp"
#include "quarnel/app/generation.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/reading_history_store.hpp"
#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app::model {

class FolderWindowModel;

// The shown document as its folder window needs it. The app wraps a document session
// with its preview controller and behaviour; tests use a recording fake.
class FolderDocument {
 public:
  virtual ~FolderDocument() = default;
  virtual const files::Url& file_url() const = 0;
  virtual std::optional<std::string> current_section() const = 0;
  virtual ColumnVisibility column_visibility() const = 0;
  virtual void set_column_visibility(ColumnVisibility visibility) = 0;
  // The comparison the next document of the window starts with.
  virtual std::optional<CompareTarget> carried_compare() const = 0;
  virtual void set_pending_compare(std::optional<CompareTarget> target) = 0;
  // Applied once the page has content; an anchor wins over a line.
  virtual void set_pending_place(std::optional<std::string> anchor,
                                 std::optional<std::int64_t> line) = 0;
  // Jumps inside the shown document, entering its own jump history.
  virtual void jump_to(const std::string& anchor) = 0;
  // Scrolls the page to the line and makes it the reading line.
  virtual void scroll_to_line(std::int64_t line) = 0;
  virtual void show_find(const std::string& query, const page_bridge::FindOptions& options) = 0;
  virtual void compare(const CompareTarget& target) = 0;
  virtual void record_review_if_comparing_request() = 0;
  // Closes the document's model; the window drops it next.
  virtual void close() = 0;
};

// Makes the session for a read document; it joins `window` (its folder, its warm web
// views, its navigator).
using FolderDocumentFactory = std::function<std::shared_ptr<FolderDocument>(
    std::string text, const files::Url& file, FolderWindowModel& window)>;

// What the remote mirrors know of the local copy of a repository that holds a folder.
struct CopyChangedFile {
  std::string path;  // relative to the copy's root
  std::optional<std::string> previous_path;
  core_api::ChangeStatus status = core_api::ChangeStatus::modified;
  friend bool operator==(const CopyChangedFile&, const CopyChangedFile&) = default;
};
struct CopyWhatsNew {
  std::string base;
  std::uint64_t base_fetched = 0;  // seconds since 1970
  std::string head;
  std::vector<CopyChangedFile> files;
  std::uint32_t commits = 0;
  std::vector<std::string> authors;
  bool capped = false;
  friend bool operator==(const CopyWhatsNew&, const CopyWhatsNew&) = default;
};
struct RemoteCopy {
  files::Url open_url = files::Url::directory("/");  // the copy's own root as shown
  bool has_request = false;                          // a pull or merge request's copy
  bool single_file = false;  // opened from a link to one file or its raw form
  std::optional<CopyWhatsNew> whats_new;
  friend bool operator==(const RemoteCopy&, const RemoteCopy&) = default;
};

struct FolderWindowServices {
  FolderWindowServices(docfiles::WorkspaceServices& w, settings::DefaultsStore& d)
      : workspaces(w), defaults(d) {}
  docfiles::WorkspaceServices& workspaces;
  settings::DefaultsStore& defaults;
  // None turns off what's new and visits.
  docfiles::ReadingHistoryStore* history = nullptr;
  FolderDocumentFactory make_document;
  // Called off the main executor; empty: the core reads the document.
  std::function<core_api::CoreResult<std::string>(const files::Url&)> read_text;
  // Starts loading the window's pre-loaded preview web view.
  std::function<void()> prepare_warm;
  // The remote copy holding a folder; its observable reads are followed. Empty: none.
  std::function<std::optional<RemoteCopy>(const files::Url& folder)> copy_mirror;
  // Marks a copy's what's-new record seen at the head the window showed.
  std::function<void(const RemoteCopy& copy, const std::string& head, std::function<void()> done)>
      mark_copy_seen;
  // What a remote copy's folder is called ("repo › docs"); none: the folder's own name.
  std::function<std::optional<std::string>(const files::Url& folder)> copy_title = {};
};

enum class IssuesScope { page, folder };
enum class History { record, keep };

class FolderWindowModel final : public PageNavigator,
                                public std::enable_shared_from_this<FolderWindowModel> {
 public:
  static constexpr std::size_t kRecentLimit = 20;
  static constexpr std::uint32_t kWhatsNewLimit = 100;
  static constexpr std::string_view kLastPageKey = "qnv.folder.lastPage.";

  // Opens (or joins) the folder's shared workspace; reads and writes nothing yet.
  static std::shared_ptr<FolderWindowModel> create(const FolderTarget& target,
                                                   FolderWindowServices services);
  ~FolderWindowModel() override;
  FolderWindowModel(const FolderWindowModel&) = delete;
  FolderWindowModel& operator=(const FolderWindowModel&) = delete;

  // Loads the folder, opens the first page and starts following the tree and the setting.
  void start(std::function<void()> done = {});
  void set_active(bool active);
  // Records the visit and stops following the setting; the model stays usable.
  void window_closed();
  void record_visit(std::function<void()> done = {});
  std::string title() const;
  std::string subtitle() const;
  const std::shared_ptr<docfiles::SharedWorkspace>& shared() const { return shared_; }

  // --- opening ---
  void open(const files::Url& url, std::optional<std::string> anchor,
            std::optional<std::int64_t> line, History history, std::function<void()> done = {});
  void open(const files::Url& document, const std::optional<std::string>& anchor) override;
  // Opens a search hit's file at its line and shows the find bar with the folder search's query.
  void show(const core_api::SearchHit& hit, const core_api::SearchFile& file,
            const page_bridge::FindOptions& options, std::function<void()> done = {});
  void follow_if_needed(bool force, std::function<void()> done = {});
  void open_first_if_idle(std::function<void()> done = {});
  bool is_showing(const files::Url& url) const;

  // --- history ---
  void go_back(std::function<void()> done);
  void go_forward(std::function<void()> done);
  void go_back() override { go_back({}); }
  void go_forward() override { go_forward({}); }
  bool can_go_back() const override { return !back_.get().empty(); }
  bool can_go_forward() const override { return !forward_.get().empty(); }
  std::optional<files::Url> folder_holding(const files::Url& file) const override;
  const runtime::Observable<std::vector<files::DocumentPlace>>& back() const { return back_; }
  const runtime::Observable<std::vector<files::DocumentPlace>>& forward() const { return forward_; }

  // --- stepping ---
  DocumentSequence sequence() const { return DocumentSequence(shared_->tree().get()); }
  void step(std::int64_t count, std::function<void(StepResult)> done);

  // --- what's new ---
  void refresh_whats_new(std::function<void()> done = {});
  void mark_all_seen(std::function<void()> done = {});
  void open_whats_new(const core_api::ChangedDocument& entry, std::function<void()> done = {});
  const runtime::Observable<std::optional<core_api::FolderChanges>>& whats_new() const {
    return whats_new_;
  }
  // Seconds since 1970 of the visit the list counts from.
  const runtime::Observable<std::optional<std::uint64_t>>& whats_new_since() const {
    return whats_new_since_;
  }
  const std::optional<core_api::FolderVisit>& baseline_visit() const { return baseline_visit_; }
  // The remote copy's record behind the list, while one is shown.
  const runtime::Observable<std::optional<CopyWhatsNew>>& whats_new_copy() const {
    return whats_new_copy_;
  }

  // --- folder checks ---
  // While a check runs, requests fold into one more pass after it.
  void refresh_folder_issues();
  const runtime::Observable<std::optional<std::vector<core_api::FileIssues>>>& folder_issues()
      const {
    return folder_issues_;
  }

  // --- observed state the window's views read and set ---
  const runtime::Observable<std::shared_ptr<FolderDocument>>& session() const { return session_; }
  const runtime::Observable<std::vector<files::Url>>& recent() const { return recent_; }
  runtime::Observable<SidebarTab> sidebar_tab{SidebarTab::files};
  runtime::Observable<IssuesScope> issues_scope{IssuesScope::page};
  runtime::Observable<bool> follow_newest{false};
  // Raised by one on each request to bring the folder search forward.
  runtime::Observable<std::int64_t> search_request{0};
  runtime::Observable<std::string> search_query;
  // The message shown in place of the page; the view clears it when dismissed.
  runtime::Observable<std::optional<std::string>> page_error;
  runtime::Observable<ColumnVisibility> idle_column_visibility{ColumnVisibility::automatic};

 private:
  FolderWindowModel(const FolderTarget& target, FolderWindowServices services);

  struct Read {
    std::optional<std::string> text;
    std::string reason;
  };
  void start_after_reload(std::function<void()> done);
  void start_observers(std::function<void()> done);
  void opened(runtime::Generation::Token token, files::Url url, std::optional<std::string> anchor,
              std::optional<std::int64_t> line, History history, Read read,
              std::function<void()> done);
  void observe_newest();
  void observe_copy();
  std::optional<RemoteCopy> folder_copy() const;
  std::optional<core_api::FolderChanges> copy_changes(const RemoteCopy& copy) const;
  void tree_changed();
  void observe_setting();
  void setting_may_have_changed();
  void stop_following_settings();
  bool tracking() const;
  bool setting_on() const;
  std::string folder_path() const;
  std::string visit_key() const;
  std::string last_page_key() const;

  FolderWindowServices s_;
  runtime::Executor& main_;
  std::shared_ptr<docfiles::SharedWorkspace> shared_;

  runtime::Observable<std::shared_ptr<FolderDocument>> session_;
  runtime::Observable<std::vector<files::Url>> recent_;
  runtime::Observable<std::vector<files::DocumentPlace>> back_;
  runtime::Observable<std::vector<files::DocumentPlace>> forward_;
  runtime::Observable<std::optional<core_api::FolderChanges>> whats_new_;
  runtime::Observable<std::optional<std::uint64_t>> whats_new_since_;
  runtime::Observable<std::optional<CopyWhatsNew>> whats_new_copy_;
  runtime::Observable<std::optional<std::vector<core_api::FileIssues>>> folder_issues_;
  runtime::CoalescingRunner folder_check_;

  std::optional<core_api::FolderVisit> baseline_visit_;
  std::optional<std::string> whats_new_head_;
  std::optional<CompareTarget> initial_compare_;
  std::optional<files::Url> initial_page_;
  std::optional<std::string> initial_anchor_;
  runtime::Generation open_generation_;
  std::optional<std::string> last_newest_;
  std::optional<bool> applied_tracking_;
  runtime::Subscription setting_observer_;
  bool settings_stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A step asked for by a document's preview: with a folder window as its navigator the
// window steps through its own tree and nothing else is consulted; otherwise as
// decide_step(request, done).
void decide_step(const std::shared_ptr<PageNavigator>& navigator, const StepRequest& request,
                 std::function<void(StepDecision)> done);

}  // namespace quarnel::app::model
