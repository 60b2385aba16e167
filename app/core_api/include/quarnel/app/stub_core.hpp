#pragma once
// Cores for running without the real one.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app {

// Neutral answers: fixed lists, computed paths, no changes; rendering is not available.
class StubCore : public CoreApi {
public:
    CoreResult<RenderResult> render(const std::string& markdown, const std::optional<std::string>& document) override;
    CoreResult<std::vector<BlockChange>> diff_blocks(const std::vector<Block>& old_blocks,
                                                     const std::vector<Block>& new_blocks) override;
    std::vector<ChangeDescription> describe_changes(const std::string& markdown, const std::vector<BlockChange>& changes,
                                                    const std::optional<std::string>& document) override;
    CoreResult<std::string> read_document_text(const std::string& path) override;
    std::string review_file_path(const std::string& document) override;
    std::vector<std::string> document_extensions() override;
    std::vector<std::string> data_extensions() override;
    std::vector<std::string> image_extensions() override;

    // --- reading history and deep links (docfiles) ---

    // --- document model, review notes and Git (model) ---

    // --- preview controller: keymaps, sections, reports, links (page bridge and preview behaviours) ---

    // --- link policy and remote images (webkit host) ---

    // --- workspace (folder windows) ---
};

// Scripted answers for model tests: set a script for an operation to answer it, others get
// the stub's answer. Every call is logged by name, from whatever thread makes it.
class FakeCore final : public StubCore {
public:
    std::function<CoreResult<RenderResult>(const std::string&, const std::optional<std::string>&)> on_render;
    std::function<CoreResult<std::vector<BlockChange>>(const std::vector<Block>&, const std::vector<Block>&)> on_diff_blocks;
    std::function<std::vector<ChangeDescription>(const std::string&, const std::vector<BlockChange>&)> on_describe_changes;
    std::function<CoreResult<std::string>(const std::string&)> on_read_document_text;

    CoreResult<RenderResult> render(const std::string& markdown, const std::optional<std::string>& document) override;
    CoreResult<std::vector<BlockChange>> diff_blocks(const std::vector<Block>& old_blocks,
                                                     const std::vector<Block>& new_blocks) override;
    std::vector<ChangeDescription> describe_changes(const std::string& markdown, const std::vector<BlockChange>& changes,
                                                    const std::optional<std::string>& document) override;
    CoreResult<std::string> read_document_text(const std::string& path) override;
    std::string review_file_path(const std::string& document) override;
    std::vector<std::string> document_extensions() override;

    // --- reading history and deep links (docfiles) ---

    // --- document model, review notes and Git (model) ---

    // --- preview controller: keymaps, sections, reports, links (page bridge and preview behaviours) ---

    // --- link policy and remote images (webkit host) ---

    // --- workspace (folder windows) ---

    std::vector<std::string> calls() const;
    std::size_t count(const std::string& name) const;

private:
    void log(const char* name);
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace quarnel::app
