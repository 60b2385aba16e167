#pragma once
// Cores for running without the real one.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::core_api {

// Why a PDF export is refused by a core that cannot typeset.
inline constexpr std::string_view kNoPdfExport =
    "PDF export is not available in this version of the core.";
// Why any other export is refused by a core that has none.
inline constexpr std::string_view kNoExport =
    "Export is not available in this version of the core.";

// Neutral answers: fixed lists, computed paths, no changes; rendering is not available.
class StubCore : public CoreApi {
 public:
  // The refusal travels in the result's error branch, so callers must test the result before they
  // read a page from it.
  CoreResult<RenderResult> render(const std::string& markdown,
                                  const std::optional<std::string>& document) override;
  CoreResult<std::vector<BlockChange>> diff_blocks(const std::vector<Block>& old_blocks,
                                                   const std::vector<Block>& new_blocks) override;
  // Takes the change list in the type diff_blocks returns. The ComparedChange list from
  // compare_blocks is a different type and can't be passed here. There is no error branch, so a
  // failure could not be told from an empty list.
  std::vector<ChangeDescription> describe_changes(
      const std::string& markdown, const std::vector<BlockChange>& changes,
      const std::optional<std::string>& document) override;
  CoreResult<std::string> read_document_text(const std::string& path) override;
  // Returns a plain string with no way to report failure; the path is computed from the document's
  // path.
  std::string review_file_path(const std::string& document) override;
  // This list and the two after it are fixed. FakeCore overrides this one but inherits the data
  // and image lists unchanged.
  std::vector<std::string> document_extensions() override;
  std::vector<std::string> data_extensions() override;
  std::vector<std::string> image_extensions() override;

  // --- reading history and deep links (docfiles) ---
  // A history that remembers nothing.
  CoreResult<std::shared_ptr<ReadingHistory>> open_reading_history(const std::string& dir) override;
  // An empty optional is the only way to turn a link down; no reason is passed back.
  std::optional<ParsedDeepLink> parse_deep_link(const std::string& link) override;

  // --- document model, review notes and Git (model) ---
  CoreResult<std::vector<ComparedChange>> compare_blocks(
      const std::vector<Block>& old_blocks, const std::vector<Block>& new_blocks) override;
  // Takes the document first and the markdown second. Both are strings, so swapped arguments still
  // compile.
  std::optional<DocumentStatus> document_status(const std::string& document,
                                                const std::string& markdown) override;
  // The order is the reverse of document_status: markdown first, then an optional document. A
  // plain string converts to that optional, so a call with the two swapped compiles without
  // complaint.
  std::vector<CheckIssue> check_document(const std::string& markdown,
                                         const std::optional<std::string>& document) override;
  CoreResult<ReviewNotes> review_notes(const std::string& document,
                                       const std::string& markdown) override;
  // The note comes before the quote and the start line before the end line. Each pair shares one
  // type, so the compiler can't catch a swap.
  CoreResult<std::string> annotate(const std::string& document, const std::string& markdown,
                                   NoteKind kind, NoteAction action, const std::string& note,
                                   const std::string& quote, std::uint64_t start_line,
                                   std::uint64_t end_line,
                                   const std::optional<ReadAtRecord>& read_at) override;
  // Accepts issues in the form check_document returns them, so a caller can pass on that result or
  // a selection from it.
  CoreResult<std::uint32_t> annotate_issues(const std::string& document,
                                            const std::string& markdown,
                                            const std::vector<CheckIssue>& issues,
                                            const std::optional<ReadAtRecord>& read_at) override;
  // Success carries no value here or in the next three operations; the caller learns only whether
  // an error came back. A changed set of notes has to be read again through review_notes.
  CoreResult<void> accept_note(const std::string& document, const std::string& id) override;
  CoreResult<void> delete_note(const std::string& document, const std::string& id) override;
  CoreResult<void> reopen_note(const std::string& document, const std::string& id,
                               const std::string& note) override;
  CoreResult<void> set_review_instruction(const std::string& document,
                                          const std::string& instruction) override;
  // Works on two texts alone and takes no document path, so the caller supplies both sides and
  // deals with the merged text.
  CoreResult<std::string> merge_review_text(const std::string& a, const std::string& b) override;
  std::optional<std::string> gitignore_suggestion(const std::string& document) override;
  CoreResult<void> add_review_gitignore(const std::string& root) override;
  // An empty optional covers every reason for having no commit, since there is no error branch.
  // The other Git lookups that return optionals work the same way.
  std::optional<std::string> git_head_commit(const std::string& path) override;
  std::optional<FileCommit> git_last_change(const std::string& document) override;
  // `since` is a revision given as text and `limit` is unsigned, so a negative number passed as
  // the limit would wrap to a very large one.
  std::optional<CommitsSince> git_commits_since(const std::string& document,
                                                const std::string& since,
                                                std::uint32_t limit) override;
  // Returns an optional, unlike resolve_code_ref further down, which returns a plain string and so
  // has no separate way to say that nothing was found.
  std::optional<LocalTarget> resolve_local_target(const std::string& document,
                                                  const std::string& target) override;

