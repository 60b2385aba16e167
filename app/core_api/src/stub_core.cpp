/*
 * Answers a large application interface without a working engine behind it, in two layers.
 * StubCore gives fixed replies: an error, an empty value or no value, with a few small string
 * computations and one real file read among them. FakeCore sits on top: its interface methods
 * first append a call name to a list guarded by a mutex, then, where a matching on_ hook exists
 * and is set, return what the hook returns. Otherwise they mostly fall back to the StubCore method
 * of the same name. The recorded names can be read back through calls and count while other
 * threads are still calling.
 */
#include "quarnel/app/stub_core.hpp"

#include <algorithm>
#include <cctype>

#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::core_api {

// Reports an error instead of an empty success, so a caller gets a message to show and can't take
// the result for a blank page. The arguments are ignored.
CoreResult<RenderResult> StubCore::render(const std::string&, const std::optional<std::string>&) {
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Rendering is not available in this build."});
}

// The empty list is a success, so a caller that checks for an error carries on as though the two
// block lists were equal. The blocks themselves are not looked at.
CoreResult<std::vector<BlockChange>> StubCore::diff_blocks(const std::vector<Block>&,
                                                           const std::vector<Block>&) {
  return std::vector<BlockChange>{};
}

std::vector<ChangeDescription> StubCore::describe_changes(const std::string&,
                                                          const std::vector<BlockChange>&,
                                                          const std::optional<std::string>&) {
  return {};
}

// One of the few methods here that does real work: it touches the file system through util::fsutil
// and turns the I/O error into the CoreError that callers of this interface expect.
CoreResult<std::string> StubCore::read_document_text(const std::string& path) {
  auto text = util::fsutil::read_document(path);
  if (!text) {
    // A denied permission is the one cause kept apart. Other I/O kinds collapse into
    // CoreErrorKind::io, so a caller that needs to tell them apart has just the message, which is
    // passed on unchanged.
    const auto kind = text.error().kind == util::IoErrorKind::PermissionDenied
                          ? CoreErrorKind::no_access
                          : CoreErrorKind::io;
    return std::unexpected(CoreError{kind, text.error().message});
  }
  return *text;
}

// Pure string work: the disk is not consulted, so a path comes back whether or not the sidecar
// exists. For "docs/plan.md" the slash is at 4, the folder is "docs/", the name "plan.md" is cut
// at its dot to "plan", and the result is "docs/plan.review.md".
std::string StubCore::review_file_path(const std::string& document) {
  // The sidecar sits beside the document: its folder, its stem, then ".review.md".
  const auto slash = document.rfind('/');
  // The folder keeps its trailing slash, so the final concatenation needs no separator. Without a
  // slash it is empty, and "plan.md" gives the relative "plan.review.md" instead of a path at the
  // root.
  const std::string folder =
      slash == std::string::npos ? std::string() : document.substr(0, slash + 1);
  // The folder is cut off before the dot is searched for. Otherwise a dot in a folder name could
  // be taken for the extension: "v1.2/notes" must give "v1.2/notes.review.md", not "v1.review.md".
  std::string name = slash == std::string::npos ? document : document.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, not an extension, so ".env" keeps its whole name and
  // gives ".env.review.md". The last dot alone counts: "a.b.md" is shortened to "a.b".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return folder + name + ".review.md";
}

// Extensions are in lower case and carry no leading dot, so a caller has to bring a file's
// extension into that form before comparing. The list is independent of is_asciidoc, which also
// accepts "asc"; a change to one does not reach the other.
std::vector<std::string> StubCore::document_extensions() {
  return {"md", "markdown", "mdown", "mkd", "mkdn", "adoc", "asciidoc"};
}

std::vector<std::string> StubCore::data_extensions() { return {"csv", "tsv", "json"}; }

std::vector<std::string> StubCore::image_extensions() {
  return {"png",  "jpg",  "jpeg", "gif", "webp", "svg", "avif",
          "heic", "heif", "bmp",  "ico", "tif",  "tiff"};
}

// Keeps the list whole when several threads call at once; entries stand in the order in which the
// lock was won. The lock is released on return, before the calling method runs its hook, so a hook
// may call back into this object or read calls() without deadlocking on mutex_.
void FakeCore::log(const char* name) {
  std::lock_guard lock(mutex_);
  calls_.emplace_back(name);
}

// --- StubCore: reading history and deep links (docfiles) ---

namespace {

// A history that accepts writes and keeps nothing. It has no fields, so a lookup straight after a
// successful record still finds no value, and callers take the same path as for a document that
// was not seen before.
class ForgetfulHistory final : public ReadingHistory {
 public:
  std::optional<Snapshot> last(const std::string&) override { return std::nullopt; }
  std::optional<FolderVisit> last_visit(const std::string&) override { return std::nullopt; }
  std::optional<ReviewedHead> last_review(const std::string&) override { return std::nullopt; }
  // An empty std::expected<void, ...> is a success, so callers see the write as done and have no
  // error to report.
  std::expected<void, CoreError> record(const std::string&, const std::string&,
                                        const std::vector<Block>&,
                                        const std::optional<std::string>&) override {
    return {};
  }
  std::expected<void, CoreError> record_visit(const std::string&, const std::string&) override {
    return {};
  }
  std::expected<void, CoreError> record_review(const std::string&, const std::string&) override {
    return {};
  }
  std::expected<void, CoreError> rename(const std::string&, const std::string&) override {
    return {};
  }
  // Zero here and in size agree with each other: nothing is held, so nothing can be pruned,
  // whatever limit is passed.
  std::expected<std::uint64_t, CoreError> prune(std::uint64_t) override { return 0; }
  std::expected<std::uint64_t, CoreError> size() override { return 0; }
  std::expected<void, CoreError> clear() override { return {}; }
};

}  // namespace

// Succeeds with a usable object, so callers need no special case for a history that can't be
// opened. A new object is made for each call, but as it holds no state, two of them behave alike.
// The directory argument is ignored and nothing is created on disk.
CoreResult<std::shared_ptr<ReadingHistory>> StubCore::open_reading_history(const std::string&) {
  return std::make_shared<ForgetfulHistory>();
}

// No string is recognised as a deep link, so a well-formed link gets the same answer as a
// malformed one.
std::optional<ParsedDeepLink> StubCore::parse_deep_link(const std::string&) { return std::nullopt; }

