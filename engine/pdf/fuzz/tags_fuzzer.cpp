// libFuzzer target over the structure tree builder: random runs of start and end markers
// of tagged elements (mis-nested, unbalanced, unknown ends), artifacts and content give a
// tree or an error, never a crash, and a tree whose every reference points inside it.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "morvane/library/generated/heading.hpp"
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

lib::Content element(std::uint8_t pick) {
  const lib::Content body = lib::Content::make(lib::TextElem{lib::Str{lib::SharedString("x")}});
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
    default: {
      lib::TableCell cell;
      cell.y = lib::Smart<std::uint64_t>::custom(pick / 9 % 4);
      return lib::Content::make(std::move(cell));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::pdf::TagBuilder builder(size > 0 && data[0] % 2 == 1);
  std::size_t contents = 0;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const std::uint8_t op = data[i], arg = data[i + 1];
    lib::TagItem tag;
    tag.location = lib::Location{{arg % 16u + 1u, 0}};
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
        if (!builder.in_artifact()) builder.add_content(contents++);
        break;
    }
  }
  auto tree = std::move(builder).finish();
  if (!tree) return 0;
  for (std::size_t n : tree->root)
    if (n >= tree->nodes.size()) std::abort();
  for (const auto& node : tree->nodes)
    for (const auto& kid : node.kids)
      if ((kid.kind == morvane::pdfw::TagKid::Kind::Node && kid.index >= tree->nodes.size()) ||
          (kid.kind == morvane::pdfw::TagKid::Kind::Content && kid.index >= contents))
        std::abort();
  return 0;
}