  // --- preview controller: keymaps, sections, reports, links (page bridge and preview behaviours)
  // ---

  std::string keymap_json(const std::string& style) override;
  std::vector<KeyHelpGroup> keymap_help(const std::string& style) override;
  std::string keymap_description(const std::string& style) override;
  // The empty optional keeps a missing section apart from a section whose text is empty.
  std::optional<std::string> section_markdown(const std::string& markdown,
                                              const std::string& heading,
                                              const std::optional<std::string>& document) override;
  // The document comes first and is required here, while speech_quote takes the markdown first and
  // an optional document second.
  std::string agent_reference(const std::string& document, std::uint64_t start_line,
                              std::uint64_t end_line, const std::optional<std::string>& quote,
                              const std::optional<std::string>& heading) override;
  std::string report_message_preview(const std::string& message) override;
  // Takes the same request type as build_report, so one request can first list the files and then
  // build the report from them.
  CoreResult<std::vector<ReportFileInfo>> report_files(const ReportRequest& request) override;
  CoreResult<BuiltReport> build_report(const ReportRequest& request) override;
  std::string anonymize_markdown(const std::string& markdown) override;
  std::string core_version() override;
  // The two flags are adjacent bools that, by their names, point opposite ways: the first asks for
  // something to be read and the second for something to be left out. Passing true, true asks for
  // code but no tables.
  CoreResult<std::vector<SpeechSegment>> speech_script(
      const std::string& markdown, bool read_code, bool skip_tables,
      const std::optional<std::string>& document) override;
  CoreResult<std::string> speech_quote(const std::string& markdown,
                                       const std::optional<std::string>& document,
                                       std::uint64_t start_line, std::uint64_t end_line) override;
  CoreResult<SpokenNote> spoken_note(const std::string& dictation) override;
  // The anchor and the document are both optional strings, in that order, so a swap compiles.
  std::string link_preview_html(const std::string& markdown,
                                const std::optional<std::string>& anchor,
                                const std::optional<std::string>& document) override;
  std::string resolve_code_ref(const std::string& document, const std::string& path) override;
  // Both the document's path and its markdown are passed, along with the date as text, so the
  // caller chooses the date.
  CoreResult<std::string> review_share(const std::string& document, const std::string& markdown,
                                       ShareAudience audience, bool all,
                                       const ShareContextRecord& context,
                                       const std::string& date) override;
  CoreResult<std::string> review_short_prompt(const std::string& document) override;
  std::string note_action_name(NoteAction action) override;
  std::string note_action_rule(NoteAction action) override;

  // --- link policy and remote images (webkit host) ---
  std::optional<RemoteLinkRecord> parse_remote_link(
      const std::string& url, const std::vector<std::string>& gitlab_hosts) override;
  std::vector<RefCandidate> remote_ref_candidates(
      const std::vector<std::string>& segments) override;
  std::optional<std::string> normalize_host(const std::string& authority) override;

  // --- remote copies ---
  // No copy lists, wants or inherits anything.
  bool mirror_is_listed_document(const std::vector<std::string>& relative) override;
  // Takes the path as separate strings rather than one joined path, as mirror_is_listed_document
  // does; mirror_is_config takes a single name.
  bool mirror_wants_file(const std::vector<std::string>& relative, bool images) override;
  bool mirror_is_config(const std::string& name) override;
  std::optional<std::string> mirror_inherit_target(const std::string& config,
                                                   const std::string& text) override;
  std::optional<std::string> mirror_review_sidecar(const std::string& document) override;