// --- StubCore: document model, review notes and Git (model) ---

namespace {
// The shared refusal for the methods below that would change notes or the ignore file. It returns
// a new value on each call, ready to be moved into std::unexpected. speech_quote and spoken_note
// spell out the same text themselves, so a change of wording has to be made there as well.
CoreError notes_unavailable() {
  return CoreError{CoreErrorKind::internal, "Review notes are not available in this build."};
}
}  // namespace

// As in diff_blocks, the empty list is a success and not a sign that a comparison took place.
CoreResult<std::vector<ComparedChange>> StubCore::compare_blocks(const std::vector<Block>&,
                                                                 const std::vector<Block>&) {
  return std::vector<ComparedChange>{};
}

std::optional<DocumentStatus> StubCore::document_status(const std::string&, const std::string&) {
  return std::nullopt;
}

// An empty list looks the same as a document in which no issue was found; the return type has no
// way to say that nothing was checked.
std::vector<CheckIssue> StubCore::check_document(const std::string&,
                                                 const std::optional<std::string>&) {
  return {};
}

// Reading succeeds with a default ReviewNotes while the editing methods below return an error. A
// view can therefore load a document normally, and the user meets the message on trying to change
// something.
CoreResult<ReviewNotes> StubCore::review_notes(const std::string&, const std::string&) {
  return ReviewNotes{};
}

// Refuses before looking at any argument, so nothing is written and the line numbers are not
// checked.
CoreResult<std::string> StubCore::annotate(const std::string&, const std::string&, NoteKind,
                                           NoteAction, const std::string&, const std::string&,
                                           std::uint64_t, std::uint64_t,
                                           const std::optional<ReadAtRecord>&) {
  return std::unexpected(notes_unavailable());
}

// An error and not a count of 0, which a caller could read as a successful run that had no issues
// to add.
CoreResult<std::uint32_t> StubCore::annotate_issues(const std::string&, const std::string&,
                                                    const std::vector<CheckIssue>&,
                                                    const std::optional<ReadAtRecord>&) {
  return std::unexpected(notes_unavailable());
}

// For CoreResult<void> an empty return would mean success, so this and the next three methods have
// to return the error explicitly. Otherwise a caller would believe the note had been changed.
CoreResult<void> StubCore::accept_note(const std::string&, const std::string&) {
  return std::unexpected(notes_unavailable());
}
CoreResult<void> StubCore::delete_note(const std::string&, const std::string&) {
  return std::unexpected(notes_unavailable());
}
CoreResult<void> StubCore::reopen_note(const std::string&, const std::string&, const std::string&) {
  return std::unexpected(notes_unavailable());
}
CoreResult<void> StubCore::set_review_instruction(const std::string&, const std::string&) {
  return std::unexpected(notes_unavailable());
}
// Fails instead of handing back one of the two texts, so a caller can't mistake one side for the
// merged result and lose the other.
CoreResult<std::string> StubCore::merge_review_text(const std::string&, const std::string&) {
  return std::unexpected(notes_unavailable());
}
// No suggestion is made, which fits add_review_gitignore: a caller that offers the change on a
// suggestion alone does not reach the refusal there.
std::optional<std::string> StubCore::gitignore_suggestion(const std::string&) {
  return std::nullopt;
}
CoreResult<void> StubCore::add_review_gitignore(const std::string&) {
  return std::unexpected(notes_unavailable());
}
// The optional results of these Git lookups have no room for a reason, so a caller can't tell a
// path outside a repository from a lookup that was not made.
std::optional<std::string> StubCore::git_head_commit(const std::string&) { return std::nullopt; }
std::optional<FileCommit> StubCore::git_last_change(const std::string&) { return std::nullopt; }
std::optional<CommitsSince> StubCore::git_commits_since(const std::string&, const std::string&,
                                                        std::uint32_t) {
  return std::nullopt;
}
// No target is resolved, even when the file exists on disk; the file system is not asked.
std::optional<LocalTarget> StubCore::resolve_local_target(const std::string&, const std::string&) {
  return std::nullopt;
}

// --- StubCore: preview controller: keymaps, sections, reports, links (page bridge and preview
// behaviours) ---

// No keymaps without the core: the page keeps its plain scrolling keys.
std::string StubCore::keymap_json(const std::string&) { return {}; }
std::vector<KeyHelpGroup> StubCore::keymap_help(const std::string&) { return {}; }
std::string StubCore::keymap_description(const std::string&) { return {}; }

// No value, as opposed to an empty string, so a caller can keep "no such section" apart from a
// section without text.
std::optional<std::string> StubCore::section_markdown(const std::string&, const std::string&,
                                                      const std::optional<std::string>&) {
  return std::nullopt;
}

// Builds a plain reference from the path and the line numbers: "a.md", 3 and 7 give "a.md:3-7".
// The last two arguments are ignored here, so passing a quote or a heading changes nothing in the
// result.
std::string StubCore::agent_reference(const std::string& document, std::uint64_t start_line,
                                      std::uint64_t end_line, const std::optional<std::string>&,
                                      const std::optional<std::string>&) {
  std::string text = document + ":" + std::to_string(start_line);
  // The range is added when the end lies after the start. Equal lines give "a.md:3", and an end
  // below the start, such as 5 and 2, gives "a.md:5" instead of a backward range.
  if (end_line > start_line) text += "-" + std::to_string(end_line);
  return text;
}

// The message comes back as typed, so this preview shows none of the changes that another
// implementation might make to it.
std::string StubCore::report_message_preview(const std::string& message) { return message; }

// Without the core there is no bundle to build: the sheet shows why and lists nothing.
CoreResult<std::vector<ReportFileInfo>> StubCore::report_files(const ReportRequest&) {
  // The same words stand in build_report. The two literals are separate and have to be changed
  // together for the listing and the building of a report to go on giving one reason.
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Reports are not available in this version of the core."});
}

CoreResult<BuiltReport> StubCore::build_report(const ReportRequest&) {
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Reports are not available in this version of the core."});
}

// The text is returned unchanged: nothing is removed or replaced, so a caller must not take the
// result as proof that names are gone.
std::string StubCore::anonymize_markdown(const std::string& markdown) { return markdown; }

std::string StubCore::core_version() { return "unknown"; }

