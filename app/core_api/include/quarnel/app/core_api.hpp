#pragma once
// The app's only view of the core: an abstract facade with the core's records as plain
// structs, so every model can be tested against a fake. The binding over the core's C
// interface implements it; until then StubCore gives neutral answers and FakeCore
// scripted ones. Every call is synchronous and may be made from any thread; models make
// the slow ones on a background pool.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_keymap.hpp"

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/core_docfiles.hpp"
#include "quarnel/app/core_exports.hpp"
#include "quarnel/app/core_workspace.hpp"
#include "quarnel/app/core_themes.hpp"
#include "quarnel/app/core_reports.hpp"

namespace quarnel::app::core_api {

// The one error that reaches the front end; the message is shown to the user as it is.
enum class CoreErrorKind {
  internal,
  io,
  no_access,
  review,
  export_error,
  export_refused,
  search,
  sync_busy,
  format,
  needs_update,
  refused,
};

struct CoreError {
  CoreErrorKind kind = CoreErrorKind::internal;
  std::string message;
  friend bool operator==(const CoreError&, const CoreError&) = default;
};

// --- version comparison ---
// Why a document's text at a revision cannot be given.
enum class VersionErrorKind {
  not_in_repository,
  not_in_version,
  not_text,
  too_large,
  unreadable,
  panic
};
struct VersionError {
  VersionErrorKind kind = VersionErrorKind::unreadable;
  std::string message;  // for panic
  friend bool operator==(const VersionError&, const VersionError&) = default;
};

template <class T>
using CoreResult = std::expected<T, CoreError>;

// One unit of the document as read aloud: a heading, a paragraph, a list item, ...
struct SpeechSegment {
  std::string kind;  // "heading", "paragraph", "list_item", "quote", "code", "table", ...
  std::string text;
  std::uint8_t level = 0;  // of a heading
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  friend bool operator==(const SpeechSegment&, const SpeechSegment&) = default;
};

struct OutlineEntry {
  std::uint8_t level = 0;
  std::string text;
  std::string id;
  std::uint64_t line = 0;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

enum class ReferenceKind { image, link, data };

struct Reference {
  ReferenceKind kind = ReferenceKind::link;
  std::string target;
  std::uint64_t line = 0;
  friend bool operator==(const Reference&, const Reference&) = default;
};

struct Block {
  std::string hash;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

enum class BlockChangeKind { added, modified, removed };

struct BlockChange {
  BlockChangeKind kind = BlockChangeKind::added;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  friend bool operator==(const BlockChange&, const BlockChange&) = default;
};

struct ChangeDescription {
  BlockChangeKind kind = BlockChangeKind::added;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::string section;
  std::string excerpt;
  friend bool operator==(const ChangeDescription&, const ChangeDescription&) = default;
};

// A document's own table options; none means the document does not set it.
struct TableOptions {
  std::optional<bool> wide, zebra, hover, sticky, tint;
  friend bool operator==(const TableOptions&, const TableOptions&) = default;
};

struct RenderResult {
  std::string html;
  std::vector<OutlineEntry> outline;
  std::vector<Reference> references;
  std::vector<Block> blocks;
  std::uint64_t words = 0;
  TableOptions tables;
  std::optional<std::string> lang;
  friend bool operator==(const RenderResult&, const RenderResult&) = default;
};

// Who a shared review is for (preview controller).
enum class ShareAudience { agent, message, report };
// What a shared review says about the document it reviews.
struct ShareContextRecord {
  std::string title;
  std::string display_path;
  std::optional<RemoteSourceRecord> remote;
  friend bool operator==(const ShareContextRecord&, const ShareContextRecord&) = default;
};

// Which review notes a PDF export prints beside the text.
// One of the newest documents of some folders: the document, the folder it was found in,
// and its modification time in seconds since 1970.
struct NewestDocument {
  std::string path;
  std::string root;
  double modified = 0;
  friend bool operator==(const NewestDocument&, const NewestDocument&) = default;
};

struct PdfNotes {
  std::optional<std::string> mine;
  std::optional<std::string> repository;
  bool open_only = false;
  friend bool operator==(const PdfNotes&, const PdfNotes&) = default;
};

class CoreApi {
 public:
  virtual ~CoreApi() = default;

  virtual CoreResult<RenderResult> render(const std::string& markdown,
                                          const std::optional<std::string>& document) = 0;
  virtual CoreResult<std::vector<BlockChange>> diff_blocks(
      const std::vector<Block>& old_blocks, const std::vector<Block>& new_blocks) = 0;
  virtual std::vector<ChangeDescription> describe_changes(
      const std::string& markdown, const std::vector<BlockChange>& changes,
      const std::optional<std::string>& document) = 0;
  virtual CoreResult<std::string> read_document_text(const std::string& path) = 0;
  virtual std::string review_file_path(const std::string& document) = 0;
  virtual std::vector<std::string> document_extensions() = 0;
  virtual std::vector<std::string> data_extensions() = 0;
  virtual std::vector<std::string> image_extensions() = 0;