  // --- workspace (folder windows) ---
  // Refuses every folder; no neighbours, no changes.
  CoreResult<std::shared_ptr<Workspace>> open_workspace(const std::string& folder) override;
  // The step is signed, so one method serves both directions. DocumentStep separates reaching the
  // end from a document that isn't listed, and its path is meaningful only for a page. A default
  // DocumentStep is not_listed.
  CoreResult<DocumentStep> neighbour_document(const std::string& document, std::int32_t step,
                                              const WorkspaceOptions& options) override;
  // Takes the baseline twice, as revision text and as a time. The empty optional means no answer
  // at all, which differs from FolderChanges with an empty document list.
  std::optional<FolderChanges> git_changed_since(const std::string& folder,
                                                 const std::string& since, std::int64_t since_time,
                                                 std::uint32_t limit) override;
  // The titles holding the query's characters in order, ignoring ASCII case, in title order.
  std::vector<std::uint32_t> rank_headings(const std::vector<std::string>& titles,
                                           const std::string& query) override;
  // The file name without its extension; the title unchanged; no document is scanned.
  std::string document_title(const std::string& markdown, const std::string& file_name) override;
  std::string spoken_title(const std::string& title) override;
  bool is_scanned_document(const std::string& folder, const std::string& path) override;
  std::vector<NewestDocument> newest_documents(const std::vector<std::string>& folders,
                                               std::uint32_t limit) override;

  // --- reading settings and themes ---
  // No built-in themes; every theme file fails with "Themes are not available."
  std::vector<ThemeSummary> builtin_themes() override;
  // Returns a plain string, so an unknown id can't be reported as an error. With no built-in
  // themes there is no id to ask for.
  std::string builtin_theme_css(const std::string& id) override;
  // The failure text goes in `error`, which means `summary` stays empty: exactly one of the two
  // may be present. Callers can therefore branch on either field.
  ThemeLoad load_theme_file(const std::string& path) override;
  std::string duplicate_builtin_theme(const std::string& id) override;

  // --- version comparison ---
  // Outside any repository: no text, no history, no branches.
  std::expected<std::string, VersionError> git_file_at(const std::string& document,
                                                       const std::string& rev) override;
  std::vector<FileCommit> git_file_history(const std::string& document,
                                           std::uint32_t limit) override;
  // The time is a signed number, not a revision. An empty optional means no commit was found for
  // it.
  std::optional<FileCommit> git_as_of(const std::string& document, std::int64_t time) override;
  std::vector<std::string> git_branches(const std::string& document) override;
  std::optional<std::string> git_merge_base(const std::string& document,
                                            const std::string& branch) override;
  // Outside a repository there is nothing uncommitted, so false here does not prove that a file is
  // committed.
  bool git_has_uncommitted(const std::string& document) override;

  // --- exports ---
  // Refuses: there is no typesetter without the core.
  CoreResult<std::string> export_pdf(const std::string& document, const std::string& markdown,
                                     const std::optional<std::string>& preset,
                                     const std::vector<SettingOverride>& overrides,
                                     const std::vector<RenderedDiagram>& diagrams,
                                     const std::optional<PdfNotes>& notes) override;
  // Refused like the PDF: without the core nothing is exported.
  CoreResult<std::string> export_docx(const std::string& document, const std::string& markdown,
                                      const std::optional<std::string>& preset,
                                      const std::vector<SettingOverride>& overrides,
                                      const std::vector<RenderedDiagram>& diagrams) override;
  CoreResult<std::string> export_epub(const std::string& document, const std::string& markdown,
                                      const std::optional<std::string>& preset,
                                      const std::vector<SettingOverride>& overrides,
                                      const std::vector<RenderedDiagram>& diagrams) override;
  // An absent reading theme differs from one that is present: a present theme names one fixed
  // theme or a light and dark pair.
  CoreResult<std::string> export_html(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset, const std::vector<SettingOverride>& overrides,
      const std::vector<RenderedDiagram>& diagrams,
      const std::optional<HtmlReadingTheme>& reading_theme) override;
  CoreResult<ExportPreview> export_preview(const std::string& document, const std::string& markdown,
                                           const std::optional<std::string>& preset,
                                           const std::vector<SettingOverride>& overrides) override;
  // No built-in presets, themes or papers; presets parse to none and write as nothing.
  ExportMenus export_menus() override;
  // The hash ties the diagram steps together. DiagramSource carries it, RenderedDiagram carries it
  // too, and read_cached_diagram looks a drawing up by it, so a renderer must copy the source's
  // hash into its result.
  CoreResult<std::vector<DiagramSource>> export_diagram_sources(
      const std::string& markdown, const std::optional<std::string>& document) override;
  std::optional<RenderedDiagram> read_cached_diagram(const std::string& dir,
                                                     const std::string& hash) override;
  // Needs no separate hash argument because the diagram record carries its own. It returns
  // nothing, so a failed write is not reported to the caller.
  void write_cached_diagram(const std::string& dir, const RenderedDiagram& diagram) override;
  void prune_diagram_cache(const std::string& dir) override;
  // An empty list can't tell an unknown name from a preset that overrides nothing;
  // is_builtin_preset answers that question.
  std::vector<SettingOverride> builtin_preset(const std::string& name) override;
  bool is_builtin_preset(const std::string& name) override;
  std::string preset_title(const std::string& name) override;
  // Presets don't survive a round trip through this core: text parses to no presets, and writing
  // presets gives nothing. Don't overwrite a user's stored presets with the result.
  CoreResult<std::vector<UserPreset>> parse_user_presets(const std::string& text) override;
  std::string write_user_presets(const std::vector<UserPreset>& presets) override;
  // The optional separates having no configuration from having an empty one. Nothing is returned,
  // so the caller isn't told of a bad text.
  void set_user_config(const std::optional<std::string>& text) override;
  // By the file name's extension.
  bool is_asciidoc(const std::string& path) override;
  std::string safe_file_name(const std::string& raw) override;
  std::optional<std::string> review_sidecar_text(const std::string& document) override;
};

