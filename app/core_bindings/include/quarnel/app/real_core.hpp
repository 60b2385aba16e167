/*
 * Declares the app's core interface as answered by the core library. Callers reach each operation
 * by virtual call, and the class declares no fields, so anything that lasts between calls is held
 * by StubCore, the library or a returned handle. The return type shows how a problem can arrive:
 * CoreResult carries an error, std::optional can say that there is no answer but not why, and a
 * plain value has no separate place for either.
 */
#pragma once
// The CoreApi over the core library: each operation the library exports goes through the
// generated bindings; the others keep StubCore's neutral answers until their family is on.

#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::core_bindings {

// The override on each method makes the compiler reject a signature that no longer matches the
// interface; without it, a mismatched method would be a separate function and virtual calls would
// keep getting StubCore's answer. Removing a method altogether does compile, and brings the stub's
// answer back.
class RealCore : public core_api::StubCore {
 public:
  // The text comes first here and the document last, while review_notes and document_status take
  // the document first. A std::string converts implicitly to std::optional<std::string>, so
  // swapped arguments still compile.
  core_api::CoreResult<core_api::RenderResult> render(
      const std::string& markdown, const std::optional<std::string>& document) override;
  // An empty list is a valid answer and differs from an error: StubCore gives one even when a
  // block was added. Test the result before reading the list.
  core_api::CoreResult<std::vector<core_api::BlockChange>> diff_blocks(
      const std::vector<core_api::Block>& old_blocks,
      const std::vector<core_api::Block>& new_blocks) override;
  std::vector<core_api::ChangeDescription> describe_changes(
      const std::string& markdown, const std::vector<core_api::BlockChange>& changes,
      const std::optional<std::string>& document) override;
  core_api::CoreResult<std::string> read_document_text(const std::string& path) override;
  std::string review_file_path(const std::string& document) override;
  // StubCore's first entry is "md", without a leading dot, so strip the dot from a file's
  // extension before comparing.
  std::vector<std::string> document_extensions() override;
  std::vector<std::string> data_extensions() override;
  std::vector<std::string> image_extensions() override;

  // --- reading history and deep links (docfiles) ---
  core_api::CoreResult<std::shared_ptr<core_api::ReadingHistory>> open_reading_history(
      const std::string& dir) override;
  std::optional<core_api::ParsedDeepLink> parse_deep_link(const std::string& link) override;

  // --- document model, review notes and Git (model) ---
  core_api::CoreResult<std::vector<core_api::ComparedChange>> compare_blocks(
      const std::vector<core_api::Block>& old_blocks,
      const std::vector<core_api::Block>& new_blocks) override;
  std::optional<core_api::DocumentStatus> document_status(const std::string& document,
                                                          const std::string& markdown) override;
  // In the bindings' encoding an absent document is one zero byte. A present one is text inside a
  // compound value, so ill-formed UTF-8 in it is replaced by U+FFFD before it is sent, whereas a
  // top-level string crosses unchanged.
  std::vector<core_api::CheckIssue> check_document(
      const std::string& markdown, const std::optional<std::string>& document) override;
  core_api::CoreResult<core_api::ReviewNotes> review_notes(const std::string& document,
                                                           const std::string& markdown) override;
  // The line numbers are unsigned 64-bit: a negative int from a caller converts to a huge line, -1
  // to 18446744073709551615. The neighbouring strings note and quote can be swapped without a
  // compile error.
  core_api::CoreResult<std::string> annotate(
      const std::string& document, const std::string& markdown, core_api::NoteKind kind,
      core_api::NoteAction action, const std::string& note, const std::string& quote,
      std::uint64_t start_line, std::uint64_t end_line,
      const std::optional<core_api::ReadAtRecord>& read_at) override;
  // The result tests true on success even when the number inside is 0, so check for success first
  // and then read the number.
  core_api::CoreResult<std::uint32_t> annotate_issues(
      const std::string& document, const std::string& markdown,
      const std::vector<core_api::CheckIssue>& issues,
      const std::optional<core_api::ReadAtRecord>& read_at) override;
  // There is no value to read on success, so a caller that drops the result also drops the error;
  // the same holds for delete_note and reopen_note.
  core_api::CoreResult<void> accept_note(const std::string& document,
                                         const std::string& id) override;
  core_api::CoreResult<void> delete_note(const std::string& document,
                                         const std::string& id) override;
  core_api::CoreResult<void> reopen_note(const std::string& document, const std::string& id,
                                         const std::string& note) override;
  core_api::CoreResult<void> set_review_instruction(const std::string& document,
                                                    const std::string& instruction) override;
  core_api::CoreResult<std::string> merge_review_text(const std::string& a,
                                                      const std::string& b) override;
  std::optional<std::string> gitignore_suggestion(const std::string& document) override;
  core_api::CoreResult<void> add_review_gitignore(const std::string& root) override;
  std::optional<std::string> git_head_commit(const std::string& path) override;
  std::optional<core_api::FileCommit> git_last_change(const std::string& document) override;
  std::optional<core_api::CommitsSince> git_commits_since(const std::string& document,
                                                          const std::string& since,
                                                          std::uint32_t limit) override;
  std::optional<core_api::LocalTarget> resolve_local_target(const std::string& document,
                                                            const std::string& target) override;

