// The interface's records on the wire: layouts the front end relies on and the exact
// words of a refused buffer.

#include <gtest/gtest.h>

#include <string>

#include "ffi_records.hpp"
#include "quarnel/ffi/frame.hpp"
#include "quarnel/ffi/wire.hpp"

namespace {

using namespace quarnel::ffi;

template <class T>
Bytes bytes_of(const T& v) {
  const CoreBuffer b = encode(v);
  Bytes out(b.data, b.data + b.len);
  frame::release_buffer(b);
  return out;
}

template <class T>
std::string refusal(const Bytes& b) {
  try {
    (void)decode<T>(b.data(), b.size());
  } catch (const WireError& e) {
    return e.what();
  }
  return "decoded";
}

TEST(Records, RefusedBuffersAreWordedExactly) {
  EXPECT_EQ(refusal<WorkspaceOptions>({0, 0}), "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(refusal<WorkspaceOptions>({2}), "unexpected byte for Boolean");
  EXPECT_EQ(refusal<NoteAction>({0, 0, 0, 0}), "Invalid NoteAction enum value: 0");
  EXPECT_EQ(refusal<NoteAction>({0, 0, 0, 9}), "Invalid NoteAction enum value: 9");
  EXPECT_EQ(refusal<CheckIssueSeverity>({0, 0, 0, 3}), "Invalid CheckIssueSeverity enum value: 3");
  EXPECT_EQ(refusal<std::optional<std::string>>({2}), "unexpected tag byte for Option");
  // A huge count is refused before anything is reserved for it.
  EXPECT_EQ(refusal<std::vector<Block>>({0x7f, 0xff, 0xff, 0xff})
                .rfind("not enough bytes remaining in buffer", 0),
            0u);
}

TEST(Records, Layouts) {
  // No PNG: the tag byte 0 and no length; width and height follow at once.
  const Bytes diagram = bytes_of(RenderedDiagram{"h", "s", std::nullopt, 1.0, 2.0});
  const Bytes head = {0, 0, 0, 1, 'h', 0, 0, 0, 1, 's', 0};
  ASSERT_EQ(diagram.size(), head.size() + 16);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), diagram.begin()));
  EXPECT_EQ(diagram[head.size()], 0x3f);  // 1.0 as a big-endian double

  EXPECT_EQ(bytes_of(std::vector<Block>{}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(bytes_of(ComparedChange{BlockChangeKind::added, 3, 4, std::nullopt, std::nullopt}),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}));
  EXPECT_EQ(bytes_of(TreeItemKind::link), (Bytes{0, 0, 0, 3}));
  EXPECT_EQ(bytes_of(NoteAction::note), (Bytes{0, 0, 0, 8}));
}

}  // namespace