// Scripted answers for model tests: set a script for an operation to answer it, others get
// the stub's answer. Every call is logged by name, from whatever thread makes it.
class FakeCore final : public StubCore {
 public:
  // Scripts are plain members outside the mutex, which is private, so assign them before other
  // threads use the core. A script can be called from any thread that calls the core, so test
  // state it changes needs its own guard.
  std::function<CoreResult<RenderResult>(const std::string&, const std::optional<std::string>&)>
      on_render;
  std::function<CoreResult<std::vector<BlockChange>>(const std::vector<Block>&,
                                                     const std::vector<Block>&)>
      on_diff_blocks;
  // Receives the markdown and the changes but not the document that describe_changes is given.
  std::function<std::vector<ChangeDescription>(const std::string&, const std::vector<BlockChange>&)>
      on_describe_changes;
  std::function<CoreResult<std::string>(const std::string&)> on_read_document_text;

  CoreResult<RenderResult> render(const std::string& markdown,
                                  const std::optional<std::string>& document) override;
  CoreResult<std::vector<BlockChange>> diff_blocks(const std::vector<Block>& old_blocks,
                                                   const std::vector<Block>& new_blocks) override;
  std::vector<ChangeDescription> describe_changes(
      const std::string& markdown, const std::vector<BlockChange>& changes,
      const std::optional<std::string>& document) override;
  CoreResult<std::string> read_document_text(const std::string& path) override;
  // Has no script, and neither has document_extensions, so a test can't change these answers
  // except by choosing the input.
  std::string review_file_path(const std::string& document) override;
  std::vector<std::string> document_extensions() override;

  // --- reading history and deep links (docfiles) ---
  std::function<CoreResult<std::shared_ptr<ReadingHistory>>(const std::string&)>
      on_open_reading_history;
  // A script that returns an empty optional is not the same as no script: the first is the test's
  // own answer, the second hands the call to the stub.
  std::function<std::optional<ParsedDeepLink>(const std::string&)> on_parse_deep_link;
  // To inspect what was recorded, let the script return a shared FakeReadingHistory and keep a
  // second pointer to it in the test. Returning the same pointer for each call keeps the entries;
  // making a new history inside the script starts empty each time.
  CoreResult<std::shared_ptr<ReadingHistory>> open_reading_history(const std::string& dir) override;
  std::optional<ParsedDeepLink> parse_deep_link(const std::string& link) override;