// Without the core there is nothing to render a preview with: the page shows none.
std::string StubCore::link_preview_html(const std::string&, const std::optional<std::string>&,
                                        const std::optional<std::string>&) {
  return {};
}

// The reference as written, against the document's folder when it is relative.
std::string StubCore::resolve_code_ref(const std::string& document, const std::string& path) {
  // An absolute path does not depend on the document, so it is returned before any folder is
  // worked out.
  if (path.starts_with('/')) return path;
  const auto slash = document.rfind('/');
  // Joins by text alone. With "docs/a.md", the path "src/x.c" becomes "docs/src/x.c" and "../x.c"
  // becomes "docs/../x.c", with the dots left in. A document without a folder leaves the path as
  // written, and the existence of the target is not checked.
  return slash == std::string::npos ? path : document.substr(0, slash + 1) + path;
}

// Both sharing methods return the same kind and wording, from two separate literals. The document
// is not opened, so the error says nothing about whether there are notes to share.
CoreResult<std::string> StubCore::review_share(const std::string&, const std::string&,
                                               ShareAudience, bool, const ShareContextRecord&,
                                               const std::string&) {
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Sharing the review is not available in this build."});
}

CoreResult<std::string> StubCore::review_short_prompt(const std::string&) {
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Sharing the review is not available in this build."});
}

// Without the core the popover's help names only the number.
std::string StubCore::note_action_rule(NoteAction) { return {}; }

// --- link policy and remote images (webkit host) ---
// Without the core no address is known to be a forge's: remote images take the network route.
std::optional<RemoteLinkRecord> StubCore::parse_remote_link(const std::string&,
                                                            const std::vector<std::string>&) {
  return std::nullopt;
}

// With no candidates a caller has no split of the segments into a ref and a path to try.
std::vector<RefCandidate> StubCore::remote_ref_candidates(const std::vector<std::string>&) {
  return {};
}

std::optional<std::string> StubCore::normalize_host(const std::string&) { return std::nullopt; }

// The false answers of these three tests mean that no file is picked, whatever its name, and the
// two optional results after them likewise name no further file.
bool StubCore::mirror_is_listed_document(const std::vector<std::string>&) { return false; }
bool StubCore::mirror_wants_file(const std::vector<std::string>&, bool) { return false; }
bool StubCore::mirror_is_config(const std::string&) { return false; }
std::optional<std::string> StubCore::mirror_inherit_target(const std::string&, const std::string&) {
  return std::nullopt;
}
std::optional<std::string> StubCore::mirror_review_sidecar(const std::string&) {
  return std::nullopt;
}

// Turns an action into its English label. The switch has no default branch, so compilers that warn
// about unhandled enumerators can point here when NoteAction gains one; a default would silence
// that.
std::string StubCore::note_action_name(NoteAction action) {
  switch (action) {
    case NoteAction::fix:
      return "Fix";
    case NoteAction::simplify:
      return "Simplify";
    case NoteAction::expand:
      return "Expand";
    case NoteAction::verify:
      return "Verify";
    case NoteAction::question:
      return "Question";
    case NoteAction::restructure:
      return "Restructure";
    case NoteAction::keep:
      return "Keep";
    case NoteAction::note:
      return "Note";
  }
  // Reached when the value matches no enumerator, which an enum allows, for instance after a cast
  // from a stored number. It also keeps control from running off the end of a function that must
  // return a string.
  return "Note";
}

// --- StubCore: link policy and remote images (webkit host) ---

// --- StubCore: workspace (folder windows) ---

CoreResult<std::shared_ptr<Workspace>> StubCore::open_workspace(const std::string&) {
  // The kind is io, not internal as in most refusals above. A caller that branches on the kind
  // therefore handles this like a failed read from read_document_text.
  return std::unexpected(CoreError{CoreErrorKind::io, "Folders can't be opened in this build."});
}

// A success holding a default DocumentStep, for a step in either direction. The options are
// ignored and no folder is listed.
CoreResult<DocumentStep> StubCore::neighbour_document(const std::string&, std::int32_t,
                                                      const WorkspaceOptions&) {
  return DocumentStep{};
}

std::optional<FolderChanges> StubCore::git_changed_since(const std::string&, const std::string&,
                                                         std::int64_t, std::uint32_t) {
  return std::nullopt;
}

// The title comes from the file name alone; the first argument is ignored, so a heading inside the
// document has no effect here.
std::string StubCore::document_title(const std::string&, const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  // "notes.v2.md" gives "notes.v2", while "README" and ".profile" stay whole. A bare file name is
  // expected: with a folder in front, as in "v1.2/README", the last dot would be the folder's and
  // the title would be "v1".
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

std::string StubCore::spoken_title(const std::string& title) { return title; }

bool StubCore::is_scanned_document(const std::string&, const std::string&) { return false; }

std::vector<NewestDocument> StubCore::newest_documents(const std::vector<std::string>&,
                                                       std::uint32_t) {
  return {};
}

// Keeps the titles that contain the query's characters in order, though not necessarily side by
// side, and returns their indexes in the original order; no score is computed. With the titles
// "Setup" and "Read Me" and the query "rm", "Setup" matches no character, "Read Me" matches its R
// and then its M, and the result is {1}.
std::vector<std::uint32_t> StubCore::rank_headings(const std::vector<std::string>& titles,
                                                   const std::string& query) {
  // Folds just A to Z and leaves other bytes alone, so the result does not depend on the locale
  // and the bytes of a multi-byte UTF-8 character are compared as they are. An accented capital
  // therefore does not match its small form.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::vector<std::uint32_t> out;
  // The upper bound on the index keeps the later cast to 32 bits lossless; titles beyond it are
  // left out instead of wrapping round to a wrong index.
  for (std::size_t i = 0; i < titles.size() && i <= UINT32_MAX; ++i) {
    std::size_t at = 0;
    // Each character of the title is tried against the next unmatched character of the query, and
    // taking the earliest match is enough to decide whether the whole query fits. The bound is
    // tested before query[at] is read, because at reaches query.size() once everything has matched
    // while the title may go on.
    for (char c : titles[i])
      if (at < query.size() && lower(c) == lower(query[at])) ++at;
    // An empty query satisfies this at once, 0 against 0, so every title within the index bound is
    // kept and an empty search box shows the full list.
    if (at == query.size()) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

// --- StubCore: reading settings and themes ---

std::vector<ThemeSummary> StubCore::builtin_themes() { return {}; }

std::string StubCore::builtin_theme_css(const std::string&) { return {}; }

ThemeLoad StubCore::load_theme_file(const std::string&) {
  // The failure travels inside the returned struct, not as a std::expected. Callers have to look
  // at load.error before they use the rest, which stays at its defaults.
  ThemeLoad load;
  load.error = "Themes are not available.";
  return load;
}

std::string StubCore::duplicate_builtin_theme(const std::string&) { return {}; }

// --- StubCore: version comparison ---

std::expected<std::string, VersionError> StubCore::git_file_at(const std::string&,
                                                               const std::string&) {
  // The second member is left empty, so a caller has to word its message from the kind. The answer
  // is the same for a file that does lie in a repository.
  return std::unexpected(VersionError{VersionErrorKind::not_in_repository, {}});
}
// An empty history and the empty branch list below are ordinary values, so a caller that lists
// versions simply has no entries to offer.
std::vector<FileCommit> StubCore::git_file_history(const std::string&, std::uint32_t) { return {}; }
std::optional<FileCommit> StubCore::git_as_of(const std::string&, std::int64_t) {
  return std::nullopt;
}
std::vector<std::string> StubCore::git_branches(const std::string&) { return {}; }
std::optional<std::string> StubCore::git_merge_base(const std::string&, const std::string&) {
  return std::nullopt;
}
// False is returned for any path, including one with edited files, so it can't be used to decide
// that a working copy matches its last commit.
bool StubCore::git_has_uncommitted(const std::string&) { return false; }

// PDF has its own refusal text, kNoPdfExport, where the other formats share kNoExport. The kind is
// export_refused, which lets a caller tell a refused export from the internal errors elsewhere in
// the class.
CoreResult<std::string> StubCore::export_pdf(const std::string&, const std::string&,
                                             const std::optional<std::string>&,
                                             const std::vector<SettingOverride>&,
                                             const std::vector<RenderedDiagram>&,
                                             const std::optional<PdfNotes>&) {
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoPdfExport)});
}

