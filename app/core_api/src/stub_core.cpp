#include "quarnel/app/stub_core.hpp"

#include <algorithm>

#include "quarnel/util/fsutil.hpp"

namespace quarnel::app {

CoreResult<RenderResult> StubCore::render(const std::string&, const std::optional<std::string>&) {
    return std::unexpected(CoreError{CoreErrorKind::internal, "Rendering is not available in this build."});
}

CoreResult<std::vector<BlockChange>> StubCore::diff_blocks(const std::vector<Block>&, const std::vector<Block>&) {
    return std::vector<BlockChange>{};
}

std::vector<ChangeDescription> StubCore::describe_changes(const std::string&, const std::vector<BlockChange>&,
                                                          const std::optional<std::string>&) {
    return {};
}

CoreResult<std::string> StubCore::read_document_text(const std::string& path) {
    auto text = fsutil::read_document(path);
    if (!text) {
        const auto kind = text.error().kind == IoErrorKind::PermissionDenied ? CoreErrorKind::no_access : CoreErrorKind::io;
        return std::unexpected(CoreError{kind, text.error().message});
    }
    return *text;
}

std::string StubCore::review_file_path(const std::string& document) {
    // The sidecar sits beside the document: its folder, its stem, then ".review.md".
    const auto slash = document.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : document.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? document : document.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return folder + name + ".review.md";
}

std::vector<std::string> StubCore::document_extensions() {
    return {"md", "markdown", "mdown", "mkd", "mkdn", "adoc", "asciidoc"};
}

std::vector<std::string> StubCore::data_extensions() { return {"csv", "tsv", "json"}; }

std::vector<std::string> StubCore::image_extensions() {
    return {"png", "jpg", "jpeg", "gif", "webp", "svg", "avif", "heic", "heif", "bmp", "ico", "tif", "tiff"};
}

void FakeCore::log(const char* name) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(name);
}

// --- StubCore: reading history and deep links (docfiles) ---

// --- StubCore: document model, review notes and Git (model) ---

// --- StubCore: preview controller: keymaps, sections, reports, links (page bridge and preview behaviours) ---

// --- StubCore: link policy and remote images (webkit host) ---

// --- StubCore: workspace (folder windows) ---


std::vector<std::string> FakeCore::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t FakeCore::count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), name));
}

CoreResult<RenderResult> FakeCore::render(const std::string& markdown, const std::optional<std::string>& document) {
    log("render");
    return on_render ? on_render(markdown, document) : StubCore::render(markdown, document);
}

CoreResult<std::vector<BlockChange>> FakeCore::diff_blocks(const std::vector<Block>& a, const std::vector<Block>& b) {
    log("diffBlocks");
    return on_diff_blocks ? on_diff_blocks(a, b) : StubCore::diff_blocks(a, b);
}

std::vector<ChangeDescription> FakeCore::describe_changes(const std::string& markdown, const std::vector<BlockChange>& c,
                                                          const std::optional<std::string>& document) {
    log("describeChanges");
    return on_describe_changes ? on_describe_changes(markdown, c) : StubCore::describe_changes(markdown, c, document);
}

CoreResult<std::string> FakeCore::read_document_text(const std::string& path) {
    log("readDocumentText");
    return on_read_document_text ? on_read_document_text(path) : StubCore::read_document_text(path);
}

std::string FakeCore::review_file_path(const std::string& document) {
    log("reviewFilePath");
    return StubCore::review_file_path(document);
}

std::vector<std::string> FakeCore::document_extensions() {
    log("documentExtensions");
    return StubCore::document_extensions();
}

// --- FakeCore: reading history and deep links (docfiles) ---

// --- FakeCore: document model, review notes and Git (model) ---

// --- FakeCore: preview controller: keymaps, sections, reports, links (page bridge and preview behaviours) ---

// --- FakeCore: link policy and remote images (webkit host) ---

// --- FakeCore: workspace (folder windows) ---

}  // namespace quarnel::app