  // --- document model, review notes and Git (model) ---
  std::function<CoreResult<std::vector<ComparedChange>>(const std::vector<Block>&,
                                                        const std::vector<Block>&)>
      on_compare_blocks;
  std::function<std::optional<DocumentStatus>(const std::string&, const std::string&)>
      on_document_status;
  // The markdown is the first argument and the document the second, the opposite of
  // on_document_status just above. A lambda with the names swapped would still compile when it
  // takes the second as an optional.
  std::function<std::vector<CheckIssue>(const std::string&, const std::optional<std::string>&)>
      on_check_document;
  std::function<CoreResult<ReviewNotes>(const std::string&, const std::string&)> on_review_notes;
  // document, markdown, kind, action, note, quote, start line, end line, read-at
  std::function<CoreResult<std::string>(
      const std::string&, const std::string&, NoteKind, NoteAction, const std::string&,
      const std::string&, std::uint64_t, std::uint64_t, const std::optional<ReadAtRecord>&)>
      on_annotate;
  // Gets the issues exactly as a list of CheckIssue, so a test can compare them with what its
  // on_check_document script returned.
  std::function<CoreResult<std::uint32_t>(const std::string&, const std::string&,
                                          const std::vector<CheckIssue>&,
                                          const std::optional<ReadAtRecord>&)>
      on_annotate_issues;
  std::function<CoreResult<void>(const std::string&, const std::string&)> on_accept_note;
  std::function<CoreResult<void>(const std::string&, const std::string&)> on_delete_note;
  // The arguments are the document, the note's id and the new note text. The accept and delete
  // scripts above get only the first two.
  std::function<CoreResult<void>(const std::string&, const std::string&, const std::string&)>
      on_reopen_note;
  // Here the second string is the instruction, not a note id, although the signature matches the
  // accept and delete scripts.
  std::function<CoreResult<void>(const std::string&, const std::string&)> on_set_review_instruction;
  std::function<CoreResult<std::string>(const std::string&, const std::string&)>
      on_merge_review_text;
  std::function<std::optional<std::string>(const std::string&)> on_gitignore_suggestion;
  // Receives the root folder, while on_gitignore_suggestion above receives a document.
  std::function<CoreResult<void>(const std::string&)> on_add_review_gitignore;
  std::function<std::optional<std::string>(const std::string&)> on_git_head_commit;
  std::function<std::optional<FileCommit>(const std::string&)> on_git_last_change;
  // Gets the limit as asked for, so a test can check the cap as well as the starting revision.
  std::function<std::optional<CommitsSince>(const std::string&, const std::string&, std::uint32_t)>
      on_git_commits_since;
  std::function<std::optional<LocalTarget>(const std::string&, const std::string&)>
      on_resolve_local_target;

  CoreResult<std::vector<ComparedChange>> compare_blocks(
      const std::vector<Block>& old_blocks, const std::vector<Block>& new_blocks) override;
  std::optional<DocumentStatus> document_status(const std::string& document,
                                                const std::string& markdown) override;
  std::vector<CheckIssue> check_document(const std::string& markdown,
                                         const std::optional<std::string>& document) override;
  CoreResult<ReviewNotes> review_notes(const std::string& document,
                                       const std::string& markdown) override;
  CoreResult<std::string> annotate(const std::string& document, const std::string& markdown,
                                   NoteKind kind, NoteAction action, const std::string& note,
                                   const std::string& quote, std::uint64_t start_line,
                                   std::uint64_t end_line,
                                   const std::optional<ReadAtRecord>& read_at) override;
  CoreResult<std::uint32_t> annotate_issues(const std::string& document,
                                            const std::string& markdown,
                                            const std::vector<CheckIssue>& issues,
                                            const std::optional<ReadAtRecord>& read_at) override;
  CoreResult<void> accept_note(const std::string& document, const std::string& id) override;
  CoreResult<void> delete_note(const std::string& document, const std::string& id) override;
  CoreResult<void> reopen_note(const std::string& document, const std::string& id,
                               const std::string& note) override;
  CoreResult<void> set_review_instruction(const std::string& document,
                                          const std::string& instruction) override;
  CoreResult<std::string> merge_review_text(const std::string& a, const std::string& b) override;
  std::optional<std::string> gitignore_suggestion(const std::string& document) override;
  CoreResult<void> add_review_gitignore(const std::string& root) override;
  std::optional<std::string> git_head_commit(const std::string& path) override;
  std::optional<FileCommit> git_last_change(const std::string& document) override;
  std::optional<CommitsSince> git_commits_since(const std::string& document,
                                                const std::string& since,
                                                std::uint32_t limit) override;
  std::optional<LocalTarget> resolve_local_target(const std::string& document,
                                                  const std::string& target) override;

  // --- preview controller: keymaps, sections, reports, links (page bridge and preview behaviours)
  // ---

