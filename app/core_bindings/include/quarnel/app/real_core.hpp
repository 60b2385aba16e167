#pragma once
// The CoreApi over the core library: each operation the library exports goes through the
// generated bindings; the others keep StubCore's neutral answers until their family is on.

#include "quarnel/app/stub_core.hpp"

namespace quarnel::app {

class RealCore : public StubCore {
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
    CoreResult<std::vector<ComparedChange>> compare_blocks(const std::vector<Block>& old_blocks,
                                                           const std::vector<Block>& new_blocks) override;
    std::optional<std::string> section_markdown(const std::string& markdown, const std::string& heading,
                                                const std::optional<std::string>& document) override;
};

}  // namespace quarnel::app