  // --- reading history and deep links (docfiles) ---
  // Opens the reading history kept in the folder `dir`; fails when it cannot be opened.
  virtual CoreResult<std::shared_ptr<ReadingHistory>> open_reading_history(
      const std::string& dir) = 0;
  // None when `link` is not a deep link of the app's own scheme in one of its forms.
  virtual std::optional<ParsedDeepLink> parse_deep_link(const std::string& link) = 0;

  // --- document model, review notes and Git (model) ---
  virtual CoreResult<std::vector<ComparedChange>> compare_blocks(
      const std::vector<Block>& old_blocks, const std::vector<Block>& new_blocks) = 0;
  virtual std::optional<DocumentStatus> document_status(const std::string& document,
                                                        const std::string& markdown) = 0;
  virtual std::vector<CheckIssue> check_document(const std::string& markdown,
                                                 const std::optional<std::string>& document) = 0;
  virtual CoreResult<ReviewNotes> review_notes(const std::string& document,
                                               const std::string& markdown) = 0;
  virtual CoreResult<std::string> annotate(const std::string& document, const std::string& markdown,
                                           NoteKind kind, NoteAction action,
                                           const std::string& note, const std::string& quote,
                                           std::uint64_t start_line, std::uint64_t end_line,
                                           const std::optional<ReadAtRecord>& read_at) = 0;
  virtual CoreResult<std::uint32_t> annotate_issues(const std::string& document,
                                                    const std::string& markdown,
                                                    const std::vector<CheckIssue>& issues,
                                                    const std::optional<ReadAtRecord>& read_at) = 0;
  virtual CoreResult<void> accept_note(const std::string& document, const std::string& id) = 0;
  virtual CoreResult<void> delete_note(const std::string& document, const std::string& id) = 0;
  virtual CoreResult<void> reopen_note(const std::string& document, const std::string& id,
                                       const std::string& note) = 0;
  virtual CoreResult<void> set_review_instruction(const std::string& document,
                                                  const std::string& instruction) = 0;
  virtual CoreResult<std::string> merge_review_text(const std::string& a, const std::string& b) = 0;
  virtual std::optional<std::string> gitignore_suggestion(const std::string& document) = 0;
  virtual CoreResult<void> add_review_gitignore(const std::string& root) = 0;
  virtual std::optional<std::string> git_head_commit(const std::string& path) = 0;
  virtual std::optional<FileCommit> git_last_change(const std::string& document) = 0;
  virtual std::optional<CommitsSince> git_commits_since(const std::string& document,
                                                        const std::string& since,
                                                        std::uint32_t limit) = 0;
  virtual std::optional<LocalTarget> resolve_local_target(const std::string& document,
                                                          const std::string& target) = 0;

  // --- preview controller: keymaps, sections, reports, links (page bridge and preview behaviours)
  // ---