  // --- preview controller: keymaps, sections, reports, links (page bridge and preview behaviours)
  // ---
  std::string keymap_json(const std::string& style) override;
  std::vector<core_api::KeyHelpGroup> keymap_help(const std::string& style) override;
  std::string keymap_description(const std::string& style) override;
  std::optional<std::string> section_markdown(const std::string& markdown,
                                              const std::string& heading,
                                              const std::optional<std::string>& document) override;
  // For quote and heading, std::nullopt and an empty string stay different in the bindings'
  // encoding: the first is one zero byte, the second a presence byte and a four-byte zero length,
  // five bytes in all.
  std::string agent_reference(const std::string& document, std::uint64_t start_line,
                              std::uint64_t end_line, const std::optional<std::string>& quote,
                              const std::optional<std::string>& heading) override;
  std::string report_message_preview(const std::string& message) override;
  // Takes the same ReportRequest type as build_report, by const reference, so one request object
  // can serve both calls.
  core_api::CoreResult<std::vector<core_api::ReportFileInfo>> report_files(
      const core_api::ReportRequest& request) override;
  core_api::CoreResult<core_api::BuiltReport> build_report(
      const core_api::ReportRequest& request) override;
  std::string anonymize_markdown(const std::string& markdown) override;
  std::string core_version() override;
  // The two adjacent flags have the same type and can be swapped without a compile error.
  core_api::CoreResult<std::vector<core_api::SpeechSegment>> speech_script(
      const std::string& markdown, bool read_code, bool skip_tables,
      const std::optional<std::string>& document) override;
  core_api::CoreResult<std::string> speech_quote(const std::string& markdown,
                                                 const std::optional<std::string>& document,
                                                 std::uint64_t start_line,
                                                 std::uint64_t end_line) override;
  core_api::CoreResult<core_api::SpokenNote> spoken_note(const std::string& dictation) override;
  std::string link_preview_html(const std::string& markdown,
                                const std::optional<std::string>& anchor,
                                const std::optional<std::string>& document) override;
  std::string resolve_code_ref(const std::string& document, const std::string& path) override;
  core_api::CoreResult<std::string> review_share(const std::string& document,
                                                 const std::string& markdown,
                                                 core_api::ShareAudience audience, bool all,
                                                 const core_api::ShareContextRecord& context,
                                                 const std::string& date) override;
  core_api::CoreResult<std::string> review_short_prompt(const std::string& document) override;
  std::string note_action_name(core_api::NoteAction action) override;
  std::string note_action_rule(core_api::NoteAction action) override;

  // --- link policy and remote images (webkit host) ---
  std::optional<core_api::RemoteLinkRecord> parse_remote_link(
      const std::string& url, const std::vector<std::string>& gitlab_hosts) override;
  std::vector<core_api::RefCandidate> remote_ref_candidates(
      const std::vector<std::string>& segments) override;
  std::optional<std::string> normalize_host(const std::string& authority) override;

  // --- remote copies ---
  bool mirror_is_listed_document(const std::vector<std::string>& relative) override;
  // The path arrives as a list of strings, not as one joined string. Encoded, it is a four-byte
  // count and then the items, so an empty list takes four bytes and a list of one empty string
  // takes eight.
  bool mirror_wants_file(const std::vector<std::string>& relative, bool images) override;
  bool mirror_is_config(const std::string& name) override;
  std::optional<std::string> mirror_inherit_target(const std::string& config,
                                                   const std::string& text) override;
  std::optional<std::string> mirror_review_sidecar(const std::string& document) override;

  // --- workspace (folder windows) ---
  core_api::CoreResult<std::shared_ptr<core_api::Workspace>> open_workspace(
      const std::string& folder) override;
  core_api::CoreResult<core_api::DocumentStep> neighbour_document(
      const std::string& document, std::int32_t step,
      const core_api::WorkspaceOptions& options) override;
  std::optional<core_api::FolderChanges> git_changed_since(const std::string& folder,
                                                           const std::string& since,
                                                           std::int64_t since_time,
                                                           std::uint32_t limit) override;
  // StubCore answers with positions in titles, not with the titles: for Install, Setup, Settings
  // and Usage, the query "set" gives 1 and 2. Look the positions up in the same list that was
  // passed, before it changes.
  std::vector<std::uint32_t> rank_headings(const std::vector<std::string>& titles,
                                           const std::string& query) override;
  std::string document_title(const std::string& markdown, const std::string& file_name) override;
  std::string spoken_title(const std::string& title) override;
  bool is_scanned_document(const std::string& folder, const std::string& path) override;
  std::vector<core_api::NewestDocument> newest_documents(const std::vector<std::string>& folders,
                                                         std::uint32_t limit) override;