// Without the core nothing can be read aloud: an empty script starts nothing.
CoreResult<std::vector<SpeechSegment>> StubCore::speech_script(const std::string&, bool, bool,
                                                               const std::optional<std::string>&) {
  return std::vector<SpeechSegment>{};
}

// The wording equals that of notes_unavailable but is a literal of its own, here and in
// spoken_note.
CoreResult<std::string> StubCore::speech_quote(const std::string&,
                                               const std::optional<std::string>&, std::uint64_t,
                                               std::uint64_t) {
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Review notes are not available in this build."});
}

CoreResult<SpokenNote> StubCore::spoken_note(const std::string&) {
  return std::unexpected(
      CoreError{CoreErrorKind::internal, "Review notes are not available in this build."});
}

// The same refusal serves DOCX, EPUB, HTML and the preview. FakeCore builds it again for the three
// formats instead of falling back to these methods, so a changed kind or text has to be carried
// over there.
CoreResult<std::string> StubCore::export_docx(const std::string&, const std::string&,
                                              const std::optional<std::string>&,
                                              const std::vector<SettingOverride>&,
                                              const std::vector<RenderedDiagram>&) {
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

CoreResult<std::string> StubCore::export_epub(const std::string&, const std::string&,
                                              const std::optional<std::string>&,
                                              const std::vector<SettingOverride>&,
                                              const std::vector<RenderedDiagram>&) {
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

CoreResult<std::string> StubCore::export_html(const std::string&, const std::string&,
                                              const std::optional<std::string>&,
                                              const std::vector<SettingOverride>&,
                                              const std::vector<RenderedDiagram>&,
                                              const std::optional<HtmlReadingTheme>&) {
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

// FakeCore::export_preview does not share this refusal: without a hook it returns an empty preview
// as a success.
CoreResult<ExportPreview> StubCore::export_preview(const std::string&, const std::string&,
                                                   const std::optional<std::string>&,
                                                   const std::vector<SettingOverride>&) {
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

ExportMenus StubCore::export_menus() { return {}; }

// Without the core no chart is found, and nothing is kept.
CoreResult<std::vector<DiagramSource>> StubCore::export_diagram_sources(
    const std::string&, const std::optional<std::string>&) {
  return std::vector<DiagramSource>{};
}
// No value means a cache miss. This fits the empty write below: a diagram that was just written is
// not found again, so a caller has to keep the one it rendered.
std::optional<RenderedDiagram> StubCore::read_cached_diagram(const std::string&,
                                                             const std::string&) {
  return std::nullopt;
}
// Drops the diagram and has no result through which to say so. The caller can't learn from this
// call that nothing was stored.
void StubCore::write_cached_diagram(const std::string&, const RenderedDiagram&) {}
void StubCore::prune_diagram_cache(const std::string&) {}
// The empty settings and the false answer from is_builtin_preset agree, so no name is taken for a
// built-in preset by either route.
std::vector<SettingOverride> StubCore::builtin_preset(const std::string&) { return {}; }
bool StubCore::is_builtin_preset(const std::string&) { return false; }
std::string StubCore::preset_title(const std::string& name) { return name; }
// Presets do not survive a round trip: this returns an empty list for any text, and
// write_user_presets returns empty text for any list. Output from the latter must not be taken for
// a saved copy of the presets.
CoreResult<std::vector<UserPreset>> StubCore::parse_user_presets(const std::string&) {
  return std::vector<UserPreset>{};
}
std::string StubCore::write_user_presets(const std::vector<UserPreset>&) { return {}; }
void StubCore::set_user_config(const std::optional<std::string>&) {}

// Judges by the extension alone, whatever its case: "Guide.ADOC" gives "adoc" and is accepted. The
// search covers the whole path, yet a dot in a folder does no harm: "v1.2/readme" gives
// "2/readme", which matches none of the three names.
bool StubCore::is_asciidoc(const std::string& path) {
  const auto dot = path.rfind('.');
  // Needed before the substr: npos + 1 wraps round to 0, which would take the whole path as the
  // extension, and a file named just "adoc" would pass.
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  // std::tolower has undefined behaviour for negative values other than EOF, and char may be
  // signed, so a byte above 127 goes through unsigned char first.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "adoc" || ext == "asciidoc" || ext == "asc";
}

// Turns free text into one file name with no path separators. The name is not checked against
// files that exist, its length is not limited, and dots inside or at the end of it stay.
std::string StubCore::safe_file_name(const std::string& raw) {
  std::string out;
  // Replacement comes before trimming, so a dash made from a leading slash is removed as well:
  // "/etc" becomes "-etc" and then "etc". In the same way "../a:b" becomes "..-a-b" and ends as
  // "a-b". Trimming first would leave the new dash at the front.
  for (char c : raw) out += (c == '/' || c == '\\' || c == ':') ? '-' : c;
  while (!out.empty() && (out.front() == '.' || out.front() == '-')) out.erase(0, 1);
  // Empty input ends here, and so does text made up of just dots, dashes and the replaced
  // characters, such as "../", so the caller does not get an empty name.
  return out.empty() ? "Untitled" : out;
}

std::optional<std::string> StubCore::review_sidecar_text(const std::string&) {
  return std::nullopt;
}

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// logging. Later calls do not appear in a copy already taken.
std::vector<std::string> FakeCore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Compares whole strings, with case, against the names passed to log. Those are written in camel
// case, so "readDocumentText" is found and "read_document_text" gives 0, the same as a method that
// was not called.
std::size_t FakeCore::count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), name));
}

