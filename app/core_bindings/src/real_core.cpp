#include "quarnel/app/real_core.hpp"

#include "core_bindings.hpp"

namespace quarnel::app {

namespace b = bindings;

namespace {

CoreErrorKind kind_of(b::QuarnelStudioError::Case c) {
    using C = b::QuarnelStudioError::Case;
    switch (c) {
    case C::Internal: return CoreErrorKind::internal;
    case C::Io: return CoreErrorKind::io;
    case C::NoAccess: return CoreErrorKind::no_access;
    case C::Review: return CoreErrorKind::review;
    case C::Export: return CoreErrorKind::export_error;
    case C::ExportRefused: return CoreErrorKind::export_refused;
    case C::Search: return CoreErrorKind::search;
    case C::SyncBusy: return CoreErrorKind::sync_busy;
    case C::Format: return CoreErrorKind::format;
    case C::NeedsUpdate: return CoreErrorKind::needs_update;
    case C::Refused: return CoreErrorKind::refused;
    }
    return CoreErrorKind::internal;
}

// A failure of the crossing is the core's internal failure to the app.
CoreError error_of(const b::Failure<b::QuarnelStudioError>& f) {
    if (const auto* declared = std::get_if<b::QuarnelStudioError>(&f)) return CoreError{kind_of(declared->kind), declared->message};
    return CoreError{CoreErrorKind::internal, std::get<b::BindingInternalError>(f).description()};
}

BlockChangeKind from(b::BlockChangeKind k) {
    switch (k) {
    case b::BlockChangeKind::added: return BlockChangeKind::added;
    case b::BlockChangeKind::modified: return BlockChangeKind::modified;
    case b::BlockChangeKind::removed: return BlockChangeKind::removed;
    }
    return BlockChangeKind::modified;
}

b::BlockChangeKind to(BlockChangeKind k) {
    switch (k) {
    case BlockChangeKind::added: return b::BlockChangeKind::added;
    case BlockChangeKind::modified: return b::BlockChangeKind::modified;
    case BlockChangeKind::removed: return b::BlockChangeKind::removed;
    }
    return b::BlockChangeKind::modified;
}

ReferenceKind from(b::ReferenceKind k) {
    switch (k) {
    case b::ReferenceKind::image: return ReferenceKind::image;
    case b::ReferenceKind::link: return ReferenceKind::link;
    case b::ReferenceKind::data: return ReferenceKind::data;
    }
    return ReferenceKind::link;
}

std::vector<b::Block> to(const std::vector<Block>& blocks) {
    std::vector<b::Block> out;
    out.reserve(blocks.size());
    for (const auto& x : blocks) out.push_back({x.hash, x.start_line, x.end_line});
    return out;
}

RenderResult from(b::RenderResult&& r) {
    RenderResult out;
    out.html = std::move(r.html);
    out.outline.reserve(r.outline.size());
    for (auto& e : r.outline) out.outline.push_back({e.level, std::move(e.text), std::move(e.id), e.line});
    out.references.reserve(r.references.size());
    for (auto& x : r.references) out.references.push_back({from(x.kind), std::move(x.target), x.line});
    out.blocks.reserve(r.blocks.size());
    for (auto& x : r.blocks) out.blocks.push_back({std::move(x.hash), x.startLine, x.endLine});
    out.words = r.words;
    out.tables = {r.tables.wide, r.tables.zebra, r.tables.hover, r.tables.sticky, r.tables.tint};
    out.lang = std::move(r.lang);
    return out;
}

}  // namespace

CoreResult<RenderResult> RealCore::render(const std::string& markdown, const std::optional<std::string>& document) {
    if (b::entries().func_render == nullptr) return StubCore::render(markdown, document);
    auto r = b::render(markdown, document);
    if (!r) return std::unexpected(error_of(r.error()));
    return from(std::move(*r));
}

CoreResult<std::vector<BlockChange>> RealCore::diff_blocks(const std::vector<Block>& old_blocks,
                                                           const std::vector<Block>& new_blocks) {
    if (b::entries().func_diff_blocks == nullptr) return StubCore::diff_blocks(old_blocks, new_blocks);
    auto r = b::diff_blocks(to(old_blocks), to(new_blocks));
    if (!r) return std::unexpected(error_of(r.error()));
    std::vector<BlockChange> out;
    out.reserve(r->size());
    for (const auto& c : *r) out.push_back({from(c.kind), c.startLine, c.endLine});
    return out;
}

std::vector<ChangeDescription> RealCore::describe_changes(const std::string& markdown,
                                                          const std::vector<BlockChange>& changes,
                                                          const std::optional<std::string>& document) {
    if (b::entries().func_describe_changes == nullptr) return StubCore::describe_changes(markdown, changes, document);
    std::vector<b::BlockChange> in;
    in.reserve(changes.size());
    for (const auto& c : changes) in.push_back({to(c.kind), c.start_line, c.end_line});
    auto described = b::describe_changes(markdown, in, document);
    std::vector<ChangeDescription> out;
    out.reserve(described.size());
    for (auto& d : described)
        out.push_back({from(d.kind), d.startLine, d.endLine, std::move(d.section), std::move(d.excerpt)});
    return out;
}

CoreResult<std::string> RealCore::read_document_text(const std::string& path) {
    if (b::entries().func_read_document_text == nullptr) return StubCore::read_document_text(path);
    auto r = b::read_document_text(path);
    if (!r) return std::unexpected(error_of(r.error()));
    return std::move(*r);
}

std::string RealCore::review_file_path(const std::string& document) {
    if (b::entries().func_review_file_path == nullptr) return StubCore::review_file_path(document);
    return b::review_file_path(document);
}

std::vector<std::string> RealCore::document_extensions() {
    if (b::entries().func_document_extensions == nullptr) return StubCore::document_extensions();
    return b::document_extensions();
}

std::vector<std::string> RealCore::data_extensions() {
    if (b::entries().func_data_extensions == nullptr) return StubCore::data_extensions();
    return b::data_extensions();
}

std::vector<std::string> RealCore::image_extensions() {
    if (b::entries().func_image_extensions == nullptr) return StubCore::image_extensions();
    return b::image_extensions();
}

CoreResult<std::vector<ComparedChange>> RealCore::compare_blocks(const std::vector<Block>& old_blocks,
                                                                 const std::vector<Block>& new_blocks) {
    if (b::entries().func_compare_blocks == nullptr) return StubCore::compare_blocks(old_blocks, new_blocks);
    auto r = b::compare_blocks(to(old_blocks), to(new_blocks));
    if (!r) return std::unexpected(error_of(r.error()));
    std::vector<ComparedChange> out;
    out.reserve(r->size());
    for (const auto& c : *r) out.push_back({from(c.kind), c.startLine, c.endLine, c.oldStartLine, c.oldEndLine});
    return out;
}

std::optional<std::string> RealCore::section_markdown(const std::string& markdown, const std::string& heading,
                                                      const std::optional<std::string>& document) {
    if (b::entries().func_section_markdown == nullptr) return StubCore::section_markdown(markdown, heading, document);
    return b::section_markdown(markdown, heading, document);
}

}  // namespace quarnel::app
