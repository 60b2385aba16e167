#pragma once
// What the preview does when the reader acts on it: key commands with their counts, find,
// jumps with Back and Forward, and stepping through changes and notes. It works on one
// preview controller's state and reaches the page only through the controller's page
// calls, so it runs against a fake page. Main executor only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/coalescing_runner.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/find_model.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/keyboard_navigation.hpp"
#include "quarnel/app/mirror_forge.hpp"
#include "quarnel/app/notes_write_failure.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/older_version.hpp"
#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/page_message.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/version_menu.hpp"
#include "quarnel/app/version_page.hpp"

namespace quarnel::app::model {

// A place inside the document to go back or forward to.
struct JumpEntry {
  std::string anchor;                // the section the reader was in; "" for none
  std::optional<std::int64_t> line;  // absent when only the section is known
  std::optional<double> offset;      // how far into the line's block, 0 ... 1
  friend bool operator==(const JumpEntry&, const JumpEntry&) = default;
};

// The document history of a folder window, which Back and Forward fall through to.
class PageNavigator {
 public:
  virtual ~PageNavigator() = default;
  virtual bool can_go_back() const = 0;
  virtual bool can_go_forward() const = 0;
  virtual void go_back() = 0;
  virtual void go_forward() = 0;
  // The window's folder, when it has one and it holds the file.
  virtual std::optional<files::Url> folder_holding(const files::Url& file) const = 0;
  // Opens a document of the window's folder in the window, entering its history.
  virtual void open(const files::Url& document, const std::optional<std::string>& anchor) = 0;
};

// What a link in the preview may reach. Every answer fails closed.
class LinkAccess {
 public:
  virtual ~LinkAccess() = default;
  // The granted folder (or mirror) that covers the target on behalf of the document.
  virtual std::optional<files::Url> folder_covering(const files::Url& target,
                                                    const files::Url& document) const = 0;
  virtual std::vector<files::Url> granted_folders() const = 0;
  // The file, when it is safe to hand to the system and lies in a granted folder.
  virtual std::optional<files::Url> openable_target(
      const files::Url& file, const std::vector<files::Url>& granted) const = 0;
  // The file a code reference may open in the editor.
  virtual std::optional<files::Url> code_ref_target(
      const std::string& reference, const std::string& document,
      const std::vector<files::Url>& granted) const = 0;
  // The unpacked received folder that holds the file, when there is one.
  virtual std::optional<files::Url> received_folder(const files::Url& file) const {
    (void)file;
    return std::nullopt;
  }
};

// The running app's answers: the granted folders and the link policy. A target covered
// by its written path must also be covered where it really leads, so a symbolic link in
// a granted folder cannot carry a link outside.
class GrantedLinkAccess final : public LinkAccess {
 public:
  explicit GrantedLinkAccess(files::FolderAccess& folders) : folders_(folders) {}
  std::optional<files::Url> folder_covering(const files::Url& target,
                                            const files::Url& document) const override;
  std::vector<files::Url> granted_folders() const override { return folders_.folders().peek(); }
  std::optional<files::Url> openable_target(const files::Url& file,
                                            const std::vector<files::Url>& granted) const override;
  std::optional<files::Url> code_ref_target(const std::string& reference,
                                            const std::string& document,
                                            const std::vector<files::Url>& granted) const override;