// The pattern for most methods below. The call is logged before the hook runs, so it is counted
// even when the hook returns an error or throws, and the hook already finds its own call in the
// list. The StubCore:: prefix on the fallback matters: it names the base version directly, where
// an unqualified call would come back to this method and recurse without end.
CoreResult<RenderResult> FakeCore::render(const std::string& markdown,
                                          const std::optional<std::string>& document) {
  log("render");
  return on_render ? on_render(markdown, document) : StubCore::render(markdown, document);
}

CoreResult<std::vector<BlockChange>> FakeCore::diff_blocks(const std::vector<Block>& a,
                                                           const std::vector<Block>& b) {
  log("diffBlocks");
  return on_diff_blocks ? on_diff_blocks(a, b) : StubCore::diff_blocks(a, b);
}

std::vector<ChangeDescription> FakeCore::describe_changes(
    const std::string& markdown, const std::vector<BlockChange>& c,
    const std::optional<std::string>& document) {
  log("describeChanges");
  // The hook gets the text and the changes but not the document, which goes to the fallback alone.
  return on_describe_changes ? on_describe_changes(markdown, c)
                             : StubCore::describe_changes(markdown, c, document);
}

// With no hook set this reads the real file, so the result depends on the disk; set
// on_read_document_text to supply the text from memory.
CoreResult<std::string> FakeCore::read_document_text(const std::string& path) {
  log("readDocumentText");
  return on_read_document_text ? on_read_document_text(path) : StubCore::read_document_text(path);
}

// There is no hook to consult here: the call is logged and the computed sidecar path is returned,
// so it can't be replaced by setting a field.
std::string FakeCore::review_file_path(const std::string& document) {
  log("reviewFilePath");
  return StubCore::review_file_path(document);
}

std::vector<std::string> FakeCore::document_extensions() {
  log("documentExtensions");
  return StubCore::document_extensions();
}

// --- FakeCore: reading history and deep links (docfiles) ---

CoreResult<std::shared_ptr<ReadingHistory>> FakeCore::open_reading_history(const std::string& dir) {
  // The logged name is not the method's own. count("openReadingHistory") gives 0; ask for
  // "ReadingHistory".
  log("ReadingHistory");
  return on_open_reading_history ? on_open_reading_history(dir)
                                 : StubCore::open_reading_history(dir);
}

std::optional<ParsedDeepLink> FakeCore::parse_deep_link(const std::string& link) {
  log("parseDeepLink");
  return on_parse_deep_link ? on_parse_deep_link(link) : StubCore::parse_deep_link(link);
}

// --- FakeCore: document model, review notes and Git (model) ---

CoreResult<std::vector<ComparedChange>> FakeCore::compare_blocks(const std::vector<Block>& a,
                                                                 const std::vector<Block>& b) {
  log("compareBlocks");
  return on_compare_blocks ? on_compare_blocks(a, b) : StubCore::compare_blocks(a, b);
}

std::optional<DocumentStatus> FakeCore::document_status(const std::string& document,
                                                        const std::string& markdown) {
  log("documentStatus");
  return on_document_status ? on_document_status(document, markdown)
                            : StubCore::document_status(document, markdown);
}

std::vector<CheckIssue> FakeCore::check_document(const std::string& markdown,
                                                 const std::optional<std::string>& document) {
  log("checkDocument");
  return on_check_document ? on_check_document(markdown, document)
                           : StubCore::check_document(markdown, document);
}

// Without a hook the notes are empty but the call succeeds, unlike annotate and the other editing
// methods, whose fallback is an error.
CoreResult<ReviewNotes> FakeCore::review_notes(const std::string& document,
                                               const std::string& markdown) {
  log("reviewNotes");
  return on_review_notes ? on_review_notes(document, markdown)
                         : StubCore::review_notes(document, markdown);
}

// Writing a note needs on_annotate to be set to succeed. The nine arguments go on in the order
// received; note and quote are neighbours of one type, as are start_line and end_line, so a swap
// in either call would still compile.
CoreResult<std::string> FakeCore::annotate(const std::string& document, const std::string& markdown,
                                           NoteKind kind, NoteAction action,
                                           const std::string& note, const std::string& quote,
                                           std::uint64_t start_line, std::uint64_t end_line,
                                           const std::optional<ReadAtRecord>& read_at) {
  log("annotate");
  return on_annotate ? on_annotate(document, markdown, kind, action, note, quote, start_line,
                                   end_line, read_at)
                     : StubCore::annotate(document, markdown, kind, action, note, quote, start_line,
                                          end_line, read_at);
}

CoreResult<std::uint32_t> FakeCore::annotate_issues(const std::string& document,
                                                    const std::string& markdown,
                                                    const std::vector<CheckIssue>& issues,
                                                    const std::optional<ReadAtRecord>& read_at) {
  log("annotateIssues");
  return on_annotate_issues ? on_annotate_issues(document, markdown, issues, read_at)
                            : StubCore::annotate_issues(document, markdown, issues, read_at);
}

