// The structure tree builder on a table of a million cells: a result, its work linear in
// the cells.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "morvane/library/generated/table.hpp"
#include "tags.hpp"

namespace morvane::pdf {
namespace {

namespace lib = library;

TEST(TagBuilderSlow, AThousandByAThousandTableGetsItsStructure) {
  // 1,000 columns of 1,000 rows, the first a header row: every data cell names its
  // column's header once.
  constexpr std::uint64_t n = 1000, m = 1000;
  TagBuilder b;
  const auto at = [](std::uint64_t loc, std::optional<lib::Content> element) {
    lib::TagItem tag;
    tag.location = lib::Location{{loc, 0}};
    tag.kind = element ? lib::TagItem::Kind::Start : lib::TagItem::Kind::End;
    if (element) tag.element = std::move(*element);
    return tag;
  };
  b.start(at(1, lib::Content::make(lib::TableElem{})));
  std::uint64_t loc = 10;
  for (std::uint64_t y = 0; y < m; ++y) {
    for (std::uint64_t x = 0; x < n; ++x, ++loc) {
      lib::TableCell c;
      c.x = lib::Smart<std::uint64_t>::custom(x);
      c.y = lib::Smart<std::uint64_t>::custom(y);
      c.kind = lib::Smart<lib::TableCellKind>::custom(
          y == 0 ? lib::TableCellKind::header(1, lib::TableHeaderScope::Column)
                 : lib::TableCellKind::data());
      b.start(at(loc, lib::Content::make(std::move(c))));
      b.add_content(loc);
      b.end(at(loc, std::nullopt));
    }
  }
  b.end(at(1, std::nullopt));
  auto tree = std::move(b).finish();
  ASSERT_TRUE(tree);
  std::size_t rows = 0, headers = 0, with_headers = 0;
  for (const auto& node : tree->nodes) {
    rows += node.role == "TR";
    headers += node.role == "TH";
    with_headers +=
        node.role == "TD" && node.attrs.size() == 1 && node.attrs[0].strings.size() == 1;
  }
  EXPECT_EQ(rows, m);
  EXPECT_EQ(headers, n);
  EXPECT_EQ(with_headers, n * (m - 1));
}

}  // namespace
}  // namespace morvane::pdf