  // The keymap text of a key style ("vim", "emacs"); empty when there is none.
  virtual std::string keymap_json(const std::string& style) = 0;
  virtual std::vector<KeyHelpGroup> keymap_help(const std::string& style) = 0;
  virtual std::string keymap_description(const std::string& style) = 0;
  // The Markdown of the section of the heading with anchor id `heading`; none when no such heading.
  virtual std::optional<std::string> section_markdown(
      const std::string& markdown, const std::string& heading,
      const std::optional<std::string>& document) = 0;
  virtual std::string agent_reference(const std::string& document, std::uint64_t start_line,
                                      std::uint64_t end_line,
                                      const std::optional<std::string>& quote,
                                      const std::optional<std::string>& heading) = 0;
  virtual std::string report_message_preview(const std::string& message) = 0;
  // The files a report made from `request` would hold, in its order (the manifest left out).
  virtual CoreResult<std::vector<ReportFileInfo>> report_files(const ReportRequest& request) = 0;
  // The report's bundle: its identity, the ZIP's bytes and the files in it.
  virtual CoreResult<BuiltReport> build_report(const ReportRequest& request) = 0;
  // The text with its words replaced and its structure kept, as a report may carry it.
  virtual std::string anonymize_markdown(const std::string& markdown) = 0;
  // The core library's version line.
  virtual std::string core_version() = 0;
  // The document as spoken, in reading order; code blocks only when asked, tables unless skipped.
  virtual CoreResult<std::vector<SpeechSegment>> speech_script(
      const std::string& markdown, bool read_code, bool skip_tables,
      const std::optional<std::string>& document) = 0;
  // The text of the lines a spoken segment came from, as a note's quote.
  virtual CoreResult<std::string> speech_quote(const std::string& markdown,
                                               const std::optional<std::string>& document,
                                               std::uint64_t start_line,
                                               std::uint64_t end_line) = 0;
  virtual CoreResult<SpokenNote> spoken_note(const std::string& dictation) = 0;
  // The hover preview of a linked document, from the anchor's section when there is one.
  virtual std::string link_preview_html(const std::string& markdown,
                                        const std::optional<std::string>& anchor,
                                        const std::optional<std::string>& document) = 0;
  // A code reference's path as a path, resolved against the referring document.
  virtual std::string resolve_code_ref(const std::string& document, const std::string& path) = 0;
  // The review as text to share with a reader or an agent.
  virtual CoreResult<std::string> review_share(const std::string& document,
                                               const std::string& markdown, ShareAudience audience,
                                               bool all, const ShareContextRecord& context,
                                               const std::string& date) = 0;
  // A short prompt that points a coding agent at the review.
  virtual CoreResult<std::string> review_short_prompt(const std::string& document) = 0;
  // The display name of a note's action ("Fix", "Question").
  virtual std::string note_action_name(NoteAction action) = 0;
  // What the agent is asked to do for a note of this action, as the popover's help says it.
  virtual std::string note_action_rule(NoteAction action) = 0;

  // --- link policy and remote images (webkit host) ---
  // A forge address taken apart; `gitlab_hosts` are further hosts known to run GitLab.
  virtual std::optional<RemoteLinkRecord> parse_remote_link(
      const std::string& url, const std::vector<std::string>& gitlab_hosts) = 0;
  // The splits of ref-and-path segments, most likely first.
  virtual std::vector<RefCandidate> remote_ref_candidates(
      const std::vector<std::string>& segments) = 0;
  // A host (with its port) in the one form the forge lists use; none when it is no host.
  virtual std::optional<std::string> normalize_host(const std::string& authority) = 0;

  // --- remote copies ---
  // Whether a remote copy lists the file at `relative` (the path's components from the
  // copy's tree, the file name last) among its documents.
  virtual bool mirror_is_listed_document(const std::vector<std::string>& relative) = 0;
  // Whether a remote copy downloads that file; images only when asked for.
  virtual bool mirror_wants_file(const std::vector<std::string>& relative, bool images) = 0;
  // Whether a file name is a site or project configuration a copy always keeps.
  virtual bool mirror_is_config(const std::string& name) = 0;
  // The copy-relative path a site configuration inherits from; none when it inherits
  // nothing or would leave the copy.
  virtual std::optional<std::string> mirror_inherit_target(const std::string& config,
                                                           const std::string& text) = 0;
  // "<stem>.review.md" beside a document path; none for a path that is no document.
  virtual std::optional<std::string> mirror_review_sidecar(const std::string& document) = 0;

  // --- workspace (folder windows) ---
  // Opens the folder `folder` as a workspace; fails when it is not a folder.
  virtual CoreResult<std::shared_ptr<Workspace>> open_workspace(const std::string& folder) = 0;
  // The document `step` places away from `document` in its folder's reading order.
  virtual CoreResult<DocumentStep> neighbour_document(const std::string& document,
                                                      std::int32_t step,
                                                      const WorkspaceOptions& options) = 0;
  // Documents of `folder` changed since the commit `since` (or the time `since_time`);
  // none outside a repository.
  virtual std::optional<FolderChanges> git_changed_since(const std::string& folder,
                                                         const std::string& since,
                                                         std::int64_t since_time,
                                                         std::uint32_t limit) = 0;
  // Indices of the titles the query fuzzy-matches, best first, equal scores in title order;
  // titles that do not match are left out.
  virtual std::vector<std::uint32_t> rank_headings(const std::vector<std::string>& titles,
                                                   const std::string& query) = 0;
  // The title a document gives itself (its first heading, its front matter), else the file
  // name without its extension.
  virtual std::string document_title(const std::string& markdown, const std::string& file_name) = 0;
  // The form of a title a voice says and hears.
  virtual std::string spoken_title(const std::string& title) = 0;
  // Whether a folder scan of `folder` lists `path` as a document.
  virtual bool is_scanned_document(const std::string& folder, const std::string& path) = 0;
  // The newest documents across the folders, newest first, at most `limit`.
  virtual std::vector<NewestDocument> newest_documents(const std::vector<std::string>& folders,
                                                       std::uint32_t limit) = 0;