// The fallback of this and of the other note edits is a refusal, so a caller that expects success
// has to set the matching hook for each one it uses.
CoreResult<void> FakeCore::accept_note(const std::string& document, const std::string& id) {
  log("acceptNote");
  return on_accept_note ? on_accept_note(document, id) : StubCore::accept_note(document, id);
}

CoreResult<void> FakeCore::delete_note(const std::string& document, const std::string& id) {
  log("deleteNote");
  return on_delete_note ? on_delete_note(document, id) : StubCore::delete_note(document, id);
}

CoreResult<void> FakeCore::reopen_note(const std::string& document, const std::string& id,
                                       const std::string& note) {
  log("reopenNote");
  return on_reopen_note ? on_reopen_note(document, id, note)
                        : StubCore::reopen_note(document, id, note);
}

CoreResult<void> FakeCore::set_review_instruction(const std::string& document,
                                                  const std::string& instruction) {
  log("setReviewInstruction");
  return on_set_review_instruction ? on_set_review_instruction(document, instruction)
                                   : StubCore::set_review_instruction(document, instruction);
}

CoreResult<std::string> FakeCore::merge_review_text(const std::string& a, const std::string& b) {
  log("mergeReviewText");
  return on_merge_review_text ? on_merge_review_text(a, b) : StubCore::merge_review_text(a, b);
}

std::optional<std::string> FakeCore::gitignore_suggestion(const std::string& document) {
  log("gitignoreSuggestion");
  return on_gitignore_suggestion ? on_gitignore_suggestion(document)
                                 : StubCore::gitignore_suggestion(document);
}

CoreResult<void> FakeCore::add_review_gitignore(const std::string& root) {
  log("addReviewGitignore");
  return on_add_review_gitignore ? on_add_review_gitignore(root)
                                 : StubCore::add_review_gitignore(root);
}

std::optional<std::string> FakeCore::git_head_commit(const std::string& path) {
  log("gitHeadCommit");
  return on_git_head_commit ? on_git_head_commit(path) : StubCore::git_head_commit(path);
}

std::optional<FileCommit> FakeCore::git_last_change(const std::string& document) {
  log("gitLastChange");
  return on_git_last_change ? on_git_last_change(document) : StubCore::git_last_change(document);
}

// The limit goes to the hook as received. Nothing here shortens what the hook returns, so a hook
// that ignores the limit can give back more than was asked for.
std::optional<CommitsSince> FakeCore::git_commits_since(const std::string& document,
                                                        const std::string& since,
                                                        std::uint32_t limit) {
  log("gitCommitsSince");
  return on_git_commits_since ? on_git_commits_since(document, since, limit)
                              : StubCore::git_commits_since(document, since, limit);
}

std::optional<LocalTarget> FakeCore::resolve_local_target(const std::string& document,
                                                          const std::string& target) {
  log("resolveLocalTarget");
  return on_resolve_local_target ? on_resolve_local_target(document, target)
                                 : StubCore::resolve_local_target(document, target);
}

// --- FakeCore: preview controller: keymaps, sections, reports, links (page bridge and preview
// behaviours) ---

std::string FakeCore::keymap_json(const std::string& style) {
  log("keymapJson");
  return on_keymap_json ? on_keymap_json(style) : StubCore::keymap_json(style);
}

std::vector<KeyHelpGroup> FakeCore::keymap_help(const std::string& style) {
  log("keymapHelp");
  return on_keymap_help ? on_keymap_help(style) : StubCore::keymap_help(style);
}

std::string FakeCore::keymap_description(const std::string& style) {
  log("keymapDescription");
  return on_keymap_description ? on_keymap_description(style) : StubCore::keymap_description(style);
}

std::optional<std::string> FakeCore::section_markdown(const std::string& markdown,
                                                      const std::string& heading,
                                                      const std::optional<std::string>& document) {
  log("sectionMarkdown");
  // The document reaches the fallback but not the hook, so a hook has to decide from the text and
  // the heading.
  return on_section_markdown ? on_section_markdown(markdown, heading)
                             : StubCore::section_markdown(markdown, heading, document);
}

// The fallback here is a real computation and not an empty value: without a hook the result is
// still a reference such as "a.md:3-7".
std::string FakeCore::agent_reference(const std::string& document, std::uint64_t start_line,
                                      std::uint64_t end_line,
                                      const std::optional<std::string>& quote,
                                      const std::optional<std::string>& heading) {
  log("agentReference");
  return on_agent_reference
             ? on_agent_reference(document, start_line, end_line, quote, heading)
             : StubCore::agent_reference(document, start_line, end_line, quote, heading);
}

std::string FakeCore::report_message_preview(const std::string& message) {
  log("reportMessagePreview");
  return on_report_message_preview ? on_report_message_preview(message)
                                   : StubCore::report_message_preview(message);
}

CoreResult<std::vector<ReportFileInfo>> FakeCore::report_files(const ReportRequest& request) {
  log("reportFiles");
  return on_report_files ? on_report_files(request) : StubCore::report_files(request);
}

CoreResult<BuiltReport> FakeCore::build_report(const ReportRequest& request) {
  log("buildReport");
  return on_build_report ? on_build_report(request) : StubCore::build_report(request);
}

std::string FakeCore::anonymize_markdown(const std::string& markdown) {
  log("anonymizeMarkdown");
  return on_anonymize_markdown ? on_anonymize_markdown(markdown)
                               : StubCore::anonymize_markdown(markdown);
}

// Logged, with no hook to consult: the version stays at the fixed word from StubCore.
std::string FakeCore::core_version() {
  log("coreVersion");
  return StubCore::core_version();
}

std::string FakeCore::link_preview_html(const std::string& markdown,
                                        const std::optional<std::string>& anchor,
                                        const std::optional<std::string>& document) {
  log("linkPreviewHtml");
  return on_link_preview_html ? on_link_preview_html(markdown, anchor, document)
                              : StubCore::link_preview_html(markdown, anchor, document);
}

std::string FakeCore::resolve_code_ref(const std::string& document, const std::string& path) {
  log("resolveCodeRef");
  return on_resolve_code_ref ? on_resolve_code_ref(document, path)
                             : StubCore::resolve_code_ref(document, path);
}

