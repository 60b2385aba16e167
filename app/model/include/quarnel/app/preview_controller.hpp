#pragma once
// The controller of one open document's preview page: its state, what the page is told
// (settings, theme, zoom, strings, notes) and what it does with the page's reports. It
// talks to the page only through page calls, so everything here runs against a fake page.
// Main executor only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/crash_guard.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/document_preview.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/find_model.hpp"
#include "quarnel/app/generation.hpp"
#include "quarnel/app/note_request.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/page_bridge.hpp"
#include "quarnel/app/page_menu.hpp"
#include "quarnel/app/page_sent.hpp"
#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/preview_page_view.hpp"
#include "quarnel/app/preview_recovery.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/unread_summary.hpp"

namespace quarnel::app::model {

// The theme library as the preview uses it (ThemeSummary is the core's record).
class ThemeCatalog {
 public:
  virtual ~ThemeCatalog() = default;
  virtual std::optional<core_api::ThemeSummary> summary(const std::string& id) const = 0;
  virtual bool contains(const std::string& id) const = 0;
  virtual std::optional<std::string> css(const std::string& id) const = 0;
  runtime::Signal<> changed;
};

// What the desktop reports that the page adapts to.
class PreviewDesktop {
 public:
  virtual ~PreviewDesktop() = default;
  virtual const settings::SystemAppearance& appearance() const = 0;
  // No desktop this app runs on has the option, so the default answer is false.
  virtual bool reduce_transparency() const { return false; }
  runtime::Signal<> colors_changed;
  runtime::Signal<> display_options_changed;
};

// Reading aloud, as the preview starts and stops it.
class PreviewReader {
 public:
  virtual ~PreviewReader() = default;
  virtual void start(DocumentSession& session, std::uint64_t from_line,
                     std::optional<std::uint64_t> through_line) = 0;
  virtual void stop() = 0;
  // Whether it is reading this preview's document.
  virtual bool is_reading(const page_bridge::PreviewHandle& preview) const = 0;
};

enum class ColumnVisibility { automatic, all, detail_only };

class PreviewController final : public DocumentPreview, public page_bridge::PreviewHandle {
 public:
  struct Services {
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
    core_api::CoreApi& core;
    ThemeCatalog& themes;
    PreviewDesktop& desktop;
    // Whether a file lies in a local copy of a remote repository; empty: none does.
    std::function<bool(const files::Url&)> is_in_mirror = {};
  };

  explicit PreviewController(Services services);
  ~PreviewController() override;
  PreviewController(const PreviewController&) = delete;
  PreviewController& operator=(const PreviewController&) = delete;

  // --- web view and page ---
  void attach(const std::shared_ptr<page_bridge::PreviewPageView>& web_view);
  void detach() override;
  bool page_loaded() const override { return page_loaded_; }
  void set_page_loaded(bool loaded) {
    page_loaded_ = loaded;
  }  // the coordinator clears it on a reload
  const page_bridge::PageSent& sent() const { return sent_; }
  bool has_content = false;
  // When set, page calls go here and its answer is the reply.
  std::function<page_bridge::PageReply(const page_bridge::PageCall&)> page_call_override;
  std::function<void()> reload_page;
  void call_page(const page_bridge::PageCall& call,
                 std::function<void(page_bridge::PageReply)> then = {});
  // Whether page calls reach anything: a web view is attached or the override answers.
  bool has_page() const { return static_cast<bool>(page_call_override) || !web_view_.expired(); }

  // --- settings sent to the page ---
  void page_did_load();
  void live_settings_may_have_changed();
  std::map<std::string, std::string> live_settings_snapshot() const;
  const std::optional<std::map<std::string, std::string>>& live_settings() const {
    return live_settings_;
  }
  int live_settings_refreshes() const { return live_settings_refreshes_; }
  void send_accent();
  void send_change_hold(bool force);
  void send_reading(bool force);
  void send_display(bool force);
  void send_keymap(bool force);
  void send_language();
  void send_notes();