 private:
  files::FolderAccess& folders_;
};

namespace key_commands {
// Commands that do nothing while presenting.
bool inactive_while_presenting(std::string_view command);
// Commands the window carries out rather than the page.
bool is_host_command(std::string_view command);
// A count as commands use it: 1 ... 999.
std::int64_t clamp_count(std::int64_t count);
}  // namespace key_commands

// How the block at the reading position is copied; the name is the page's.
enum class CopyBlockKind { markdown, rich, code, csv, tsv, svg, png };
std::string_view raw_value(CopyBlockKind kind);
// What the reader is told when there is no such block here.
std::string_view missing_text(CopyBlockKind kind);

// What is done with the section at the reading position; the name is the page's.
enum class SectionFold { toggle, open, close, open_all, close_all };
std::string_view raw_value(SectionFold fold);

// Why no older version is shown.
struct VersionUnavailable {
  enum class Kind { none, not_in_version, not_text, failed, unchanged };
  Kind kind = Kind::none;
  std::string text;  // the version's label, or the message
  friend bool operator==(const VersionUnavailable&, const VersionUnavailable&) = default;
  // What is announced: "Not in main", "Couldn't compare: ...", "Nothing to compare with".
  std::string announcement() const;
};

// Where older versions of a document come from (the last reading, Git, a forge).
class VersionSource {
 public:
  using Answer = std::expected<OlderVersion, VersionUnavailable>;
  virtual ~VersionSource() = default;
  // Answers once, on the main executor; `none` passes the question to the next source.
  virtual void version(const CompareTarget& target, const files::Url& file,
                       std::function<void(Answer)> done) = 0;
  virtual std::vector<CompareTarget> targets(const files::Url& file) = 0;
  // The targets, answered on the main executor; sources that ask the core override it
  // so that the asking happens off the main executor.
  virtual void list_targets(const files::Url& file,
                            std::function<void(std::vector<CompareTarget>)> done) {
    done(targets(file));
  }
  // No list: the source keeps no commit list (or branch list) for the document.
  using History = core_api::CoreResult<std::optional<std::vector<core_api::FileCommit>>>;
  using Branches = core_api::CoreResult<std::optional<std::vector<std::string>>>;
  virtual void history(const files::Url& file, std::int64_t limit,
                       std::function<void(History)> done) {
    (void)file, (void)limit;
    done(std::optional<std::vector<core_api::FileCommit>>{});
  }
  // The commits a target was picked from, newest first, as a source's `history` gave them.
  using PickedFrom = std::shared_ptr<const std::vector<core_api::FileCommit>>;
  // `version` for a target the reader picked from such a list: a source may take what the
  // list already tells instead of asking for the commits again.
  virtual void version_picked(const CompareTarget& target, const files::Url& file,
                              const PickedFrom& picked_from, std::function<void(Answer)> done) {
    (void)picked_from;
    version(target, file, std::move(done));
  }
  virtual void branches(const files::Url& file, std::function<void(Branches)> done) {
    (void)file;
    done(std::optional<std::vector<std::string>>{});
  }
  // Whether the compare menu offers picking a branch from `branches`.
  virtual bool branches_on_request(const files::Url& file) {
    (void)file;
    return false;
  }
};

// The comparison as it stands.
struct ActiveComparison {
  CompareTarget target;
  std::string label;
  std::optional<std::string> title;
  std::int64_t changed = 0, removed = 0;
  std::optional<VersionUnavailable> unavailable;
  friend bool operator==(const ActiveComparison&, const ActiveComparison&) = default;
};

enum class SidebarTab { files, search, outline, changes, notes, issues };

class PreviewBehaviour {
 public:
  struct Services {
    PreviewController& controller;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
    core_api::CoreApi& core;
  };

  static constexpr std::size_t kStackLimit = 100;
  static constexpr auto kFindDebounce = std::chrono::milliseconds(120);
  static constexpr auto kAnnounceDelay = std::chrono::milliseconds(700);

  explicit PreviewBehaviour(Services services);
  ~PreviewBehaviour();
  // The behaviour acting on a controller's document now; none once it is gone.
  static PreviewBehaviour* of(const PreviewController& controller);
  PreviewBehaviour(const PreviewBehaviour&) = delete;
  PreviewBehaviour& operator=(const PreviewBehaviour&) = delete;

  // --- seams the window fills in ---
  // The folder window's document history; absent in a plain document window.
  std::weak_ptr<PageNavigator> navigator;
  // The place in another document this one was opened from.
  std::optional<files::DocumentPlace> origin;
  // Gives the web view keyboard focus so that keys reach the page.
  std::function<void()> focus_web_view;
  // Posts a spoken announcement; the desktop's announcer when not set.
  std::function<void(const std::string&)> announce;

  // --- page messages ---
  // Acts on the messages this handles (find, key, jump, position, internal links);
  // answers whether it was one of them.
  bool receive(const page_bridge::PageMessage& message);

  // --- key commands ---
  void handle_key(const std::string& command, std::int64_t count,
                  const std::optional<std::string>& register_name,
                  const std::optional<std::string>& arg);
  void key_message(const std::string& text);
  const std::optional<std::string>& last_key_message() const { return last_key_message_; }
  void jump_back();
  void focus_page_for_keys();

