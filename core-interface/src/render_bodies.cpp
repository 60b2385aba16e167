// The preview's main road: render, the block diffs and the change descriptions.

#include <string>
#include <string_view>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/docbuild/describe.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/export/standalone.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/history/compare.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/render/section.hpp"
#include "quarnel/site/render_document.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::ffi::render {

namespace core = ::quarnel::render;

// Carries the preview's rendering, block comparison and change description calls to the core,
// converting the arguments on the way in and the results on the way out. A render with a document
// path goes through the site's renderer; without one it uses the plain core renderer. Bodies that
// return a Result run inside guarded, while the others return plain values. The link preview
// shortens its source before rendering it, and the quick look page is built by the export code
// instead.
Result<RenderResult> render(std::string markdown, std::optional<std::string> document) {
  return guarded([&]() -> Result<RenderResult> {
    if (document)
      return convert::to_ffi(
          quarnel::site::render_document(markdown, std::filesystem::path(*document)));
    return convert::to_ffi(core::render(markdown));
  });
}

Result<std::vector<BlockChange>> diff_blocks(std::vector<Block> old, std::vector<Block> new_) {
  return guarded([&]() -> Result<std::vector<BlockChange>> {
    const auto a = convert::to_core(std::move(old));
    const auto b = convert::to_core(std::move(new_));
    return convert::each<BlockChange>(::quarnel::render::diff_blocks(a, b));
  });
}

// Takes the same two lists as diff_blocks, but asks the history comparison, whose changes have a
// record type of their own.
Result<std::vector<ComparedChange>> compare_blocks(std::vector<Block> old,
                                                   std::vector<Block> new_) {
  return guarded([&]() -> Result<std::vector<ComparedChange>> {
    const auto a = convert::to_core(std::move(old));
    const auto b = convert::to_core(std::move(new_));
    return convert::each<ComparedChange>(::quarnel::history::compare_blocks(a, b));
  });
}

Result<Comparison> compare_versions(std::string old, std::string new_,
                                    std::optional<std::string> document) {
  return guarded([&]() -> Result<Comparison> {
    auto found = ::quarnel::history::compare_versions(old, new_, convert::opt_path(document));
    // The parts of found are moved out one by one, so found must not be read after this.
    Comparison out;
    out.changes = convert::each<ComparedChange>(std::move(found.changes));
    out.oldHtml = std::move(found.old_html);
    return out;
  });
}

std::vector<ChangeDescription> describe_changes(std::string markdown,
                                                std::vector<BlockChange> changes,
                                                std::optional<std::string> document) {
  // The interface and the core each have a type named BlockChange, so the list is rebuilt in the
  // core's type before the call.
  std::vector<::quarnel::render::BlockChange> list;
  list.reserve(changes.size());
  for (const auto& c : changes) list.push_back(convert::to_core(c));
  // Format and dialect both come from the document's path, so the same text can be described
  // differently for another path.
  const auto kind = convert::kind_of(document);
  std::vector<ChangeDescription> out;
  for (auto& d :
       ::quarnel::docbuild::describe_changes_with(markdown, kind.format, kind.dialect, list)) {
    // The values are matched to ChangeDescription by position, so they must stay in its declared
    // field order.
    out.push_back({convert::to_ffi(d.kind), d.start_line, d.end_line, std::move(d.section),
                   std::move(d.excerpt)});
  }
  return out;
}

}  // namespace quarnel::ffi::render

namespace quarnel::ffi::misc {

namespace {

// Past this many bytes the preview stops at the next line and says so.
constexpr std::size_t kPreviewBytes = 1500;

// Copies whole lines only, so one long line is never cut and the result can pass the limit. With
// lines of 1000 bytes, the first leaves 1001 bytes and the second 2002; if text remains, a third
// round adds the ellipsis and stops.
std::string preview_excerpt(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Tested only while text remains, so a text whose last line crosses the limit gets no
    // ellipsis.
    if (out.size() > kPreviewBytes) {
      out += "\n\u2026\n";
      break;
    }
    std::size_t end = text.find('\n', pos);
    // Worked out before end is replaced below: npos + 1 wraps to 0 and would start the text over.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Only a line closed by a newline loses its carriage return; one at the very end of the text
    // is kept.
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += line;
    out += '\n';
    pos = next;
  }
  return out;
}

}  // namespace

std::string link_preview_html(std::string markdown, std::optional<std::string> anchor,
                              std::optional<std::string> document) {
  const auto kind = convert::kind_of(document);
  // Declared outside the if because source may be a view into its text and must not outlive it.
  std::optional<structure::section::HeadingSection> cut;
  if (anchor) cut = quarnel::render::section_with(markdown, *anchor, kind.dialect);
  // Without an anchor, or when no section is found for it, the preview starts from the top of the
  // document.
  const std::string_view source =
      cut ? std::string_view(cut->markdown) : std::string_view(markdown);
  return ::quarnel::render::render_with(preview_excerpt(source), util::format::Format::Markdown,
                                        kind.dialect)
      .html;
}

Result<std::string> quick_look_html(std::string markdown, std::optional<std::string> document) {
  return guarded([&]() -> Result<std::string> {
    // The path only tells the format: the page carries nothing of the document's folder
    // (no site settings, images or diagrams), so a previewer shows it as it stands.
    ::quarnel::exports::ExportOptions options;
    options.format = util::format::of_opt(convert::opt_path(document));
    auto page = ::quarnel::exports::html::html(markdown, options);
    // A page that could not be made comes back as an empty string, not as an error.
    return page ? std::move(*page) : std::string();
  });
}

}  // namespace quarnel::ffi::misc