  // --- presenting, strings, theme, zoom ---
  runtime::Observable<bool> is_presenting{false};
  runtime::Observable<ColumnVisibility> column_visibility{ColumnVisibility::automatic};
  std::optional<ColumnVisibility> sidebar_before_presenting;
  void toggle_presenting();
  void present_step(std::int64_t direction);
  static std::map<std::string, std::string> page_strings();
  void send_theme(bool force);
  std::optional<page_bridge::ThemePayload> theme_payload() const;
  std::optional<std::string> resolved_theme_id(bool appearance_is_dark, bool presenting) const;
  bool appearance_is_dark() const { return appearance_is_dark_; }

  static constexpr std::array<double, 12> kZoomSteps = {0.5,  0.67, 0.75, 0.85, 1,   1.15,
                                                        1.25, 1.5,  1.75, 2,    2.5, 3};
  runtime::Observable<double> zoom{1.0};
  runtime::Observable<int> zoom_changes{0};
  runtime::Observable<bool> is_exporting_image{false};
  bool can_zoom_in() const;
  bool can_zoom_out() const;
  void zoom_in();
  void zoom_out();
  void reset_zoom() { set_zoom(1); }
  void set_zoom(double wanted);

  // --- page actions and problem reports ---
  int remote_image_loads() const { return remote_image_loads_; }
  runtime::Observable<std::optional<ReportContext>> report_offer;
  runtime::Observable<std::optional<ReportContext>> report_sheet;
  std::optional<std::string> report_screenshot;
  void allow_remote_images();
  void refresh_charts();
  void clear_change_highlights();
  void copy_image(page_bridge::PageRect rect);
  void copy_section(const std::string& id, bool rich);
  void review_report(ReportContext context);
  void snapshot(std::function<void(std::optional<std::string>)> done);
  void report_problem();
  static ReportContext make_report(std::string kind, std::string message,
                                   std::optional<std::string> details = {});

  // --- context menu ---
  std::optional<page_bridge::PageMenuTarget> context_target;
  std::optional<std::string> copy_text(page_bridge::PageMenuItem item,
                                       const page_bridge::PageMenuTarget& target);
  void perform(page_bridge::PageMenuItem item, const page_bridge::PageMenuTarget& target,
               PreviewReader& reader);
  void reload_from_disk();
  void highlight_for_agent();
  // The page's "annotate" message: its passage becomes the pending note, scaled by the zoom;
  // a body that does not make a request clears it.
  void receive_annotate(const page_bridge::PageValue& body);

  // --- crash recovery and reader commands ---
  runtime::Observable<bool> diagrams_disabled{false};
  runtime::Observable<bool> preview_stopped{false};
  const files::CrashGuard& crash_guard() const { return crash_guard_; }
  files::CrashGuard::Action content_process_ended(files::CrashGuard::Time at);
  page_bridge::PreviewRecovery content_arrived(const std::optional<std::string>& document);
  void retry_preview();
  void toggle_sidebar();
  runtime::Observable<bool> is_export_presented{false};
  void show_export();
  // What a print command prints, taken when it is given: the shown file's path and the
  // text the preview shows. None for a window without a file.
  struct PrintRequest {
    std::string document;
    std::string markdown;
  };
  std::optional<PrintRequest> print_request() const;
  // A print that could not be made is offered as a problem report, replacing any earlier
  // offer; the alert that says why is the printer's.
  void print_failed(std::string message);
  // An export that failed offers a report of its message.
  void export_failed(std::string message);
  // A page image whose capture failed unexpectedly is offered as a problem report.
  void image_failed(std::string message);
  void reload_images() override;
  void images_changed(std::vector<std::string> paths) override;
  // Stops reading this document, or starts at the selection, else at the current section.
  void toggle_read_aloud(PreviewReader& reader);
  // Asks the page for the selection, as a note request at the current zoom.
  void ask_selection(std::function<void(std::optional<NoteRequest>)> done);
  void highlight_reading(std::optional<std::uint64_t> start_line);
  void highlight_reading_word(const std::string& word);
  runtime::Observable<bool> is_following_reading{true};
  runtime::Observable<std::optional<std::uint64_t>> listen_origin;
  std::optional<std::string> reading_word;