  // --- find ---
  page_bridge::PageFind& find() { return c_.find; }
  void show_find();
  void show_find(const std::string& query, const page_bridge::FindOptions& options);
  void hide_find();
  void close_find();
  void schedule_find();
  void run_find();
  void submit_find();
  // A key typed with Control in the find field; answers whether it was taken.
  bool find_field_control_key(char key);
  void find_next(std::int64_t count) { step_find(1, count); }
  void find_previous(std::int64_t count) { step_find(-1, count); }
  void find_step_key(std::int64_t direction, std::int64_t count);
  void use_selection_for_find();
  void receive_find_update(const page_bridge::FindStatus& status);
  void announce_find_status();

  // --- jumps, Back and Forward ---
  runtime::Observable<std::vector<JumpEntry>> back_stack;
  runtime::Observable<std::vector<JumpEntry>> forward_stack;
  void jump_to(const std::string& anchor, bool record_history);
  void record_jump(const page_bridge::PagePosition& from);
  void record_jump_here();
  void go_back();
  void go_forward();
  bool can_go_back() const;
  bool can_go_forward() const;
  void did_apply();
  void receive_position(std::int64_t line);
  void push(JumpEntry entry, runtime::Observable<std::vector<JumpEntry>>& stack);
  void go_to(const JumpEntry& entry, runtime::Observable<std::vector<JumpEntry>>& recording);

  // --- changes ---
  // Raised once per "mark as read"; the window resets the document's baseline on it.
  runtime::Observable<std::int64_t> change_baseline_reset{0};
  // Answers whether there was anything to mark.
  bool mark_as_read();
  void step_unread(std::int64_t direction, std::int64_t count);
  void step_change(std::int64_t direction, std::int64_t count, bool recording_jump);
  bool has_changes() const;
  // Whether the page shows a comparison; set by the comparison code.
  bool page_shows_comparison = false;

  // --- notes ---
  runtime::Observable<std::optional<std::string>> selected_note;
  void step_note(std::int64_t direction, std::int64_t count);
  // The review as text to share; none without a document or when the core cannot make it.
  std::optional<std::string> share_review_text(core_api::ShareAudience audience, bool all,
                                               const std::string& date);
  void copy_annotations_for_agent(const std::string& date);
  void send_to_claude();
  // Shows the document's notes file in the file manager; the document itself while it
  // has no notes file yet.
  void reveal_notes_file();
  // Copies a reference to the reading place for a coding agent.
  void copy_reference_for_agent(bool confirm_in_page);

  // --- links and code references ---
  // Where followed links are checked; none opens and previews nothing.
  LinkAccess* links = nullptr;
  // A followed link's target outside the granted folders: the window offers access.
  runtime::Observable<std::optional<files::Url>> link_needs_access;
  void preview_local_link(const std::string& href);
  void open_local_link(const std::string& href);
  void open_local_link_in_new_tab(
      const std::string& href, LinkAccess& access,
      const std::function<void(const files::DocumentPlace&, const std::optional<files::Url>&)>&
          open_tab);
  void open_code_ref(const std::string& path, std::int64_t line);
  void open_in_editor();
  bool is_document(const std::string& path);

  // --- comparison ---
  // The sources asked for a file's older versions, in order.
  std::function<std::vector<std::shared_ptr<VersionSource>>(const files::Url& file)>
      version_sources;
  runtime::Observable<std::optional<ActiveComparison>> comparison;
  std::optional<CompareTarget> requested_compare;
  std::optional<CompareTarget> pending_compare;
  // `picked_from`: the commit list the reader chose the target from, when there was one.
  void compare(const CompareTarget& target, VersionSource::PickedFrom picked_from = nullptr);
  void show_comparison(const std::vector<core_api::ComparedChange>& changes,
                       const std::string& old_html, const OlderVersion& version);
  void send_comparison(bool force);
  void step_compare(std::int64_t direction);
  // The compare bar and menu record a request's review as they end; entering a
  // presentation does not.
  void end_compare(bool recording_review = true);
  // The remote copy holding a file; none outside any.
  std::function<std::optional<MirrorCopy>(const files::Url&)> mirror_containing;
  // Records in the reading history that a request was reviewed up to a commit.
  std::function<void(const std::string& key, const std::string& commit)> record_review;
  // A whole request, or what changed since its last review, shown for a document in the
  // request's copy: recorded as reviewed at the copy's commit.
  void record_review_if_comparing_request();
  // `settled` runs once the toggle has come to rest: the comparison ended, shown with its
  // counts, found unavailable, or there was nothing to compare with.
  void toggle_compare(std::function<void()> settled = {});
  // The comparison as the controller's spoken summary reads it.
  static std::optional<PreviewController::ComparisonSummary> summary_of(
      const std::optional<ActiveComparison>& active);
  std::optional<CompareTarget> take_pending_compare();
  std::optional<CompareTarget> remembered_compare_target() const;
  void remember(const CompareTarget& target, const files::Url& file);