  std::function<std::string(const std::string&)> on_keymap_json;
  std::function<std::vector<KeyHelpGroup>(const std::string&)> on_keymap_help;
  std::function<std::string(const std::string&)> on_keymap_description;
  // The arguments are the markdown and the heading. The document passed to section_markdown
  // doesn't reach the script.
  std::function<std::optional<std::string>(const std::string&, const std::string&)>
      on_section_markdown;
  // The two optionals are the quote and then the heading, the same order as in agent_reference.
  std::function<std::string(const std::string&, std::uint64_t, std::uint64_t,
                            const std::optional<std::string>&, const std::optional<std::string>&)>
      on_agent_reference;
  std::function<std::string(const std::string&)> on_report_message_preview;
  std::function<CoreResult<std::vector<ReportFileInfo>>(const ReportRequest&)> on_report_files;
  std::function<CoreResult<BuiltReport>(const ReportRequest&)> on_build_report;
  std::function<std::string(const std::string&)> on_anonymize_markdown;
  // The bools are read_code and then skip_tables. Since they lean opposite ways, a test that sets
  // both to the same value can't notice them being swapped.
  std::function<CoreResult<std::vector<SpeechSegment>>(const std::string&, bool, bool,
                                                       const std::optional<std::string>&)>
      on_speech_script;
  // The two numbers are the start line and the end line, after the markdown and the optional
  // document.
  std::function<CoreResult<std::string>(const std::string&, const std::optional<std::string>&,
                                        std::uint64_t, std::uint64_t)>
      on_speech_quote;
  // Answers export_diagram_sources, which is declared with the exports further down.
  std::function<CoreResult<std::vector<DiagramSource>>(const std::string&,
                                                       const std::optional<std::string>&)>
      on_export_diagram_sources;
  std::function<CoreResult<SpokenNote>(const std::string&)> on_spoken_note;
  std::function<std::string(const std::string&, const std::optional<std::string>&,
                            const std::optional<std::string>&)>
      on_link_preview_html;
  std::function<std::string(const std::string&, const std::string&)> on_resolve_code_ref;
  // Gets the document, the audience and the `all` flag. The markdown, the context and the date are
  // not passed on, so a test can't check those through this script.
  std::function<CoreResult<std::string>(const std::string&, ShareAudience, bool)> on_review_share;
  std::function<CoreResult<std::string>(const std::string&)> on_review_short_prompt;
  // Only the rule can be scripted; note_action_name has no script beside it.
  std::function<std::string(NoteAction)> on_note_action_rule;
  std::string keymap_json(const std::string& style) override;
  std::vector<KeyHelpGroup> keymap_help(const std::string& style) override;
  std::string keymap_description(const std::string& style) override;
  std::optional<std::string> section_markdown(const std::string& markdown,
                                              const std::string& heading,
                                              const std::optional<std::string>& document) override;
  std::string agent_reference(const std::string& document, std::uint64_t start_line,
                              std::uint64_t end_line, const std::optional<std::string>& quote,
                              const std::optional<std::string>& heading) override;
  std::string report_message_preview(const std::string& message) override;
  CoreResult<std::vector<ReportFileInfo>> report_files(const ReportRequest& request) override;
  CoreResult<BuiltReport> build_report(const ReportRequest& request) override;
  std::string anonymize_markdown(const std::string& markdown) override;
  // Has no script, so a test that needs a particular version string can't set one here.
  std::string core_version() override;
  CoreResult<std::vector<SpeechSegment>> speech_script(
      const std::string& markdown, bool read_code, bool skip_tables,
      const std::optional<std::string>& document) override;
  CoreResult<std::string> speech_quote(const std::string& markdown,
                                       const std::optional<std::string>& document,
                                       std::uint64_t start_line, std::uint64_t end_line) override;
  CoreResult<SpokenNote> spoken_note(const std::string& dictation) override;
  std::string link_preview_html(const std::string& markdown,
                                const std::optional<std::string>& anchor,
                                const std::optional<std::string>& document) override;
  std::string resolve_code_ref(const std::string& document, const std::string& path) override;
  CoreResult<std::string> review_share(const std::string& document, const std::string& markdown,
                                       ShareAudience audience, bool all,
                                       const ShareContextRecord& context,
                                       const std::string& date) override;
  CoreResult<std::string> review_short_prompt(const std::string& document) override;
  std::string note_action_name(NoteAction action) override;
  std::string note_action_rule(NoteAction action) override;