  // --- spoken summary, frontmost controller, shown document ---
  std::string spoken_change_summary() const;
  static std::string spoken_sections(const std::vector<std::string>& names);
  static std::shared_ptr<PreviewController> front();
  static void mark_front(const std::shared_ptr<PreviewController>& controller);
  bool show(const ShownDocument& document) override;

  // --- document state ---
  const std::optional<std::string>& document_path() const { return document_path_; }
  void set_document_path(std::optional<std::string> path) override;
  void document_moved(std::string path) { set_document_path(std::move(path)); }
  const std::string& document_text() const { return document_text_; }
  const std::optional<std::string>& notes_path() const { return notes_path_; }
  void set_notes_path(std::optional<std::string> path);
  const std::optional<std::string>& document_language() const { return document_language_; }
  void set_document_language(std::optional<std::string> language) override;
  const std::optional<core_api::TableOptions>& document_tables() const {
    return document_tables_.peek();
  }
  void set_document_tables(std::optional<core_api::TableOptions> tables) override;
  void set_outline(std::vector<core_api::OutlineEntry> outline) override {
    outline_ = std::move(outline);
  }
  const std::vector<core_api::OutlineEntry>& outline() const { return outline_; }
  runtime::Observable<std::optional<std::string>> current_section;
  std::int64_t reading_line = 1;
  std::optional<std::int64_t> pending_line;
  std::optional<std::string> pending_jump;

  // Notes.
  runtime::Observable<std::vector<core_api::Note>> notes;
  runtime::Observable<std::optional<NoteRequest>> pending_note;
  runtime::Observable<std::optional<std::string>> code_ref_notice;
  runtime::Observable<std::optional<std::string>> copied_message;
  bool in_remote_mirror() const { return in_remote_mirror_; }
  bool read_only_location() const { return read_only_location_; }
  void set_read_only_location(bool value);
  bool notes_read_only() const;
  void set_notes_read_only(bool value) { set_read_only_location(value); }
  bool remote_notes_unavailable() const { return in_remote_mirror_ && !notes_path_; }
  bool can_add_issue_notes() const { return !notes_read_only() && document_path_.has_value(); }
  // Replaceable: whether a file lies in a local mirror of a remote repository.
  std::function<bool(const files::Url&)> is_in_remote_mirror_test;
  bool is_in_remote_mirror(const files::Url& url) const override;

  void copy(const std::optional<std::string>& text, const std::string& confirmation);
  void show_notice(const std::string& message);
  void key_message(const std::string& text) override;

  // --- the rest of the model's view of the preview ---
  void set_document_model(std::weak_ptr<DocumentModel> model) override {
    document_model_ = std::move(model);
  }
  void set_session(std::weak_ptr<DocumentSession> session) override {
    session_ = std::move(session);
  }
  void set_write_instruction(InstructionWriter writer) override {
    write_instruction_ = std::move(writer);
  }
  void set_report_offer(std::optional<ReportContext> report) override {
    report_offer.set(std::move(report));
  }
  void set_issues(std::vector<core_api::CheckIssue> issues) override {
    issues_ = std::move(issues);
    review_lists_changed.emit();
  }
  const std::vector<core_api::CheckIssue>& issues() const { return issues_; }
  bool issues_check_links() const { return issues_check_links_; }
  // The issues or the change list were replaced; the sidebar's tabs redraw on it.
  runtime::Signal<> review_lists_changed;
  void set_issues_check_links(bool check_links) override {
    issues_check_links_ = check_links;
    review_lists_changed.emit();
  }
  const std::optional<ChangeList>& change_list() const override { return change_list_; }
  void set_change_list(std::optional<ChangeList> list) override {
    change_list_ = std::move(list);
    review_lists_changed.emit();
  }
  // Copied into `unread` when there is one.
  void set_unread_commits(std::optional<core_api::CommitsSince> commits) override;
  const std::optional<core_api::CommitsSince>& unread_commits() const { return unread_commits_; }
  runtime::Observable<std::optional<docfiles::UnreadSummary>> unread;
  void show_comparison(std::vector<core_api::ComparedChange> changes, std::string old_html,
                       OlderVersion version) override;
  void run_pending_compare(std::function<void()> done) override;
  // The behaviour takes rendered comparisons to the page and bar, and starts the pending or
  // reopened comparison after a render; unset, both stop here.
  std::function<void(const std::vector<core_api::ComparedChange>&, const std::string&,
                     const OlderVersion&)>
      comparison_shown;
  std::function<void(std::function<void()>)> pending_compare_runner;
  void show_notes(std::vector<core_api::Note> list) override;
  const std::set<std::string>& repository_note_ids() const override { return repository_note_ids_; }
  void set_repository_note_ids(std::set<std::string> ids) override {
    repository_note_ids_ = std::move(ids);
  }
  bool is_repository_note(const std::string& id) const { return repository_note_ids_.contains(id); }
  const std::string& instruction() const override { return instruction_; }
  void set_instruction(std::string instruction) override { instruction_ = std::move(instruction); }
  const std::string& saved_instruction() const override { return saved_instruction_; }
  void set_saved_instruction(std::string instruction) override {
    saved_instruction_ = std::move(instruction);
  }
  const std::optional<std::string>& instruction_in_flight() const override {
    return instruction_in_flight_;
  }
  void set_update_needed(std::optional<std::string> message) override {
    update_needed_ = std::move(message);
  }
  const std::optional<std::string>& update_needed() const { return update_needed_; }
  bool update_needed_dismissed() const override { return update_needed_dismissed_; }
  void set_update_needed_dismissed(bool dismissed) override {
    update_needed_dismissed_ = dismissed;
  }