CoreResult<std::string> FakeCore::review_share(const std::string& document,
                                               const std::string& markdown, ShareAudience audience,
                                               bool all, const ShareContextRecord& context,
                                               const std::string& date) {
  log("reviewShare");
  // The hook sees three of the six arguments: document, audience and all. The markdown, the
  // context and the date go to the fallback alone, which ignores them, so a hook can't check what
  // was passed there.
  return on_review_share ? on_review_share(document, audience, all)
                         : StubCore::review_share(document, markdown, audience, all, context, date);
}

CoreResult<std::string> FakeCore::review_short_prompt(const std::string& document) {
  log("reviewShortPrompt");
  return on_review_short_prompt ? on_review_short_prompt(document)
                                : StubCore::review_short_prompt(document);
}

// --- link policy and remote images (webkit host) ---
std::optional<RemoteLinkRecord> FakeCore::parse_remote_link(const std::string& url,
                                                            const std::vector<std::string>& hosts) {
  log("parseRemoteLink");
  return on_parse_remote_link ? on_parse_remote_link(url, hosts)
                              : StubCore::parse_remote_link(url, hosts);
}

std::vector<RefCandidate> FakeCore::remote_ref_candidates(
    const std::vector<std::string>& segments) {
  log("remoteRefCandidates");
  return on_remote_ref_candidates ? on_remote_ref_candidates(segments)
                                  : StubCore::remote_ref_candidates(segments);
}

std::optional<std::string> FakeCore::normalize_host(const std::string& authority) {
  log("normalizeHost");
  return on_normalize_host ? on_normalize_host(authority) : StubCore::normalize_host(authority);
}

bool FakeCore::mirror_is_listed_document(const std::vector<std::string>& relative) {
  log("mirrorIsListedDocument");
  return on_mirror_is_listed_document ? on_mirror_is_listed_document(relative)
                                      : StubCore::mirror_is_listed_document(relative);
}

bool FakeCore::mirror_wants_file(const std::vector<std::string>& relative, bool images) {
  log("mirrorWantsFile");
  return on_mirror_wants_file ? on_mirror_wants_file(relative, images)
                              : StubCore::mirror_wants_file(relative, images);
}

bool FakeCore::mirror_is_config(const std::string& name) {
  log("mirrorIsConfig");
  return on_mirror_is_config ? on_mirror_is_config(name) : StubCore::mirror_is_config(name);
}

std::optional<std::string> FakeCore::mirror_inherit_target(const std::string& config,
                                                           const std::string& text) {
  log("mirrorInheritTarget");
  return on_mirror_inherit_target ? on_mirror_inherit_target(config, text)
                                  : StubCore::mirror_inherit_target(config, text);
}

// Has no hook, unlike the other mirror methods, so the answer is no value for any document.
std::optional<std::string> FakeCore::mirror_review_sidecar(const std::string& document) {
  log("mirrorReviewSidecar");
  return StubCore::mirror_review_sidecar(document);
}

std::string FakeCore::note_action_rule(NoteAction action) {
  log("noteActionRule");
  return on_note_action_rule ? on_note_action_rule(action) : StubCore::note_action_rule(action);
}

// Returns the true English labels from StubCore, so text built from them matches what the stub
// alone would give.
std::string FakeCore::note_action_name(NoteAction action) {
  log("noteActionName");
  return StubCore::note_action_name(action);
}

// --- FakeCore: link policy and remote images (webkit host) ---

// --- FakeCore: workspace (folder windows) ---

CoreResult<std::shared_ptr<Workspace>> FakeCore::open_workspace(const std::string& folder) {
  // Another logged name that differs from the method: count needs "Workspace.new". Without a hook
  // the folder is refused with an io error, even when it exists.
  log("Workspace.new");
  return on_open_workspace ? on_open_workspace(folder) : StubCore::open_workspace(folder);
}

CoreResult<DocumentStep> FakeCore::neighbour_document(const std::string& document,
                                                      std::int32_t step,
                                                      const WorkspaceOptions& options) {
  log("neighbourDocument");
  // The options are not handed to the hook, so a hook that needs to depend on them has to get them
  // in another way.
  return on_neighbour_document ? on_neighbour_document(document, step)
                               : StubCore::neighbour_document(document, step, options);
}

std::optional<FolderChanges> FakeCore::git_changed_since(const std::string& folder,
                                                         const std::string& since,
                                                         std::int64_t since_time,
                                                         std::uint32_t limit) {
  log("gitChangedSince");
  return on_git_changed_since ? on_git_changed_since(folder, since, since_time, limit)
                              : StubCore::git_changed_since(folder, since, since_time, limit);
}

// Without a hook the real subsequence filter of StubCore runs, so results follow from the titles
// and the query passed in.
std::vector<std::uint32_t> FakeCore::rank_headings(const std::vector<std::string>& titles,
                                                   const std::string& query) {
  log("rankHeadings");
  return on_rank_headings ? on_rank_headings(titles, query)
                          : StubCore::rank_headings(titles, query);
}

// --- FakeCore: reading settings and themes ---

std::vector<ThemeSummary> FakeCore::builtin_themes() {
  log("builtinThemes");
  return on_builtin_themes ? on_builtin_themes() : StubCore::builtin_themes();
}

std::string FakeCore::builtin_theme_css(const std::string& id) {
  log("builtinThemeCss");
  return on_builtin_theme_css ? on_builtin_theme_css(id) : StubCore::builtin_theme_css(id);
}

// Without a hook the returned ThemeLoad has its error set and the file is not read, so a caller
// that expects a loaded theme needs on_load_theme_file.
ThemeLoad FakeCore::load_theme_file(const std::string& path) {
  log("loadThemeFile");
  return on_load_theme_file ? on_load_theme_file(path) : StubCore::load_theme_file(path);
}

std::string FakeCore::duplicate_builtin_theme(const std::string& id) {
  log("duplicateBuiltinTheme");
  return on_duplicate_builtin_theme ? on_duplicate_builtin_theme(id)
                                    : StubCore::duplicate_builtin_theme(id);
}

// --- FakeCore: version comparison ---

std::expected<std::string, VersionError> FakeCore::git_file_at(const std::string& document,
                                                               const std::string& rev) {
  // Without a hook the answer is a not_in_repository error, not an empty text, so a comparison
  // with an older revision needs on_git_file_at.
  log("gitFileAt");
  return on_git_file_at ? on_git_file_at(document, rev) : StubCore::git_file_at(document, rev);
}

