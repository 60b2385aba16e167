// Book chapters of a whole folder and stepping between the documents of one folder.

#include "quarnel/folder/book.hpp"

#include <utility>

#include "quarnel/folder/path_order.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/site/detect_site.hpp"

namespace quarnel::folder {
namespace fs = std::filesystem;

namespace {

// The depth counter is 8 bits wide, so walk holds it at this value instead of letting it wrap to
// 0, which would make a deep section look like a top-level one.
constexpr std::uint8_t kMaxDepth = 255;

}  // namespace

namespace book {

// Goes through the tree in reading order. `pending` carries the titles of sections entered but not
// yet claimed, and the next page takes them all. For section A holding section B holding pages p
// and q, p gets {A, B} at depth 2 and q gets no titles at depth 2.
void walk(const std::vector<tree::Node>& nodes, std::uint8_t depth, bool skip_not_in_nav,
          std::vector<std::string>& pending, std::vector<BookChapter>& out) {
  for (const tree::Node& node : nodes) {
    switch (node.kind) {
      case tree::Node::Kind::Section: {
        // Tested at depth 0 alone, so a nested section that happens to have this title keeps its
        // pages.
        if (depth == 0 && skip_not_in_nav && node.title == "Not in nav") break;
        const std::size_t before = pending.size();
        pending.push_back(node.title);
        const auto inner = static_cast<std::uint8_t>(depth < kMaxDepth ? depth + 1 : kMaxDepth);
        walk(node.children, inner, skip_not_in_nav, pending, out);
        // A chapter inside took the titles; otherwise the section opened none and its
        // title goes.
        if (pending.size() >= before) pending.resize(before);
        break;
      }
      case tree::Node::Kind::Page:
        // A missing page leaves `pending` untouched, so the next page that exists still opens the
        // section.
        if (node.missing) break;
        out.push_back({node.path, node.title, std::move(pending), depth});
        // A moved-from vector has an unspecified value; clearing it makes it a known empty list
        // for the pages that follow.
        pending.clear();
        break;
      case tree::Node::Kind::Link:
        break;
    }
  }
}

}  // namespace book

std::vector<BookChapter> Workspace::book_sources() const {
  const tree::Tree shown = tree();
  const bool navigation = site && site->nav;
  std::vector<std::string> pending;
  std::vector<BookChapter> out;
  book::walk(shown.nodes, 0, navigation, pending, out);
  return out;
}

namespace sequence {

std::expected<Neighbour, WorkspaceError> sibling(const fs::path& document, std::int64_t step,
                                                 Placeholders placeholders) {
  const fs::path path = site::normalize(document);
  // A bare root such as "/" names no document and has no folder to step through.
  if (!path.has_relative_path()) return Neighbour{Neighbour::Kind::NotListed, {}};
  const fs::path folder = path.parent_path();
  auto opened =
      Workspace::open_with(folder, kMaxDocuments, kMaxEntries, placeholders, Walk::Shallow);
  if (!opened) return std::unexpected(std::move(opened.error()));
  std::vector<fs::path> pages = opened->tree().pages();
  // Keeps the pages directly in the folder, whatever else the tree lists, so a step can't leave
  // it.
  std::erase_if(pages, [&](const fs::path& page) { return !path_eq(page.parent_path(), folder); });
  return step_in(pages, path, step);
}

// Steps past either end are clamped. With five pages and the document at index 1, step -3 gives
// index 0 and step 10 gives index 4. If the clamped target is the document itself, as with step 0,
// the answer is End.
Neighbour step_in(const std::vector<fs::path>& pages, const fs::path& document, std::int64_t step) {
  std::size_t p = 0;
  while (p < pages.size() && !path_eq(pages[p], document)) ++p;
  if (p == pages.size()) return {Neighbour::Kind::NotListed, {}};
  const std::size_t last = pages.size() - 1;
  std::size_t target = p;
  if (step < 0) {
    // -(step + 1) + 1 cannot overflow, even for the most negative step.
    const std::uint64_t back = static_cast<std::uint64_t>(-(step + 1)) + 1;
    target = back >= p ? 0 : p - static_cast<std::size_t>(back);
  } else {
    const auto ahead = static_cast<std::uint64_t>(step);
    // Comparing with the distance left, rather than adding first, keeps a huge step from
    // overflowing the index.
    target = ahead >= last - p ? last : p + static_cast<std::size_t>(ahead);
  }
  if (target == p) return {Neighbour::Kind::End, {}};
  return {Neighbour::Kind::Page, pages[target]};
}

}  // namespace sequence
}  // namespace quarnel::folder