  // --- the compare menu ---
  // What the menu offers; each is written only when a refresh finds it changed.
  runtime::Observable<std::vector<CompareTarget>> compare_menu_targets;
  runtime::Observable<bool> compare_branches_on_request{false};
  // Asks every source in turn for its targets, then whether branches are listed only on
  // request. One refresh runs at a time; those asked for meanwhile fold into one more.
  void refresh_compare_targets();
  // The request whose copy holds the document; none outside one.
  std::optional<forge::RequestInfo> compare_request() const;
  CompareMenuModel compare_menu() const;

  // --- commands of the document menus ---
  runtime::Observable<std::optional<SidebarTab>> requested_sidebar_tab;
  runtime::Observable<std::optional<int>> outline_level_request;
  runtime::Observable<std::optional<std::string>> reopen_note_request;
  void copy_block(CopyBlockKind kind);
  void fold(SectionFold fold);
  void annotate_block_at_reading();
  void show_sidebar_tab(SidebarTab tab);
  void show_outline_levels(std::optional<int> level);
  void accept_selected_note();
  void reopen_selected_note();
  void delete_selected_note();

  // --- listening ---
  // The open document reading aloud starts on; the window sets it with the controller's.
  std::weak_ptr<DocumentSession> session;
  // Starts at the selection, else at the remembered listening line (offering the
  // reading line as "Start Here"), else at the reading line.
  void listen(PreviewReader& reader);
  void listen(std::optional<std::uint64_t> selection_line, PreviewReader& reader);
  void start_here(PreviewReader& reader);
  void back_to_reading();

  // Where note stepping last landed, and the first line the page reported after it.
  struct NoteStep {
    std::int64_t line = 0;
    std::optional<std::int64_t> reported;
    friend bool operator==(const NoteStep&, const NoteStep&) = default;
  };
  std::optional<NoteStep> note_step;

 private:
  settings::KeyboardNavigationSetting navigation() const;
  void find_key(bool backward);
  void step_find(std::int64_t direction, std::int64_t count);
  void set_find_reply(const page_bridge::PageReply& reply);
  void scroll_to(const std::string& anchor);
  void fail(const std::string& notice);
  void act_at_reading(const page_bridge::PageCall& call, std::string missing);
  std::optional<core_api::Note> changeable_selected_note();
  void change_selected(NoteChange::Kind kind, const core_api::Note& note);
  void follow_local_link(const std::string& href, LinkAccess& access,
                         const std::function<void(const files::DocumentPlace&,
                                                  const std::optional<files::Url>&)>* new_tab);
  JumpEntry place_here() const;
  std::optional<files::Url> document_url() const;

  PreviewController& c_;
  runtime::Executor& main_;
  settings::DefaultsStore& defaults_;
  core_api::CoreApi& core_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<std::string> last_key_message_;
  std::optional<std::vector<std::string>> document_extensions_;
  ComparePage compare_page_;
  runtime::CoalescingRunner compare_refresh_;
  std::uint64_t compare_generation_ = 0;
  std::function<void()> compare_settled_;
  void settle_compare();
  bool reopen_checked_ = false;
  void ask_sources(std::shared_ptr<std::vector<std::shared_ptr<VersionSource>>> sources,
                   std::size_t next, CompareTarget target, files::Url file,
                   VersionSource::PickedFrom picked_from, std::uint64_t token);
  void compared(VersionSource::Answer answer, const CompareTarget& target, std::uint64_t token);
  std::shared_ptr<DocumentModel> model() const;
  // Keeps the controller's view of the comparison in step with `comparison`.
  runtime::Subscription comparison_mirror_;
};

}  // namespace quarnel::app::model
