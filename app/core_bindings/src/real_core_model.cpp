// RealCore's answers for the document model, review notes, Git and the preview's helpers.

#include "convert.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

namespace {

// Turns the bindings' value-less outcome into the app's. An error goes through failed<void>, and
// success returns a default-constructed result. accept_note, delete_note, reopen_note,
// set_review_instruction and add_review_gitignore all end here, so a change to this conversion
// reaches the five of them.
core_api::CoreResult<void> done(const b::Outcome<void, b::QuarnelStudioError>& r) {
  if (!r) return failed<void>(r.error());
  return {};
}

}  // namespace

// --- document model, review notes and Git ---

core_api::CoreResult<std::vector<core_api::ComparedChange>> RealCore::compare_blocks(
    const std::vector<core_api::Block>& old_blocks,
    const std::vector<core_api::Block>& new_blocks) {
  // Each RealCore method in this file opens with this guard. The entry is a function pointer, and
  // when it is null the binding is not called and StubCore's answer is returned instead. Naming
  // StubCore in the call switches off virtual dispatch, so it cannot land back in this override
  // and recurse. The guard must test the entry that belongs to the very function called below it.
  if (b::entries().func_compare_blocks == nullptr)
    return core_api::StubCore::compare_blocks(old_blocks, new_blocks);
  // Both arguments have the same type, so a swap would compile. The old blocks go first, as in the
  // signature.
  auto r = b::compare_blocks(to(old_blocks), to(new_blocks));
  if (!r) return failed<std::vector<core_api::ComparedChange>>(r.error());
  std::vector<core_api::ComparedChange> out;
  out.reserve(r->size());
  // The fields are filled by position: the kind, then the startLine/endLine pair, then the
  // oldStartLine/oldEndLine pair. If the members of ComparedChange change order, this list has to
  // follow. The kind is an enum and needs from_wire with its target type named.
  for (const auto& c : *r)
    out.push_back({from_wire<core_api::BlockChangeKind>(c.kind), c.startLine, c.endLine,
                   c.oldStartLine, c.oldEndLine});
  return out;
}

std::optional<core_api::DocumentStatus> RealCore::document_status(const std::string& document,
                                                                  const std::string& markdown) {
  if (b::entries().func_document_status == nullptr)
    return core_api::StubCore::document_status(document, markdown);
  // There is no error to unpack here. The return type is a plain optional, so a caller gets a
  // status or nothing, with no reason attached. Both arguments are strings, so the compiler does
  // not notice if document and markdown change places.
  return from(b::document_status(document, markdown));
}

// Takes markdown first and the document second, the reverse of document_status and review_notes.
// The document is optional here, and its absence is passed on rather than replaced by an empty
// string.
std::vector<core_api::CheckIssue> RealCore::check_document(
    const std::string& markdown, const std::optional<std::string>& document) {
  if (b::entries().func_check_document == nullptr)
    return core_api::StubCore::check_document(markdown, document);
  return from(b::check_document(markdown, document));
}

core_api::CoreResult<core_api::ReviewNotes> RealCore::review_notes(const std::string& document,
                                                                   const std::string& markdown) {
  if (b::entries().func_review_notes == nullptr)
    return core_api::StubCore::review_notes(document, markdown);
  auto r = b::review_notes(document, markdown);
  // The error branch has to come before the dereference below, because an outcome that holds an
  // error has no notes to read. The other methods returning a CoreResult with a value keep the
  // same order.
  if (!r) return failed<core_api::ReviewNotes>(r.error());
  return from(std::move(*r));
}

core_api::CoreResult<std::string> RealCore::annotate(
    const std::string& document, const std::string& markdown, core_api::NoteKind kind,
    core_api::NoteAction action, const std::string& note, const std::string& quote,
    std::uint64_t start_line, std::uint64_t end_line,
    const std::optional<core_api::ReadAtRecord>& read_at) {
  if (b::entries().func_annotate == nullptr)
    return core_api::StubCore::annotate(document, markdown, kind, action, note, quote, start_line,
                                        end_line, read_at);
  // kind and action are the app's own enums, so each goes through to_wire with the bindings' type
  // spelled out, and read_at goes through to(). The strings and the two line numbers are passed as
  // they came; nothing here checks that start_line is at or before end_line.
  auto r =
      b::annotate(document, markdown, to_wire<b::NoteKind>(kind), to_wire<b::NoteAction>(action),
                  note, quote, start_line, end_line, to(read_at));
  if (!r) return failed<std::string>(r.error());
  // *r names an object inside r, so a plain return would copy the string. The move is fine because
  // r is a local that nothing reads afterwards.
  return std::move(*r);
}