  // --- reading settings and themes ---
  // The built-in reading themes in the core's order.
  virtual std::vector<ThemeSummary> builtin_themes() = 0;
  // The CSS of a built-in theme; empty for an id that no built-in theme has.
  virtual std::string builtin_theme_css(const std::string& id) = 0;
  // Reads and parses one theme file; failures come back inside the load, never as a call failure.
  virtual ThemeLoad load_theme_file(const std::string& path) = 0;
  // The text of an editable copy of a built-in theme; empty for other ids.
  virtual std::string duplicate_builtin_theme(const std::string& id) = 0;

  // --- version comparison ---
  // The document's whole text at `rev`; the error says why there is none.
  virtual std::expected<std::string, VersionError> git_file_at(const std::string& document,
                                                               const std::string& rev) = 0;
  // The commits that changed the document, newest first, at most `limit`.
  virtual std::vector<FileCommit> git_file_history(const std::string& document,
                                                   std::uint32_t limit) = 0;
  // The last commit that changed the document at or before `time` (seconds since 1970).
  virtual std::optional<FileCommit> git_as_of(const std::string& document, std::int64_t time) = 0;
  // The repository's other branches in the order to offer them.
  virtual std::vector<std::string> git_branches(const std::string& document) = 0;
  // Where HEAD and `branch` split, as a full commit id.
  virtual std::optional<std::string> git_merge_base(const std::string& document,
                                                    const std::string& branch) = 0;
  virtual bool git_has_uncommitted(const std::string& document) = 0;

  // --- exports ---
  // The document typeset as PDF: its bytes, or the core's refusal or failure. Can take
  // seconds; never call it on the main executor.
  virtual CoreResult<std::string> export_pdf(const std::string& document,
                                             const std::string& markdown,
                                             const std::optional<std::string>& preset,
                                             const std::vector<SettingOverride>& overrides,
                                             const std::vector<RenderedDiagram>& diagrams,
                                             const std::optional<PdfNotes>& notes) = 0;
  virtual CoreResult<std::string> export_docx(const std::string& document,
                                              const std::string& markdown,
                                              const std::optional<std::string>& preset,
                                              const std::vector<SettingOverride>& overrides,
                                              const std::vector<RenderedDiagram>& diagrams) = 0;
  virtual CoreResult<std::string> export_epub(const std::string& document,
                                              const std::string& markdown,
                                              const std::optional<std::string>& preset,
                                              const std::vector<SettingOverride>& overrides,
                                              const std::vector<RenderedDiagram>& diagrams) = 0;
  // One standalone page; `reading_theme` embeds the reader's theme instead of the export's.
  virtual CoreResult<std::string> export_html(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset, const std::vector<SettingOverride>& overrides,
      const std::vector<RenderedDiagram>& diagrams,
      const std::optional<HtmlReadingTheme>& reading_theme) = 0;
  // The settings an export would resolve to, with its warnings and any refusal.
  virtual CoreResult<ExportPreview> export_preview(
      const std::string& document, const std::string& markdown,
      const std::optional<std::string>& preset, const std::vector<SettingOverride>& overrides) = 0;
  virtual ExportMenus export_menus() = 0;
  // The document's Mermaid and Vega-Lite charts, each keyed by its hash, for the renderer.
  virtual CoreResult<std::vector<DiagramSource>> export_diagram_sources(
      const std::string& markdown, const std::optional<std::string>& document) = 0;
  // The renders kept in `dir`, keyed by hash and the core's render format; none on a miss.
  virtual std::optional<RenderedDiagram> read_cached_diagram(const std::string& dir,
                                                             const std::string& hash) = 0;
  virtual void write_cached_diagram(const std::string& dir, const RenderedDiagram& diagram) = 0;
  virtual void prune_diagram_cache(const std::string& dir) = 0;
  virtual std::vector<SettingOverride> builtin_preset(const std::string& name) = 0;
  virtual bool is_builtin_preset(const std::string& name) = 0;
  virtual std::string preset_title(const std::string& name) = 0;
  virtual CoreResult<std::vector<UserPreset>> parse_user_presets(const std::string& text) = 0;
  virtual std::string write_user_presets(const std::vector<UserPreset>& presets) = 0;
  // The reader's presets file as every later export reads it; none clears it.
  virtual void set_user_config(const std::optional<std::string>& text) = 0;
  virtual bool is_asciidoc(const std::string& path) = 0;
  // A name safe as a file name's stem.
  virtual std::string safe_file_name(const std::string& raw) = 0;
  // The text of the review sidecar of `document`, none without one.
  virtual std::optional<std::string> review_sidecar_text(const std::string& document) = 0;
};

}  // namespace quarnel::app::core_api