  // --- reading settings and themes ---
  std::vector<core_api::ThemeSummary> builtin_themes() override;
  std::string builtin_theme_css(const std::string& id) override;
  // Returns a plain ThemeLoad and not a CoreResult, so whatever a caller learns about a bad file
  // has to come from that value.
  core_api::ThemeLoad load_theme_file(const std::string& path) override;
  std::string duplicate_builtin_theme(const std::string& id) override;

  // --- version comparison ---
  std::expected<std::string, core_api::VersionError> git_file_at(const std::string& document,
                                                                 const std::string& rev) override;
  // No error comes beside the list, so an empty one does not say why it is empty; git_file_at, by
  // contrast, can return a VersionError.
  std::vector<core_api::FileCommit> git_file_history(const std::string& document,
                                                     std::uint32_t limit) override;
  std::optional<core_api::FileCommit> git_as_of(const std::string& document,
                                                std::int64_t time) override;
  std::vector<std::string> git_branches(const std::string& document) override;
  std::optional<std::string> git_merge_base(const std::string& document,
                                            const std::string& branch) override;
  bool git_has_uncommitted(const std::string& document) override;

  // --- exports ---
  // A library without the PDF export keeps the stub's refusal; its binding is never called.
  core_api::CoreResult<std::string> export_pdf(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset,
      const std::vector<core_api::SettingOverride>& overrides,
      const std::vector<core_api::RenderedDiagram>& diagrams,
      const std::optional<core_api::PdfNotes>& notes) override;
  // Takes the same five arguments as export_epub; export_pdf adds notes, export_html adds a
  // reading theme, and export_preview leaves out the diagrams. An argument added to one of them
  // must be added to the base declaration too, or override stops the build.
  core_api::CoreResult<std::string> export_docx(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset,
      const std::vector<core_api::SettingOverride>& overrides,
      const std::vector<core_api::RenderedDiagram>& diagrams) override;
  core_api::CoreResult<std::string> export_epub(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset,
      const std::vector<core_api::SettingOverride>& overrides,
      const std::vector<core_api::RenderedDiagram>& diagrams) override;
  core_api::CoreResult<std::string> export_html(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset,
      const std::vector<core_api::SettingOverride>& overrides,
      const std::vector<core_api::RenderedDiagram>& diagrams,
      const std::optional<core_api::HtmlReadingTheme>& reading_theme) override;
  core_api::CoreResult<core_api::ExportPreview> export_preview(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset,
      const std::vector<core_api::SettingOverride>& overrides) override;
  core_api::ExportMenus export_menus() override;
  core_api::CoreResult<std::vector<core_api::DiagramSource>> export_diagram_sources(
      const std::string& markdown, const std::optional<std::string>& document) override;
  // The directory is passed on each call because this class has no field for it; reading, writing
  // and pruning work on one cache when all three get the same dir.
  std::optional<core_api::RenderedDiagram> read_cached_diagram(const std::string& dir,
                                                               const std::string& hash) override;
  void write_cached_diagram(const std::string& dir,
                            const core_api::RenderedDiagram& diagram) override;
  void prune_diagram_cache(const std::string& dir) override;
  // The list alone cannot tell an unknown name from a preset without overrides; is_builtin_preset
  // answers that question.
  std::vector<core_api::SettingOverride> builtin_preset(const std::string& name) override;
  bool is_builtin_preset(const std::string& name) override;
  std::string preset_title(const std::string& name) override;
  // Parsing has a CoreResult to report bad text with; write_user_presets, which goes from presets
  // back to text, returns a plain string.
  core_api::CoreResult<std::vector<core_api::UserPreset>> parse_user_presets(
      const std::string& text) override;
  std::string write_user_presets(const std::vector<core_api::UserPreset>& presets) override;
  // The text is not kept in this class, which declares no field for it. Passing std::nullopt is
  // distinct from passing an empty string.
  void set_user_config(const std::optional<std::string>& text) override;
  bool is_asciidoc(const std::string& path) override;
  std::string safe_file_name(const std::string& raw) override;
  std::optional<std::string> review_sidecar_text(const std::string& document) override;
};

}  // namespace quarnel::app::core_bindings