core_api::CoreResult<std::uint32_t> RealCore::annotate_issues(
    const std::string& document, const std::string& markdown,
    const std::vector<core_api::CheckIssue>& issues,
    const std::optional<core_api::ReadAtRecord>& read_at) {
  if (b::entries().func_annotate_issues == nullptr)
    return core_api::StubCore::annotate_issues(document, markdown, issues, read_at);
  // The whole list goes over in a single call, so the caller gets one number or one error for all
  // the issues together, not a result for each issue.
  auto r = b::annotate_issues(document, markdown, to(issues), to(read_at));
  if (!r) return failed<std::uint32_t>(r.error());
  return *r;
}

core_api::CoreResult<void> RealCore::accept_note(const std::string& document,
                                                 const std::string& id) {
  if (b::entries().func_accept_note == nullptr)
    return core_api::StubCore::accept_note(document, id);
  return done(b::accept_note(document, id));
}

core_api::CoreResult<void> RealCore::delete_note(const std::string& document,
                                                 const std::string& id) {
  if (b::entries().func_delete_note == nullptr)
    return core_api::StubCore::delete_note(document, id);
  return done(b::delete_note(document, id));
}

// The note is passed on as it is, an empty one included; nothing at this level checks it. The same
// holds for the instruction in set_review_instruction.
core_api::CoreResult<void> RealCore::reopen_note(const std::string& document, const std::string& id,
                                                 const std::string& note) {
  if (b::entries().func_reopen_note == nullptr)
    return core_api::StubCore::reopen_note(document, id, note);
  return done(b::reopen_note(document, id, note));
}

core_api::CoreResult<void> RealCore::set_review_instruction(const std::string& document,
                                                            const std::string& instruction) {
  if (b::entries().func_set_review_instruction == nullptr)
    return core_api::StubCore::set_review_instruction(document, instruction);
  return done(b::set_review_instruction(document, instruction));
}

// The second text is called b_text because plain b is already the alias for the bindings namespace
// in this file.
core_api::CoreResult<std::string> RealCore::merge_review_text(const std::string& a,
                                                              const std::string& b_text) {
  if (b::entries().func_merge_review_text == nullptr)
    return core_api::StubCore::merge_review_text(a, b_text);
  auto r = b::merge_review_text(a, b_text);
  if (!r) return failed<std::string>(r.error());
  return std::move(*r);
}

std::optional<std::string> RealCore::gitignore_suggestion(const std::string& document) {
  if (b::entries().func_gitignore_suggestion == nullptr)
    return core_api::StubCore::gitignore_suggestion(document);
  // An optional string needs no conversion, so it is returned without from(). The Git and link
  // methods that answer with app records, such as git_last_change, do need that step.
  return b::gitignore_suggestion(document);
}

// The argument is a root, whereas gitignore_suggestion takes a document. Both are plain strings,
// so mixing them up would compile.
core_api::CoreResult<void> RealCore::add_review_gitignore(const std::string& root) {
  if (b::entries().func_add_review_gitignore == nullptr)
    return core_api::StubCore::add_review_gitignore(root);
  return done(b::add_review_gitignore(root));
}

std::optional<std::string> RealCore::git_head_commit(const std::string& path) {
  if (b::entries().func_git_head_commit == nullptr)
    return core_api::StubCore::git_head_commit(path);
  // A missing commit comes back as nullopt and not as an error, so callers have to handle the
  // empty case themselves.
  return b::git_head_commit(path);
}

std::optional<core_api::FileCommit> RealCore::git_last_change(const std::string& document) {
  if (b::entries().func_git_last_change == nullptr)
    return core_api::StubCore::git_last_change(document);
  return from(b::git_last_change(document));
}

std::optional<core_api::CommitsSince> RealCore::git_commits_since(const std::string& document,
                                                                  const std::string& since,
                                                                  std::uint32_t limit) {
  if (b::entries().func_git_commits_since == nullptr)
    return core_api::StubCore::git_commits_since(document, since, limit);
  // limit is forwarded unchanged, zero included; this layer gives zero no special meaning.
  return from(b::git_commits_since(document, since, limit));
}

