#include "quarnel/history/compare.hpp"

#include "quarnel/render/render.hpp"
#include "quarnel/util/format.hpp"
#include "quarnel/site/dialect_for.hpp"

#include <system_error>
#include <thread>

namespace quarnel::history {

namespace {

render::RenderResult render_as_preview(std::string_view text,
                                       const std::optional<std::filesystem::path>& document) {
  if (!document)
    return render::render_styled(text, util::format::Format::Markdown,
                                 structure::dialect::Dialect{}, render::Style::Preview);
  // Looked up for each text: the folder's configuration may change between the two.
  return render::render_styled(text, util::format::of(*document), site::dialect_for(*document),
                               render::Style::Preview);
}

}  // namespace

std::vector<render::ComparedChange> compare_blocks(std::span<const render::Block> old_blocks,
                                                   std::span<const render::Block> new_blocks) {
  return render::diff_blocks_paired(old_blocks, new_blocks);
}

Comparison compare_versions(std::string_view old_text, std::string_view new_text,
                            const std::optional<std::filesystem::path>& document) {
  // The two renders share nothing, and the reader waits for both: the older one runs
  // on a thread of its own. Without a thread to be had, they run one after the other.
  render::RenderResult before;
  render::RenderResult after;
  std::jthread older;
  try {
    older = std::jthread([&] { before = render_as_preview(old_text, document); });
  } catch (const std::system_error&) {
    before = render_as_preview(old_text, document);
  }
  after = render_as_preview(new_text, document);
  if (older.joinable()) older.join();
  Comparison out;
  out.changes = render::diff_blocks_paired(before.blocks, after.blocks);
  out.old_html = std::move(before.html);
  return out;
}

}  // namespace quarnel::history
