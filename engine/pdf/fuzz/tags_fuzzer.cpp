// libFuzzer target over the structure tree builder: random runs of start and end markers
// of tagged elements (mis-nested, unbalanced, unknown ends), artifacts, content and frame
// groups naming a logical parent give a tree or an error, never a crash, and a tree whose
// every reference points inside it and that holds every content item drawn.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "tags.hpp"

namespace {

namespace lib = morvane::library;

// The elements of the other half of the picks (those whose `pick % 18` is 9 or more),
// each reachable from a start byte.
lib::Content more_elements(std::uint8_t pick) {
  switch ((pick % 9 + pick / 18 * 9) % 11) {
    case 0:
      return lib::Content::make(lib::EmphElem{});
    case 5:
      return lib::Content::make(lib::FigureElem{});
    case 6:
      return lib::Content::make(lib::FigureCaption{});
    case 7:
      return lib::Content::make(lib::SuperElem{});
    case 1:
      return lib::Content::make(lib::LinkMarker{});
    case 2:
      return lib::Content::make(lib::FootnoteElem{});
    case 8:
      return lib::Content::make(lib::GridElem{});
    case 9: {
      lib::GridCell cell;
      cell.x = lib::Smart<std::uint64_t>::custom(pick % 3);
      cell.y = lib::Smart<std::uint64_t>::custom(pick / 3 % 3);
      cell.is_repeated = pick % 5 == 0;
      return lib::Content::make(std::move(cell));
    }
    case 10:
      return lib::pdf::outline_body(
          lib::Content::make(lib::TextElem{lib::Str{lib::SharedString("x")}}));
    case 3: {
      lib::PlaceElem p;
      p.float_ = true;
      return lib::Content::make(std::move(p));
    }
    default: {
      lib::FootnoteEntry e;
      e.note = lib::Content::make(lib::FootnoteElem{}).located(lib::Location{{pick % 16u + 1u, 0}});
      return lib::Content::make(std::move(e));
    }
  }
}

lib::Content element(std::uint8_t pick) {
  const lib::Content body = lib::Content::make(lib::TextElem{lib::Str{lib::SharedString("x")}});
  if (pick % 18 >= 9) return more_elements(pick);
  switch (pick % 9) {
    case 0:
      return lib::Content::make(lib::ParElem{});
    case 1: {
      lib::HeadingElem h;
      h.level = lib::Smart<lib::NonZero<std::uint64_t>>::custom({1u + pick / 9 % 7});
      return lib::Content::make(std::move(h));
    }
    case 2:
      return lib::Content::make(lib::StrongElem{});
    case 3:
      return lib::Content::make(lib::ListElem{});
    case 4:
      return lib::pdf::list_item_label(body);
    case 5:
      return lib::pdf::list_item_body(body);
    case 6:
      return lib::pdf::artifact(body, lib::pdf::ArtifactKind::Other);
    case 7:
      return lib::Content::make(lib::TableElem{});
    case 8: {
      lib::TableCell cell;
      cell.y = lib::Smart<std::uint64_t>::custom(pick / 9 % 4);
      return lib::Content::make(std::move(cell));
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::pdf::TagBuilder builder(size > 0 && data[0] % 2 == 1);
  std::size_t contents = 0;
  std::vector<std::optional<std::size_t>> groups;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const std::uint8_t op = data[i], arg = data[i + 1];
    lib::TagItem tag;
    tag.location = lib::Location{{arg % 16u + 1u, 0}};
    // Frame groups with a logical parent, entered and left as the frame walk does.
    if (arg >= 224) {
      if (arg % 2 == 0) {
        groups.push_back(builder.enter_logical_child(tag.location));
      } else if (!groups.empty()) {
        if (groups.back()) builder.leave_logical_child(*groups.back());
        groups.pop_back();
      }
      continue;
    }
    switch (op % 3) {
      case 0:
        tag.kind = lib::TagItem::Kind::Start;
        tag.element = element(op / 3);
        builder.start(tag);
        break;
      case 1:
        tag.kind = lib::TagItem::Kind::End;
        builder.end(tag);
        break;
      default:
        // Text (which strong, emphasis and the other text attributes style) or other
        // content.
        if (!builder.in_artifact())
          builder.add_content(contents++, arg % 2 == 1 ? std::optional<float>(10) : std::nullopt);
        break;
    }
  }
  while (!groups.empty()) {
    if (groups.back()) builder.leave_logical_child(*groups.back());
    groups.pop_back();
  }
  auto tree = std::move(builder).finish();
  if (!tree) return 0;
  // Every content item drawn is in the tree, once.
  std::vector<std::uint8_t> held(contents, 0), seen(tree->nodes.size(), 0);
  std::vector<std::size_t> stack(tree->root.begin(), tree->root.end());
  while (!stack.empty()) {
    const std::size_t n = stack.back();
    stack.pop_back();
    if (n >= tree->nodes.size() || seen[n]) continue;
    seen[n] = 1;
    if (tree->nodes[n].role.empty()) std::abort();
    for (const auto& kid : tree->nodes[n].kids) {
      if (kid.kind == morvane::pdfw::TagKid::Kind::Node) stack.push_back(kid.index);
      if (kid.kind == morvane::pdfw::TagKid::Kind::Content && kid.index < contents &&
          held[kid.index]++ > 0)
        std::abort();
    }
  }
  for (const std::uint8_t h : held)
    if (h == 0) std::abort();
  for (std::size_t n : tree->root)
    if (n >= tree->nodes.size()) std::abort();
  for (const auto& node : tree->nodes)
    for (const auto& kid : node.kids)
      if ((kid.kind == morvane::pdfw::TagKid::Kind::Node && kid.index >= tree->nodes.size()) ||
          (kid.kind == morvane::pdfw::TagKid::Kind::Content && kid.index >= contents))
        std::abort();
  return 0;
}