  // --- link policy and remote images (webkit host) ---
  std::function<std::optional<RemoteLinkRecord>(const std::string&,
                                                const std::vector<std::string>&)>
      on_parse_remote_link;
  // Gets the path segments as a list, and the order of the candidates it returns is the order the
  // caller sees.
  std::function<std::vector<RefCandidate>(const std::vector<std::string>&)>
      on_remote_ref_candidates;
  std::function<std::optional<std::string>(const std::string&)> on_normalize_host;
  std::optional<RemoteLinkRecord> parse_remote_link(
      const std::string& url, const std::vector<std::string>& gitlab_hosts) override;
  std::vector<RefCandidate> remote_ref_candidates(
      const std::vector<std::string>& segments) override;
  std::optional<std::string> normalize_host(const std::string& authority) override;

  // --- remote copies ---
  std::function<bool(const std::vector<std::string>&)> on_mirror_is_listed_document;
  bool mirror_is_listed_document(const std::vector<std::string>& relative) override;
  // The bool is the `images` argument, so one script can answer differently for the same path with
  // and without images.
  std::function<bool(const std::vector<std::string>&, bool)> on_mirror_wants_file;
  bool mirror_wants_file(const std::vector<std::string>& relative, bool images) override;
  std::function<bool(const std::string&)> on_mirror_is_config;
  bool mirror_is_config(const std::string& name) override;
  std::function<std::optional<std::string>(const std::string&, const std::string&)>
      on_mirror_inherit_target;
  std::optional<std::string> mirror_inherit_target(const std::string& config,
                                                   const std::string& text) override;
  // The only operation of this group without a script; the stub's answer stands, and the stub
  // inherits, wants and lists nothing.
  std::optional<std::string> mirror_review_sidecar(const std::string& document) override;

  // --- workspace (folder windows) ---
  std::function<CoreResult<std::shared_ptr<Workspace>>(const std::string&)> on_open_workspace;
  // The workspace options are not passed on, so a test can't see here whether cloud placeholders
  // were included. The number is the signed step.
  std::function<CoreResult<DocumentStep>(const std::string&, std::int32_t)> on_neighbour_document;
  // The arguments are the folder, the revision text, the time and then the limit.
  std::function<std::optional<FolderChanges>(const std::string&, const std::string&, std::int64_t,
                                             std::uint32_t)>
      on_git_changed_since;
  // Returns positions in the list of titles, not the titles, so a script must keep each one below
  // the number of titles. Without a script, the query "it" over Intro, Index and Install matches
  // the first and last, as Index has no t.
  std::function<std::vector<std::uint32_t>(const std::vector<std::string>&, const std::string&)>
      on_rank_headings;
  // Without a script every folder is refused, so tests of folder windows must set one. Returning a
  // shared FakeWorkspace and keeping a pointer to it lets the test read its counts afterwards.
  CoreResult<std::shared_ptr<Workspace>> open_workspace(const std::string& folder) override;
  CoreResult<DocumentStep> neighbour_document(const std::string& document, std::int32_t step,
                                              const WorkspaceOptions& options) override;
  std::optional<FolderChanges> git_changed_since(const std::string& folder,
                                                 const std::string& since, std::int64_t since_time,
                                                 std::uint32_t limit) override;
  std::vector<std::uint32_t> rank_headings(const std::vector<std::string>& titles,
                                           const std::string& query) override;

  // --- reading settings and themes ---
  std::function<std::vector<ThemeSummary>()> on_builtin_themes;
  // Independent of on_builtin_themes: a test that lists a theme must script its CSS here as well,
  // or the stub answers for it.
  std::function<std::string(const std::string&)> on_builtin_theme_css;
  // Fill in exactly one of `summary` and `error`. A default ThemeLoad has neither and so breaks
  // the rule callers rely on.
  std::function<ThemeLoad(const std::string&)> on_load_theme_file;
  std::function<std::string(const std::string&)> on_duplicate_builtin_theme;
  std::vector<ThemeSummary> builtin_themes() override;
  std::string builtin_theme_css(const std::string& id) override;
  ThemeLoad load_theme_file(const std::string& path) override;
  std::string duplicate_builtin_theme(const std::string& id) override;