std::optional<core_api::LocalTarget> RealCore::resolve_local_target(const std::string& document,
                                                                    const std::string& target) {
  if (b::entries().func_resolve_local_target == nullptr)
    return core_api::StubCore::resolve_local_target(document, target);
  return from(b::resolve_local_target(document, target));
}

// --- preview controller: keymaps, sections, reports, links ---

std::string RealCore::keymap_json(const std::string& style) {
  // The style is a free string that is not checked here, for this method or for keymap_help and
  // keymap_description. None of the three has an error result, so a caller cannot learn from the
  // return type that a style was not known.
  if (b::entries().func_keymap_json == nullptr) return core_api::StubCore::keymap_json(style);
  return b::keymap_json(style);
}

std::vector<core_api::KeyHelpGroup> RealCore::keymap_help(const std::string& style) {
  if (b::entries().func_keymap_help == nullptr) return core_api::StubCore::keymap_help(style);
  return from(b::keymap_help(style));
}

std::string RealCore::keymap_description(const std::string& style) {
  if (b::entries().func_keymap_description == nullptr)
    return core_api::StubCore::keymap_description(style);
  return b::keymap_description(style);
}

std::optional<std::string> RealCore::section_markdown(const std::string& markdown,
                                                      const std::string& heading,
                                                      const std::optional<std::string>& document) {
  if (b::entries().func_section_markdown == nullptr)
    return core_api::StubCore::section_markdown(markdown, heading, document);
  // Because the result is optional, a caller can tell an absent section (nullopt) from one whose
  // text is empty.
  return b::section_markdown(markdown, heading, document);
}

std::string RealCore::agent_reference(const std::string& document, std::uint64_t start_line,
                                      std::uint64_t end_line,
                                      const std::optional<std::string>& quote,
                                      const std::optional<std::string>& heading) {
  if (b::entries().func_agent_reference == nullptr)
    return core_api::StubCore::agent_reference(document, start_line, end_line, quote, heading);
  // quote and heading are neighbours of the same optional type, as are the two line numbers before
  // them. A swap in either pair compiles without a warning, so keep the order of the signature.
  return b::agent_reference(document, start_line, end_line, quote, heading);
}

std::string RealCore::report_message_preview(const std::string& message) {
  if (b::entries().func_report_message_preview == nullptr)
    return core_api::StubCore::report_message_preview(message);
  return b::report_message_preview(message);
}

namespace {

// Builds the bindings' request for both report_files and build_report, so the two calls describe
// the same report when given the same input. It reads through a const reference and leaves the
// caller's request intact, which lets one request be listed first and built afterwards. Fields are
// assigned by name: one added to b::ReportRequest but not set here would go out with its default
// value.
b::ReportRequest to_wire_request(const core_api::ReportRequest& r) {
  b::ReportRequest out;
  out.kind = r.kind;
  out.message = r.message;
  out.details = r.details;
  out.versions = r.versions;
  out.note = r.note;
  out.documentName = r.document_name;
  out.documentText = r.document_text;
  out.anonymize = r.anonymize;
  out.settings = r.settings;
  out.attachments.reserve(r.attachments.size());
  // Name and bytes are filled by position. The byte container is rebuilt from an iterator pair, so
  // its length comes from the range and not from a terminator: the three bytes 1, 0, 2 stay three
  // bytes. An empty attachment still gets its entry, with no bytes in it.
  for (const auto& a : r.attachments)
    out.attachments.push_back({a.name, b::Bytes(a.bytes.begin(), a.bytes.end())});
  out.created = r.created;
  return out;
}

// A plain overload beside the from_wire template that is called elsewhere with an explicit target
// type. A call without template arguments and with a list of ReportFileInfo lands here. It takes
// an rvalue, so callers must write std::move and must not read the list afterwards.
std::vector<core_api::ReportFileInfo> from_wire(std::vector<b::ReportFileInfo>&& files) {
  std::vector<core_api::ReportFileInfo> out;
  out.reserve(files.size());
  // Only the name is moved; bytes is passed on as a plain value. The files keep their order.
  for (auto& f : files) out.push_back({std::move(f.name), f.bytes});
  return out;
}

}  // namespace

