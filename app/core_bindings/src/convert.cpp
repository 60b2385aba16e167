/*
 * Copies records between the app's own types and the bindings' types, field by field. The to
 * overloads read an app record and build a wire record for a call; the from overloads take a wire
 * record that came back and move its strings and lists into an app record. Enum fields pass
 * through to_wire and from_wire, which shift the case number by one. Nothing is kept between calls
 * and no range is checked here, so fields listed in the wrong order can show up as wrong data
 * instead of a compile error.
 */
#include "convert.hpp"

namespace quarnel::app::core_bindings::convert {

// Flattens the two kinds of failure a binding call can end in into the one error type the app
// handles. An error the core declared keeps its own kind and message, so callers can still tell
// the cases apart.
core_api::CoreError error_of(const b::Failure<b::QuarnelStudioError>& f) {
  if (const auto* declared = std::get_if<b::QuarnelStudioError>(&f))
    return core_api::CoreError{from_wire<core_api::CoreErrorKind>(declared->kind),
                               declared->message};
  // Reached only when the failure is not a declared one. The kind becomes internal, and the finer
  // InternalErrorKind survives only in the text description() makes of it. std::get would throw if
  // the variant held a third alternative.
  return core_api::CoreError{core_api::CoreErrorKind::internal,
                             std::get<b::BindingInternalError>(f).description()};
}

std::vector<b::Block> to(const std::vector<core_api::Block>& blocks) {
  std::vector<b::Block> out;
  out.reserve(blocks.size());
  // The braces fill the wire record by position. The two line numbers come one after the other, so
  // swapping them would still compile.
  for (const auto& x : blocks) out.push_back({x.hash, x.start_line, x.end_line});
  return out;
}

std::optional<b::ReadAtRecord> to(const std::optional<core_api::ReadAtRecord>& r) {
  // An absent record stays absent on the wire; it is not sent as a record with empty fields.
  if (!r) return std::nullopt;
  return b::ReadAtRecord{r->ref_name, r->commit};
}

std::vector<b::CheckIssue> to(const std::vector<core_api::CheckIssue>& issues) {
  std::vector<b::CheckIssue> out;
  out.reserve(issues.size());
  for (const auto& i : issues)
    out.push_back({to_wire<b::CheckIssueSeverity>(i.severity), i.code, i.message, i.line, i.column,
                   i.length});
  return out;
}

b::ShareContextRecord to(const core_api::ShareContextRecord& c) {
  // The remote part starts out absent and is filled only when the app's record has one, so a local
  // document crosses with no remote at all.
  b::ShareContextRecord out{c.title, c.display_path, std::nullopt};
  if (c.remote) {
    const auto& r = *c.remote;
    out.remote = b::RemoteSourceRecord{to_wire<b::RemoteForge>(r.forge),
                                       r.host,
                                       r.project,
                                       r.path,
                                       r.ref_name,
                                       r.commit,
                                       r.request};
  }
  return out;
}

b::WorkspaceOptions to(const core_api::WorkspaceOptions& o) {
  return {o.include_cloud_placeholders};
}

std::vector<b::SettingOverride> to(const std::vector<core_api::SettingOverride>& overrides) {
  std::vector<b::SettingOverride> out;
  out.reserve(overrides.size());
  for (const auto& o : overrides) out.push_back({o.key, o.value});
  return out;
}

std::vector<b::RenderedDiagram> to(const std::vector<core_api::RenderedDiagram>& diagrams) {
  std::vector<b::RenderedDiagram> out;
  out.reserve(diagrams.size());
  for (const auto& d : diagrams) {
    // The app keeps PNG data in a string and the wire wants bytes, so the characters are copied
    // over one by one. Absent and empty stay distinct: no png gives nullopt, while an empty string
    // gives a present, empty byte list.
    std::optional<b::Bytes> png;
    if (d.png) png.emplace(d.png->begin(), d.png->end());
    out.push_back({d.hash, d.svg, std::move(png), d.width, d.height});
  }
  return out;
}

// Takes the wire result apart: text and lists are moved out, numbers and flags are copied. The
// argument is spent afterwards and should not be read again.
core_api::RenderResult from(b::RenderResult&& r) {
  core_api::RenderResult out;
  out.html = std::move(r.html);
  out.outline.reserve(r.outline.size());
  for (auto& e : r.outline)
    out.outline.push_back({e.level, std::move(e.text), std::move(e.id), e.line});
  out.references.reserve(r.references.size());
  for (auto& x : r.references)
    out.references.push_back(
        {from_wire<core_api::ReferenceKind>(x.kind), std::move(x.target), x.line});
  out.blocks.reserve(r.blocks.size());
  for (auto& x : r.blocks) out.blocks.push_back({std::move(x.hash), x.startLine, x.endLine});
  out.words = r.words;
  // Filled by position, so this order has to follow the fields of the app's table settings.
  out.tables = {r.tables.wide, r.tables.zebra, r.tables.hover, r.tables.sticky, r.tables.tint};
  out.lang = std::move(r.lang);
  return out;
}

core_api::ReviewNotes from(b::ReviewNotes&& r) {
  core_api::ReviewNotes out;
  out.instruction = std::move(r.instruction);
  out.notes.reserve(r.notes.size());
  for (auto& n : r.notes) {
    core_api::Note note;
    note.id = std::move(n.id);
    // The three enums of a note are separate types with separate numbering. Each must be converted
    // to its own app type, as the shift by one works on any enum and would not notice a mix-up.
    note.kind = from_wire<core_api::NoteKind>(n.kind);
    note.action = from_wire<core_api::NoteAction>(n.action);
    note.note = std::move(n.note);
    note.quote = std::move(n.quote);
    note.start_line = n.startLine;
    note.end_line = n.endLine;
    note.heading_path = std::move(n.headingPath);
    note.status = from_wire<core_api::NoteStatus>(n.status);
    note.orphaned = n.orphaned;
    note.thread.reserve(n.thread.size());
    for (auto& m : n.thread) note.thread.push_back({m.fromAgent, std::move(m.text)});
    // The note is moved into the list last, once its thread is complete, because the local is
    // spent after this.
    out.notes.push_back(std::move(note));
  }
  return out;
}

core_api::DocumentStatus from(b::DocumentStatus&& s) {
  core_api::DocumentStatus out;
  out.project_name = std::move(s.projectName);
  out.project_version = std::move(s.projectVersion);
  out.version_source = std::move(s.versionSource);
  out.sources = std::move(s.sources);
  out.branch = std::move(s.branch);
  out.dirty = s.dirty;
  out.file_dirty = s.fileDirty;
  out.front_matter_version = std::move(s.frontMatterVersion);
  out.drift = std::move(s.drift);
  out.warnings = std::move(s.warnings);
  return out;
}

core_api::CheckIssue from(b::CheckIssue&& i) {
  return {from_wire<core_api::CheckIssueSeverity>(i.severity),
          std::move(i.code),
          std::move(i.message),
          i.line,
          i.column,
          i.length};
}

core_api::FileCommit from(b::FileCommit&& c) {
  // The field is spelled short_ since short is a keyword in C++. Four values in a row are moved by
  // position here, so their order carries the meaning.
  return {std::move(c.id), std::move(c.short_), std::move(c.summary), std::move(c.author), c.time};
}

core_api::CommitsSince from(b::CommitsSince&& c) {
  // The nested commits go through a container template in convert.hpp, which calls the FileCommit
  // overload above for each element.
  return {from(std::move(c.commits)), c.total, std::move(c.authors)};
}

core_api::KeyHelpGroup from(b::KeyHelpGroup&& g) {
  core_api::KeyHelpGroup out;
  out.title = std::move(g.title);
  out.rows.reserve(g.rows.size());
  for (auto& r : g.rows) out.rows.push_back({std::move(r.keys), std::move(r.description)});
  return out;
}

core_api::LocalTarget from(b::LocalTarget&& t) { return {std::move(t.path), std::move(t.anchor)}; }

core_api::WorkspaceTree from(b::WorkspaceTree&& t) {
  core_api::WorkspaceTree out;
  out.site_name = std::move(t.siteName);
  out.root = std::move(t.root);
  out.config = std::move(t.config);
  out.items.reserve(t.items.size());
  // Items are appended in the order they arrive, and parent and depth are copied unchanged, so
  // whatever relation they have to that order is preserved.
  for (auto& i : t.items)
    out.items.push_back({std::move(i.id), i.parent, i.depth,
                         from_wire<core_api::TreeItemKind>(i.kind), std::move(i.title),
                         std::move(i.path), std::move(i.url), i.missing, std::move(i.warning),
                         i.downloaded});
  out.warnings = std::move(t.warnings);
  out.truncated = t.truncated;
  out.newest = std::move(t.newest);
  return out;
}

// Rebuilds three nested levels: files, their hits, and the ranges within each hit. Each level is
// filled completely before it is moved into the one above. A file with two hits gets both pushed
// into file.hits before the file itself joins out.files.
core_api::SearchResults from(b::SearchResults&& r) {
  core_api::SearchResults out;
  out.truncated = r.truncated;
  out.files.reserve(r.files.size());
  for (auto& f : r.files) {
    core_api::SearchFile file{std::move(f.path), std::move(f.title), {}};
    file.hits.reserve(f.hits.size());
    for (auto& h : f.hits) {
      core_api::SearchHit hit{h.line, std::move(h.section), std::move(h.excerpt), {}};
      hit.ranges.reserve(h.ranges.size());
      for (const auto& range : h.ranges) hit.ranges.push_back({range.start, range.end});
      file.hits.push_back(std::move(hit));
    }
    out.files.push_back(std::move(file));
  }
  return out;
}

core_api::QuickOpenHit from(b::QuickOpenHit&& h) {
  return {std::move(h.path), std::move(h.anchor), std::move(h.title), std::move(h.heading)};
}

core_api::FileIssues from(b::FileIssues&& f) {
  // The issues are converted one at a time by the CheckIssue overload, reached through a container
  // template in convert.hpp.
  return {std::move(f.path), std::move(f.rel), from(std::move(f.issues))};
}

core_api::DiagramSource from(b::DiagramSource&& d) {
  return {std::move(d.kind), std::move(d.hash), std::move(d.source)};
}

// Turns the wire's variant into a kind plus a path. Only a page carries a path; for the other two
// kinds it is left empty, so callers must look at the kind first.
core_api::DocumentStep from(b::DocumentStep&& s) {
  if (auto* page = std::get_if<b::DocumentStep::Page>(&s.value))
    return {core_api::DocumentStep::Kind::page, std::move(page->path)};
  if (std::holds_alternative<b::DocumentStep::End>(s.value))
    return {core_api::DocumentStep::Kind::end, {}};
  // This is the fallback for whatever is neither Page nor End, so a further alternative in the
  // variant would also arrive here as not_listed.
  return {core_api::DocumentStep::Kind::not_listed, {}};
}

core_api::FolderChanges from(b::FolderChanges&& c) {
  core_api::FolderChanges out;
  out.baseline = std::move(c.baseline);
  out.since_exact = c.sinceExact;
  out.more = c.more;
  out.documents.reserve(c.documents.size());
  // The path and the previous path are neighbours in this positional list; exchanging them would
  // reverse a rename without a compile error.
  for (auto& d : c.documents)
    out.documents.push_back({std::move(d.path), std::move(d.previousPath),
                             from_wire<core_api::ChangeStatus>(d.status), d.commits,
                             std::move(d.authors), d.newest});
  return out;
}

}  // namespace quarnel::app::core_bindings::convert