  // --- version comparison ---
  std::function<std::expected<std::string, VersionError>(const std::string&, const std::string&)>
      on_git_file_at;
  // The number is the limit, passed so that a script can shorten its list; on_git_as_of below has
  // a time in the same place.
  std::function<std::vector<FileCommit>(const std::string&, std::uint32_t)> on_git_file_history;
  std::function<std::optional<FileCommit>(const std::string&, std::int64_t)> on_git_as_of;
  std::function<std::vector<std::string>(const std::string&)> on_git_branches;
  // Gets the document and then the branch. Script it together with on_git_branches, since neither
  // looks at the other's answer.
  std::function<std::optional<std::string>(const std::string&, const std::string&)>
      on_git_merge_base;
  std::function<bool(const std::string&)> on_git_has_uncommitted;
  std::expected<std::string, VersionError> git_file_at(const std::string& document,
                                                       const std::string& rev) override;
  std::vector<FileCommit> git_file_history(const std::string& document,
                                           std::uint32_t limit) override;
  std::optional<FileCommit> git_as_of(const std::string& document, std::int64_t time) override;
  std::vector<std::string> git_branches(const std::string& document) override;
  std::optional<std::string> git_merge_base(const std::string& document,
                                            const std::string& branch) override;
  bool git_has_uncommitted(const std::string& document) override;

  // --- exports ---
  std::function<CoreResult<std::string>(
      const std::string&, const std::string&, const std::optional<std::string>&,
      const std::vector<SettingOverride>&, const std::vector<RenderedDiagram>&,
      const std::optional<PdfNotes>&)>
      on_export_pdf;
  CoreResult<std::string> export_pdf(const std::string& document, const std::string& markdown,
                                     const std::optional<std::string>& preset,
                                     const std::vector<SettingOverride>& overrides,
                                     const std::vector<RenderedDiagram>& diagrams,
                                     const std::optional<PdfNotes>& notes) override;
  // DOCX, EPUB and HTML by the format's name ("docx", "epub", "html").
  std::function<CoreResult<std::string>(const std::string& format, const std::string& document,
                                        const std::optional<std::string>& preset,
                                        const std::vector<SettingOverride>& overrides)>
      on_export;
  std::function<CoreResult<ExportPreview>(const std::string&, const std::optional<std::string>&,
                                          const std::vector<SettingOverride>&)>
      on_export_preview;
  // A value rather than a function, as export_menus takes no arguments. Left empty, the stub's
  // menus are used; holding a default ExportMenus is a deliberate answer.
  std::optional<ExportMenus> menus;
  // Shares on_export with the EPUB and HTML exports, told apart by the format name. That script
  // gets neither the markdown nor the rendered diagrams; only on_export_pdf receives the diagrams.
  CoreResult<std::string> export_docx(const std::string& document, const std::string& markdown,
                                      const std::optional<std::string>& preset,
                                      const std::vector<SettingOverride>& overrides,
                                      const std::vector<RenderedDiagram>& diagrams) override;
  CoreResult<std::string> export_epub(const std::string& document, const std::string& markdown,
                                      const std::optional<std::string>& preset,
                                      const std::vector<SettingOverride>& overrides,
                                      const std::vector<RenderedDiagram>& diagrams) override;
  // The reading theme does not reach on_export, so a test can't check the chosen theme through
  // that script.
  CoreResult<std::string> export_html(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset, const std::vector<SettingOverride>& overrides,
      const std::vector<RenderedDiagram>& diagrams,
      const std::optional<HtmlReadingTheme>& reading_theme) override;
  CoreResult<ExportPreview> export_preview(const std::string& document, const std::string& markdown,
                                           const std::optional<std::string>& preset,
                                           const std::vector<SettingOverride>& overrides) override;
  ExportMenus export_menus() override;
  CoreResult<std::vector<DiagramSource>> export_diagram_sources(
      const std::string& markdown, const std::optional<std::string>& document) override;
  // The three cache operations have no scripts, so a test can't supply a cached drawing through
  // this class.
  std::optional<RenderedDiagram> read_cached_diagram(const std::string& dir,
                                                     const std::string& hash) override;
  void write_cached_diagram(const std::string& dir, const RenderedDiagram& diagram) override;
  void prune_diagram_cache(const std::string& dir) override;

  // Returns a copy, so the list doesn't change while a test reads it, even if other threads go on
  // calling. The order between calls from different threads depends on their timing.
  std::vector<std::string> calls() const;
  std::size_t count(const std::string& name) const;

 private:
  // Private to this class, so only operations overridden here can reach it. Those inherited
  // directly, such as is_asciidoc and safe_file_name, leave no entry; override an operation here
  // before counting its calls.
  void log(const char* name);
  // Mutable because calls() and count() are const and still have to lock it. It guards the log,
  // not the scripts.
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace quarnel::app::core_api
