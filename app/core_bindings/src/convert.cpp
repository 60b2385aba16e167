#include "convert.hpp"

namespace quarnel::app::convert {

CoreError error_of(const b::Failure<b::QuarnelStudioError>& f) {
    if (const auto* declared = std::get_if<b::QuarnelStudioError>(&f))
        return CoreError{from_wire<CoreErrorKind>(declared->kind), declared->message};
    return CoreError{CoreErrorKind::internal, std::get<b::BindingInternalError>(f).description()};
}

std::vector<b::Block> to(const std::vector<Block>& blocks) {
    std::vector<b::Block> out;
    out.reserve(blocks.size());
    for (const auto& x : blocks) out.push_back({x.hash, x.start_line, x.end_line});
    return out;
}

std::optional<b::ReadAtRecord> to(const std::optional<ReadAtRecord>& r) {
    if (!r) return std::nullopt;
    return b::ReadAtRecord{r->ref_name, r->commit};
}

std::vector<b::CheckIssue> to(const std::vector<CheckIssue>& issues) {
    std::vector<b::CheckIssue> out;
    out.reserve(issues.size());
    for (const auto& i : issues)
        out.push_back({to_wire<b::CheckIssueSeverity>(i.severity), i.code, i.message, i.line, i.column, i.length});
    return out;
}

RenderResult from(b::RenderResult&& r) {
    RenderResult out;
    out.html = std::move(r.html);
    out.outline.reserve(r.outline.size());
    for (auto& e : r.outline) out.outline.push_back({e.level, std::move(e.text), std::move(e.id), e.line});
    out.references.reserve(r.references.size());
    for (auto& x : r.references) out.references.push_back({from_wire<ReferenceKind>(x.kind), std::move(x.target), x.line});
    out.blocks.reserve(r.blocks.size());
    for (auto& x : r.blocks) out.blocks.push_back({std::move(x.hash), x.startLine, x.endLine});
    out.words = r.words;
    out.tables = {r.tables.wide, r.tables.zebra, r.tables.hover, r.tables.sticky, r.tables.tint};
    out.lang = std::move(r.lang);
    return out;
}

ReviewNotes from(b::ReviewNotes&& r) {
    ReviewNotes out;
    out.instruction = std::move(r.instruction);
    out.notes.reserve(r.notes.size());
    for (auto& n : r.notes) {
        Note note;
        note.id = std::move(n.id);
        note.kind = from_wire<NoteKind>(n.kind);
        note.action = from_wire<NoteAction>(n.action);
        note.note = std::move(n.note);
        note.quote = std::move(n.quote);
        note.start_line = n.startLine;
        note.end_line = n.endLine;
        note.heading_path = std::move(n.headingPath);
        note.status = from_wire<NoteStatus>(n.status);
        note.orphaned = n.orphaned;
        note.thread.reserve(n.thread.size());
        for (auto& m : n.thread) note.thread.push_back({m.fromAgent, std::move(m.text)});
        out.notes.push_back(std::move(note));
    }
    return out;
}

DocumentStatus from(b::DocumentStatus&& s) {
    DocumentStatus out;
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

CheckIssue from(b::CheckIssue&& i) {
    return {from_wire<CheckIssueSeverity>(i.severity), std::move(i.code), std::move(i.message), i.line, i.column, i.length};
}

FileCommit from(b::FileCommit&& c) {
    return {std::move(c.id), std::move(c.short_), std::move(c.summary), std::move(c.author), c.time};
}

CommitsSince from(b::CommitsSince&& c) { return {from(std::move(c.commits)), c.total, std::move(c.authors)}; }

KeyHelpGroup from(b::KeyHelpGroup&& g) {
    KeyHelpGroup out;
    out.title = std::move(g.title);
    out.rows.reserve(g.rows.size());
    for (auto& r : g.rows) out.rows.push_back({std::move(r.keys), std::move(r.description)});
    return out;
}

LocalTarget from(b::LocalTarget&& t) { return {std::move(t.path), std::move(t.anchor)}; }

}  // namespace quarnel::app::convert