core_api::CoreResult<std::vector<core_api::ReportFileInfo>> RealCore::report_files(
    const core_api::ReportRequest& request) {
  if (b::entries().func_report_files == nullptr) return core_api::StubCore::report_files(request);
  // Converts the request afresh on each call; nothing is kept for a later build_report.
  auto r = b::report_files(to_wire_request(request));
  if (!r) return failed<std::vector<core_api::ReportFileInfo>>(r.error());
  return from_wire(std::move(*r));
}

core_api::CoreResult<core_api::BuiltReport> RealCore::build_report(
    const core_api::ReportRequest& request) {
  if (b::entries().func_build_report == nullptr) return core_api::StubCore::build_report(request);
  auto r = b::build_report(to_wire_request(request));
  if (!r) return failed<core_api::BuiltReport>(r.error());
  // The result is put together field by field because each part crosses differently: the id is
  // moved, the archive is copied byte by byte from its range, which keeps zero bytes, and the file
  // list goes through from_wire. All three read from r, so they have to stay behind the error
  // check.
  core_api::BuiltReport out;
  out.id = std::move(r->id);
  out.zip.assign(r->zip.begin(), r->zip.end());
  out.files = from_wire(std::move(r->files));
  return out;
}

std::string RealCore::anonymize_markdown(const std::string& markdown) {
  if (b::entries().func_anonymize_markdown == nullptr)
    return core_api::StubCore::anonymize_markdown(markdown);
  return b::anonymize_markdown(markdown);
}

std::string RealCore::core_version() {
  // With a null entry the string is StubCore's, so a version text alone does not show that the
  // bindings answered.
  if (b::entries().func_core_version == nullptr) return core_api::StubCore::core_version();
  return b::core_version();
}

std::string RealCore::link_preview_html(const std::string& markdown,
                                        const std::optional<std::string>& anchor,
                                        const std::optional<std::string>& document) {
  if (b::entries().func_link_preview_html == nullptr)
    return core_api::StubCore::link_preview_html(markdown, anchor, document);
  // anchor and document are both optional strings, so their order is not protected by the types.
  // The Markdown comes first, as in section_markdown.
  return b::link_preview_html(markdown, anchor, document);
}

std::string RealCore::resolve_code_ref(const std::string& document, const std::string& path) {
  if (b::entries().func_resolve_code_ref == nullptr)
    return core_api::StubCore::resolve_code_ref(document, path);
  // Unlike resolve_local_target, this returns a plain string and no optional, so there is no
  // separate value for "nothing found" at this level.
  return b::resolve_code_ref(document, path);
}

core_api::CoreResult<std::string> RealCore::review_share(
    const std::string& document, const std::string& markdown, core_api::ShareAudience audience,
    bool all, const core_api::ShareContextRecord& context, const std::string& date) {
  if (b::entries().func_review_share == nullptr)
    return core_api::StubCore::review_share(document, markdown, audience, all, context, date);
  // The date is text supplied by the caller; no clock is read here. The audience needs to_wire and
  // the context record needs to(), while the flag and the strings pass unchanged.
  auto r = b::review_share(document, markdown, to_wire<b::ShareAudience>(audience), all,
                           to(context), date);
  if (!r) return failed<std::string>(r.error());
  return std::move(*r);
}

core_api::CoreResult<std::string> RealCore::review_short_prompt(const std::string& document) {
  if (b::entries().func_review_short_prompt == nullptr)
    return core_api::StubCore::review_short_prompt(document);
  auto r = b::review_short_prompt(document);
  if (!r) return failed<std::string>(r.error());
  return std::move(*r);
}

std::string RealCore::note_action_name(core_api::NoteAction action) {
  if (b::entries().func_note_action_name == nullptr)
    return core_api::StubCore::note_action_name(action);
  // The app's enum has to become the bindings' enum before the call. note_action_rule does the
  // same, so both always translate an action alike.
  return b::note_action_name(to_wire<b::NoteAction>(action));
}