  // The comparison as the spoken summary reads it.
  struct ComparisonSummary {
    std::string label;
    std::int64_t changed = 0, removed = 0;
    enum class Unavailable { none, not_in_version, not_text, failed, unchanged, nothing_yet };
    Unavailable unavailable = Unavailable::none;
    std::string unavailable_text;  // the label or message the reason carries
  };
  std::optional<ComparisonSummary> comparison;

  page_bridge::PageFind find;
  void announce_find_status();

 private:
  void set_in_remote_mirror(bool value);
  void send_annotatable_if_loaded();
  NoteRequest to_note_request(const page_bridge::PageNoteRequest& r) const;

  Services s_;
  std::weak_ptr<page_bridge::PreviewPageView> web_view_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool page_loaded_ = false;
  page_bridge::PageSent sent_;
  std::optional<std::map<std::string, std::string>> live_settings_;
  int live_settings_refreshes_ = 0;
  bool appearance_is_dark_ = false;
  std::vector<runtime::Subscription> observers_;
  runtime::Subscription appearance_observation_;

  std::optional<std::string> document_path_;
  std::string document_text_;
  std::optional<std::string> notes_path_;
  std::optional<std::string> document_language_;
  runtime::Observable<std::optional<core_api::TableOptions>> document_tables_;
  std::vector<core_api::OutlineEntry> outline_;
  bool in_remote_mirror_ = false;
  bool read_only_location_ = false;
  std::optional<core_api::RemoteSourceRecord> share_source_;
  std::optional<std::string> update_needed_;
  bool update_needed_dismissed_ = false;

  std::weak_ptr<DocumentModel> document_model_;
  std::weak_ptr<DocumentSession> session_;
  InstructionWriter write_instruction_;
  std::vector<core_api::CheckIssue> issues_;
  bool issues_check_links_ = true;
  std::optional<ChangeList> change_list_;
  std::optional<core_api::CommitsSince> unread_commits_;
  std::set<std::string> repository_note_ids_;
  std::string instruction_, saved_instruction_;
  std::optional<std::string> instruction_in_flight_;

  int remote_image_loads_ = 0;
  files::CrashGuard crash_guard_;
  int copied_message_generation_ = 0;
  runtime::Registration copied_timer_;
  runtime::Generation notice_generation_;
  runtime::Registration notice_timer_;
};

// One pinch gesture: its magnification is gathered and spent in zoom steps.
struct PinchZoom {
  static constexpr double kStep = 0.12;
  double travel = 0;
  void begin() { travel = 0; }
  void add(double delta, PreviewController& controller);
};

}  // namespace quarnel::app::model