std::vector<FileCommit> FakeCore::git_file_history(const std::string& document,
                                                   std::uint32_t limit) {
  log("gitFileHistory");
  return on_git_file_history ? on_git_file_history(document, limit)
                             : StubCore::git_file_history(document, limit);
}

std::optional<FileCommit> FakeCore::git_as_of(const std::string& document, std::int64_t time) {
  log("gitAsOf");
  return on_git_as_of ? on_git_as_of(document, time) : StubCore::git_as_of(document, time);
}

std::vector<std::string> FakeCore::git_branches(const std::string& document) {
  log("gitBranches");
  return on_git_branches ? on_git_branches(document) : StubCore::git_branches(document);
}

std::optional<std::string> FakeCore::git_merge_base(const std::string& document,
                                                    const std::string& branch) {
  log("gitMergeBase");
  return on_git_merge_base ? on_git_merge_base(document, branch)
                           : StubCore::git_merge_base(document, branch);
}

bool FakeCore::git_has_uncommitted(const std::string& document) {
  log("gitHasUncommitted");
  return on_git_has_uncommitted ? on_git_has_uncommitted(document)
                                : StubCore::git_has_uncommitted(document);
}

// PDF has a hook of its own, which receives all six arguments, including the markdown, the
// diagrams and the notes. It does not go through on_export, so setting that one leaves PDF
// refused.
CoreResult<std::string> FakeCore::export_pdf(const std::string& document,
                                             const std::string& markdown,
                                             const std::optional<std::string>& preset,
                                             const std::vector<SettingOverride>& overrides,
                                             const std::vector<RenderedDiagram>& diagrams,
                                             const std::optional<PdfNotes>& notes) {
  log("exportPdf");
  return on_export_pdf
             ? on_export_pdf(document, markdown, preset, overrides, diagrams, notes)
             : StubCore::export_pdf(document, markdown, preset, overrides, diagrams, notes);
}

CoreResult<std::vector<SpeechSegment>> FakeCore::speech_script(
    const std::string& markdown, bool read_code, bool skip_tables,
    const std::optional<std::string>& document) {
  log("speechScript");
  return on_speech_script ? on_speech_script(markdown, read_code, skip_tables, document)
                          : StubCore::speech_script(markdown, read_code, skip_tables, document);
}

CoreResult<std::string> FakeCore::speech_quote(const std::string& markdown,
                                               const std::optional<std::string>& document,
                                               std::uint64_t start_line, std::uint64_t end_line) {
  log("speechQuote");
  return on_speech_quote ? on_speech_quote(markdown, document, start_line, end_line)
                         : StubCore::speech_quote(markdown, document, start_line, end_line);
}

CoreResult<SpokenNote> FakeCore::spoken_note(const std::string& dictation) {
  log("spokenNote");
  return on_spoken_note ? on_spoken_note(dictation) : StubCore::spoken_note(dictation);
}

// DOCX, EPUB and HTML share the single hook on_export and pass a format word first, by which the
// hook tells them apart. The markdown and the diagrams are left unnamed because the hook does not
// receive them.
CoreResult<std::string> FakeCore::export_docx(const std::string& document, const std::string&,
                                              const std::optional<std::string>& preset,
                                              const std::vector<SettingOverride>& overrides,
                                              const std::vector<RenderedDiagram>&) {
  log("exportDocx");
  if (on_export) return on_export("docx", document, preset, overrides);
  // The refusal is built in place, with the same kind and text as in StubCore::export_docx.
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

CoreResult<std::string> FakeCore::export_epub(const std::string& document, const std::string&,
                                              const std::optional<std::string>& preset,
                                              const std::vector<SettingOverride>& overrides,
                                              const std::vector<RenderedDiagram>&) {
  log("exportEpub");
  if (on_export) return on_export("epub", document, preset, overrides);
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

// Besides the markdown and the diagrams, the reading theme is dropped as well, so a hook can't see
// which theme was asked for.
CoreResult<std::string> FakeCore::export_html(const std::string& document, const std::string&,
                                              const std::optional<std::string>& preset,
                                              const std::vector<SettingOverride>& overrides,
                                              const std::vector<RenderedDiagram>&,
                                              const std::optional<HtmlReadingTheme>&) {
  log("exportHtml");
  if (on_export) return on_export("html", document, preset, overrides);
  return std::unexpected(CoreError{CoreErrorKind::export_refused, std::string(kNoExport)});
}

CoreResult<ExportPreview> FakeCore::export_preview(const std::string& document, const std::string&,
                                                   const std::optional<std::string>& preset,
                                                   const std::vector<SettingOverride>& overrides) {
  log("exportPreview");
  if (on_export_preview) return on_export_preview(document, preset, overrides);
  // An empty preview as a success, where StubCore::export_preview refuses. To see a caller handle
  // the refusal, set on_export_preview to return that error.
  return ExportPreview{};
}

ExportMenus FakeCore::export_menus() {
  log("exportMenus");
  // The replacement here is a stored value, not a callable, so the answer stays the same until
  // menus is changed. The caller gets a copy, and editing it does not alter menus.
  return menus ? *menus : ExportMenus{};
}

CoreResult<std::vector<DiagramSource>> FakeCore::export_diagram_sources(
    const std::string& markdown, const std::optional<std::string>& document) {
  log("exportDiagramSources");
  return on_export_diagram_sources ? on_export_diagram_sources(markdown, document)
                                   : StubCore::export_diagram_sources(markdown, document);
}
// Logged and then a miss in every case, even straight after write_cached_diagram with the same
// directory. The call list shows that the cache was asked, but not for which hash.
std::optional<RenderedDiagram> FakeCore::read_cached_diagram(const std::string& dir,
                                                             const std::string& hash) {
  log("readCachedDiagram");
  return StubCore::read_cached_diagram(dir, hash);
}
// Just the call name is recorded. The directory and the diagram are passed to a method that does
// nothing with them, so they can't be inspected afterwards.
void FakeCore::write_cached_diagram(const std::string& dir, const RenderedDiagram& diagram) {
  log("writeCachedDiagram");
  StubCore::write_cached_diagram(dir, diagram);
}
void FakeCore::prune_diagram_cache(const std::string& dir) {
  log("pruneDiagramCache");
  StubCore::prune_diagram_cache(dir);
}

}  // namespace quarnel::app::core_api