// --- link policy and remote images (webkit host) ---
std::optional<core_api::RemoteLinkRecord> RealCore::parse_remote_link(
    const std::string& url, const std::vector<std::string>& hosts) {
  if (b::entries().func_parse_remote_link == nullptr)
    return core_api::StubCore::parse_remote_link(url, hosts);
  auto got = b::parse_remote_link(url, hosts);
  // Nothing recognised in the URL is an ordinary answer and not an error. The return also keeps
  // the lines below from reading an empty optional.
  if (!got) return std::nullopt;
  core_api::RemoteLinkRecord r;
  // Only gitLab is tested for, and any other value becomes github. The kind below is treated
  // differently: there an unmatched value ends the call without a link.
  r.forge = got->forge == b::RemoteForge::gitLab ? core_api::RemoteForge::gitlab
                                                 : core_api::RemoteForge::github;
  r.host = std::move(got->host);
  r.project = std::move(got->project);
  r.ref_and_path = std::move(got->refAndPath);
  // The cases are matched by name, so the two enums need not share their numbering. A new kind
  // needs its own case here before the app can see it. Leaving through the default discards the
  // fields already filled in r, so no half-filled record gets out.
  switch (got->kind) {
    case b::RemoteLinkKind::repo:
      r.kind = core_api::RemoteLinkKind::repo;
      break;
    case b::RemoteLinkKind::tree:
      r.kind = core_api::RemoteLinkKind::tree;
      break;
    case b::RemoteLinkKind::blob:
      r.kind = core_api::RemoteLinkKind::blob;
      break;
    case b::RemoteLinkKind::raw:
      r.kind = core_api::RemoteLinkKind::raw;
      break;
    case b::RemoteLinkKind::request:
      r.kind = core_api::RemoteLinkKind::request;
      break;
    default:
      return std::nullopt;  // a kind this app does not know serves nothing
  }
  // Set for each kind that passed the switch, not only for the request kind.
  r.request = got->request;
  return r;
}

std::vector<core_api::RefCandidate> RealCore::remote_ref_candidates(
    const std::vector<std::string>& segments) {
  if (b::entries().func_remote_ref_candidates == nullptr)
    return core_api::StubCore::remote_ref_candidates(segments);
  std::vector<core_api::RefCandidate> out;
  // The loop runs over a temporary list, which the language keeps alive until the loop ends, so
  // moving strings out of its elements is allowed. The candidates keep the order in which the
  // bindings returned them.
  for (auto& c : b::remote_ref_candidates(segments))
    out.push_back(core_api::RefCandidate{std::move(c.gitRef), std::move(c.path)});
  return out;
}

std::optional<std::string> RealCore::normalize_host(const std::string& authority) {
  if (b::entries().func_normalize_host == nullptr)
    return core_api::StubCore::normalize_host(authority);
  return b::normalize_host(authority);
}

// relative is a list of strings here and in mirror_wants_file, while mirror_is_config takes one
// name. All three answer with a bare bool, which leaves no room for an error.
bool RealCore::mirror_is_listed_document(const std::vector<std::string>& relative) {
  if (b::entries().func_mirror_is_listed_document == nullptr)
    return core_api::StubCore::mirror_is_listed_document(relative);
  return b::mirror_is_listed_document(relative);
}

bool RealCore::mirror_wants_file(const std::vector<std::string>& relative, bool images) {
  if (b::entries().func_mirror_wants_file == nullptr)
    return core_api::StubCore::mirror_wants_file(relative, images);
  return b::mirror_wants_file(relative, images);
}

bool RealCore::mirror_is_config(const std::string& name) {
  if (b::entries().func_mirror_is_config == nullptr)
    return core_api::StubCore::mirror_is_config(name);
  return b::mirror_is_config(name);
}

std::optional<std::string> RealCore::mirror_inherit_target(const std::string& config,
                                                           const std::string& text) {
  if (b::entries().func_mirror_inherit_target == nullptr)
    return core_api::StubCore::mirror_inherit_target(config, text);
  // Both arguments are strings, so only their order tells the config from its text.
  return b::mirror_inherit_target(config, text);
}

std::optional<std::string> RealCore::mirror_review_sidecar(const std::string& document) {
  if (b::entries().func_mirror_review_sidecar == nullptr)
    return core_api::StubCore::mirror_review_sidecar(document);
  return b::mirror_review_sidecar(document);
}

std::string RealCore::note_action_rule(core_api::NoteAction action) {
  if (b::entries().func_note_action_rule == nullptr)
    return core_api::StubCore::note_action_rule(action);
  return b::note_action_rule(to_wire<b::NoteAction>(action));
}

}  // namespace quarnel::app::core_bindings
