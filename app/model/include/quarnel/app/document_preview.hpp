#pragma once
// The preview of one document as its model sees it: the state and operations of the
// preview controller that the document model reads and feeds. The controller implements
// this; model tests use a recording fake. Everything here runs on the main executor.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/older_version.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

class DocumentModel;
class DocumentSession;

// One entry of the changes sidebar, made from a change description field by field.
struct ChangeEntry {
  core_api::BlockChangeKind kind = core_api::BlockChangeKind::added;
  std::int64_t start_line = 0;
  std::int64_t end_line = 0;
  std::string section;
  std::string excerpt;
  friend bool operator==(const ChangeEntry&, const ChangeEntry&) = default;
};

struct ChangeList {
  WallTime since;
  bool since_last_read = false;
  std::vector<ChangeEntry> entries;
  std::optional<std::string> compared_with;  // the label of the compared version
  bool marked_read = false;
  friend bool operator==(const ChangeList&, const ChangeList&) = default;
};

// What the preview shows of the document and its notes file.
struct ShownDocument {
  std::string path;
  std::optional<std::string> notes_path;
  std::string text;
  std::optional<core_api::RemoteSourceRecord> share_source;
  std::optional<std::string> update_needed;
  friend bool operator==(const ShownDocument&, const ShownDocument&) = default;
};

// A problem report offered to the reader.
struct ReportContext {
  std::string id;  // random, new for every offer
  std::string kind;
  std::string message;
  std::optional<std::string> details;
  friend bool operator==(const ReportContext&, const ReportContext&) = default;
};

class DocumentPreview {
 public:
  virtual ~DocumentPreview() = default;

  // --- links back (both weak) ---
  virtual void set_document_model(std::weak_ptr<DocumentModel> model) = 0;
  virtual void set_session(std::weak_ptr<DocumentSession> session) = 0;
  // Writes the review instruction; `done` gets true when it was written. Installed by the model.
  using InstructionWriter =
      std::function<void(std::string instruction, std::function<void(bool)> done)>;
  virtual void set_write_instruction(InstructionWriter writer) = 0;

  // --- document state ---
  // A different path runs the controller's update for it; an equal one does nothing.
  virtual void set_document_path(std::optional<std::string> path) = 0;
  virtual void set_outline(std::vector<core_api::OutlineEntry> outline) = 0;
  // Each resends the page's reading settings or language when it changes.
  virtual void set_document_tables(std::optional<core_api::TableOptions> tables) = 0;
  virtual void set_document_language(std::optional<std::string> language) = 0;
  virtual void set_report_offer(std::optional<ReportContext> report) = 0;
  virtual void set_issues(std::vector<core_api::CheckIssue> issues) = 0;
  virtual void set_issues_check_links(bool check_links) = 0;
  // Whether the file lies in a local mirror of a remote repository.
  virtual bool is_in_remote_mirror(const files::Url& url) const = 0;

  // --- changes and comparison ---
  virtual const std::optional<ChangeList>& change_list() const = 0;
  virtual void set_change_list(std::optional<ChangeList> list) = 0;
  virtual void set_unread_commits(std::optional<core_api::CommitsSince> commits) = 0;
  virtual void show_comparison(std::vector<core_api::ComparedChange> changes, std::string old_html,
                               OlderVersion version) = 0;
  // Takes the comparison waiting to start once the document can be compared and, when
  // there is one, compares with it; `done` runs when that is over (at once when none waits).
  virtual void run_pending_compare(std::function<void()> done) = 0;

  // --- notes ---
  // Sets the update message, path, notes path, share source and text; true when the text
  // differs from the one shown before.
  virtual bool show(const ShownDocument& document) = 0;
  virtual void show_notes(std::vector<core_api::Note> notes) = 0;
  virtual const std::set<std::string>& repository_note_ids() const = 0;
  virtual void set_repository_note_ids(std::set<std::string> ids) = 0;
  virtual const std::string& instruction() const = 0;
  virtual void set_instruction(std::string instruction) = 0;
  virtual const std::string& saved_instruction() const = 0;
  virtual void set_saved_instruction(std::string instruction) = 0;
  virtual const std::optional<std::string>& instruction_in_flight() const = 0;
  virtual void set_update_needed(std::optional<std::string> message) = 0;
  virtual bool update_needed_dismissed() const = 0;
  virtual void set_update_needed_dismissed(bool dismissed) = 0;

  // --- page ---
  virtual bool page_loaded() const = 0;
  // The page functions "reloadImages" and "imagesChanged" (paths not percent-encoded);
  // dropped without an answer when there is no page.
  virtual void reload_images() = 0;
  virtual void images_changed(std::vector<std::string> paths) = 0;

  // Stops the controller's observers of settings, appearance and themes.
  virtual void detach() = 0;
};

}  // namespace quarnel::app::model
