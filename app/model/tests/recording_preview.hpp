/*
 * Stands in for a page by keeping its whole state in public fields, which the overrides write and
 * read without checks. A test presets fields to steer what the model is told, lets the model act,
 * then looks at the fields and at one ordered log of operation names. The model and the test share
 * those fields, so a preset value lasts only until the model sets it. A comparison is the
 * exception to plain storage: it runs a function that the test supplies.
 */
#pragma once
// A preview that records what the model tells it and answers from plain fields.

#include <string>
#include <vector>

#include "quarnel/app/document_preview.hpp"

namespace quarnel::app::model::testing {

class RecordingPreview final : public DocumentPreview {
 public:
  // The names of the operations called, in order ("showNotes", "setChangeList", ...).
  std::vector<std::string> calls;
  // The name must equal the logged string exactly, such as "changeList" or "showNotes". Setters
  // that only store, like set_outline or set_instruction, log nothing and so count as 0 however
  // often they ran.
  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c == name;
    return n;
  }

  // Held weakly, so the preview does not keep the model or the session alive; lock() yields null
  // once they are gone.
  std::weak_ptr<DocumentModel> model;
  std::weak_ptr<DocumentSession> session;
  InstructionWriter write_instruction;
  std::optional<std::string> document_path;
  std::vector<core_api::OutlineEntry> outline;
  std::optional<core_api::TableOptions> tables;
  std::optional<std::string> language;
  std::optional<ReportContext> report;
  std::vector<core_api::CheckIssue> issues;
  bool issues_check_links = true;
  // Answers no for every address until a test replaces it.
  std::function<bool(const files::Url&)> in_mirror = [](const files::Url&) { return false; };
  std::optional<ChangeList> changes;
  std::optional<core_api::CommitsSince> unread_commits;
  struct Comparison {
    std::vector<core_api::ComparedChange> changes;
    std::string old_html;
    OlderVersion version;
  };
  std::vector<Comparison> comparisons;
  // Run by run_pending_compare; empty means nothing waits.
  std::function<void(std::function<void()>)> pending_compare;
  // Grows by one for each call to show, also when the text is the same, so its size counts calls
  // and not changes.
  std::vector<ShownDocument> shown;
  std::vector<std::vector<core_api::Note>> notes_shown;
  std::set<std::string> repository_ids;
  std::string instruction_text, saved_instruction_text;
  // No method here writes this field, so it changes only when a test assigns it; the same holds
  // for loaded.
  std::optional<std::string> in_flight;
  std::optional<std::string> update_needed;
  bool dismissed = false;
  bool loaded = false;
  std::vector<std::vector<std::string>> images;
  bool detached = false;

  void set_document_model(std::weak_ptr<DocumentModel> m) override { model = std::move(m); }
  void set_session(std::weak_ptr<DocumentSession> s) override { session = std::move(s); }
  void set_write_instruction(InstructionWriter w) override { write_instruction = std::move(w); }
  void set_document_path(std::optional<std::string> p) override {
    // An equal path is not logged, so the log counts changes of path. Setting nullopt on a fresh
    // preview is also no change, as the field starts out empty.
    if (p == document_path) return;
    calls.emplace_back("documentPath");
    document_path = std::move(p);
  }
  void set_outline(std::vector<core_api::OutlineEntry> o) override { outline = std::move(o); }
  void set_document_tables(std::optional<core_api::TableOptions> t) override {
    tables = std::move(t);
  }
  void set_document_language(std::optional<std::string> l) override { language = std::move(l); }
  void set_report_offer(std::optional<ReportContext> r) override {
    calls.emplace_back("reportOffer");
    report = std::move(r);
  }
  void set_issues(std::vector<core_api::CheckIssue> i) override {
    calls.emplace_back("issues");
    issues = std::move(i);
  }
  void set_issues_check_links(bool b) override { issues_check_links = b; }
  bool is_in_remote_mirror(const files::Url& url) const override { return in_mirror(url); }
  const std::optional<ChangeList>& change_list() const override { return changes; }
  void set_change_list(std::optional<ChangeList> l) override {
    calls.emplace_back("changeList");
    changes = std::move(l);
  }
  void set_unread_commits(std::optional<core_api::CommitsSince> c) override {
    calls.emplace_back("unreadCommits");
    unread_commits = std::move(c);
  }
  void show_comparison(std::vector<core_api::ComparedChange> c, std::string html,
                       OlderVersion v) override {
    calls.emplace_back("showComparison");
    comparisons.push_back({std::move(c), std::move(html), std::move(v)});
  }
  void run_pending_compare(std::function<void()> done) override {
    // With nothing waiting, done runs at once on the caller's stack and "compare" is not logged.
    if (!pending_compare) return done();
    calls.emplace_back("compare");
    // Emptying the field before the call makes the function run once and lets it install a new
    // pending_compare that is not wiped afterwards.
    auto run = std::exchange(pending_compare, {});
    run(std::move(done));
  }
  bool show(const ShownDocument& d) override {
    calls.emplace_back("show");
    // Must be worked out before the push, since back() would otherwise be d itself and the result
    // always false. Only the text counts: showing "A", "A", "B" returns true, false, true.
    const bool changed = shown.empty() || shown.back().text != d.text;
    shown.push_back(d);
    return changed;
  }
  void show_notes(std::vector<core_api::Note> n) override {
    calls.emplace_back("showNotes");
    notes_shown.push_back(std::move(n));
  }
  const std::set<std::string>& repository_note_ids() const override { return repository_ids; }
  void set_repository_note_ids(std::set<std::string> ids) override {
    repository_ids = std::move(ids);
  }
  const std::string& instruction() const override { return instruction_text; }
  void set_instruction(std::string i) override { instruction_text = std::move(i); }
  const std::string& saved_instruction() const override { return saved_instruction_text; }
  void set_saved_instruction(std::string i) override { saved_instruction_text = std::move(i); }
  const std::optional<std::string>& instruction_in_flight() const override { return in_flight; }
  void set_update_needed(std::optional<std::string> m) override { update_needed = std::move(m); }
  bool update_needed_dismissed() const override { return dismissed; }
  void set_update_needed_dismissed(bool d) override { dismissed = d; }
  bool page_loaded() const override { return loaded; }
  void reload_images() override { calls.emplace_back("reloadImages"); }
  void images_changed(std::vector<std::string> paths) override {
    calls.emplace_back("imagesChanged");
    images.push_back(std::move(paths));
  }
  void detach() override {
    calls.emplace_back("detach");
    // Later calls are still recorded, so a test can see work that goes on after the detach.
    detached = true;
  }
};

}  // namespace quarnel::app::model::testing
