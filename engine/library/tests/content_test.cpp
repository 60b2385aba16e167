// Content blocks: sharing, copy-on-write, the cached element hash, equality and hash of
// header and span.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "morvane/library/generated/foundations.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

// Wraps the number in the field type that counts its hashing, so tests can see when the element
// hash is really computed.
Content counted(std::int64_t v) { return Content::make(CountedElem{CountedInt{v}}); }

TEST(Content, HeaderAndSpanTakeNoPartInEqualityButInTheHash) {
  const Content base = counted(1);
  struct Case {
    const char* what;
    void (*change)(Content&);
  };
  // Each row changes only the header or the span. The lambdas capture nothing, which lets them
  // convert to the plain function pointer in the struct.
  const Case cases[] = {
      {"label", [](Content& c) { c.set_label(Label{utils::PicoStr::intern("intro").into_raw()}); }},
      {"location",
       [](Content& c) {
         c.header_mut().header.location = Location{{1, 2}};
       }},
      {"span", [](Content& c) { c.set_span(Span::from_number(syntax::FileId::from_raw(3), 40)); }},
      {"prepared", [](Content& c) { c.header_mut().header.lifecycle.insert(0); }},
      {"guarded, high word", [](Content& c) { c.header_mut().header.lifecycle.insert(70); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row. The change moves it off base's block, so base stays the unchanged
    // reference for the rows after it.
    Content changed = base;
    c.change(changed);
    EXPECT_TRUE(changed == base);
    EXPECT_NE(changed.hash128(), base.hash128());
  }
  EXPECT_FALSE(counted(1) == counted(2));
  // Two blocks built separately from the same value hash alike, so the hash depends on the content
  // and not on the block's address.
  EXPECT_EQ(counted(1).hash128(), counted(1).hash128());
}

TEST(Content, TheElementHashIsComputedOncePerBlock) {
  // The counter is static and shared by the tests in this program, so it has to be reset before
  // the counts below mean anything.
  CountedInt::hashed = 0;
  Content c = counted(5);
  const auto first = c.hash128();
  EXPECT_EQ(CountedInt::hashed, 1);
  const Content copy = c;
  EXPECT_EQ(copy.hash128(), first);
  EXPECT_EQ(c.hash128(), first);
  EXPECT_EQ(CountedInt::hashed, 1);
  // A header change keeps the element hash; a data change clears it.
  c.set_label(Label{utils::PicoStr::intern("x").into_raw()});
  // The label enters the full hash, but the element part comes from the cached cell, so the count
  // stays at 1.
  c.hash128();
  EXPECT_EQ(CountedInt::hashed, 1);
  // The block is shared with copy, so c first gets its own block and then loses its cached hash.
  // The next hash raises the count to 2, while copy still answers from its old cell.
  c.elem_mut<CountedElem>().value.v = 6;
  const auto changed = c.hash128();
  EXPECT_EQ(CountedInt::hashed, 2);
  EXPECT_NE(changed, first);
  EXPECT_EQ(copy.hash128(), first) << "the shared block kept its hash";
  // A parent's hash reads its children's cells.
  const Content parent = Content::make(SequenceElem{{c, copy, c}});
  parent.hash128();
  EXPECT_EQ(CountedInt::hashed, 2);
}

TEST(Content, ChangingASharedBlockLeavesTheOtherHandles) {
  Content a = counted(1);
  const Content b = a;
  EXPECT_TRUE(a.shares_block_with(b));
  EXPECT_EQ(a.ref_count(), 2);  // one atomic increment per copy
  a.elem_mut<CountedElem>().value.v = 2;
  EXPECT_FALSE(a.shares_block_with(b));
  EXPECT_EQ(b.elem_data<CountedElem>().value.v, 1);
  EXPECT_EQ(a.elem_data<CountedElem>().value.v, 2);
  EXPECT_EQ(a.ref_count(), 1);
  EXPECT_EQ(b.ref_count(), 1);
  // A unique block is changed in place.
  const Inner* before = &a.inner();
  a.elem_mut<CountedElem>().value.v = 3;
  EXPECT_EQ(&a.inner(), before);
}

TEST(Content, APrivateCopyKeepsHeaderAndCachedHash) {
  Content a = counted(1);
  a.header_mut().header.lifecycle.insert(130);
  a.set_label(Label{utils::PicoStr::intern("l").into_raw()});
  a.set_span(Span::from_number(syntax::FileId::from_raw(1), 9));
  // Hashing before the copy fills the cell, so there is a cached value for the private copy to
  // keep.
  const auto hash = a.hash128();
  const Content b = a;
  // Called only for its effect: asking for write access is what separates the handles, even though
  // nothing is written.
  a.header_mut();  // shared: moves a to a copy
  EXPECT_FALSE(a.shares_block_with(b));
  EXPECT_EQ(a.inner().hash.get(), b.inner().hash.get());
  EXPECT_TRUE(a.header().lifecycle.contains(130));
  EXPECT_EQ(a.hash128(), hash);
}

TEST(Content, AnElementsOwnEqualityAndRepresentationTakePrecedence) {
  // a and b differ only in the second field, which this element's own equality passes over; c
  // differs in the wrapped child. The hash still covers the second field, and the element's own
  // representation prints it, hence "wrapped(2)" for b.
  const Content a = Content::make(WrappedElem{counted(1), 1});
  const Content b = Content::make(WrappedElem{counted(1), 2});
  const Content c = Content::make(WrappedElem{counted(2), 1});
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_NE(a.hash128(), b.hash128());
  EXPECT_EQ(a.elem().table().repr(b).view(), "wrapped(2)");
  // An element without its own representation or equality leaves that entry of its table null, so
  // a caller has to check before calling through it.
  EXPECT_EQ(CountedElem::table().repr, nullptr);
  EXPECT_EQ(SampleElem::table().eq, nullptr);
}

TEST(Content, ThreadsShareBlocksAndTheHashCell) {
  std::vector<Content> children;
  for (int i = 0; i < 64; ++i) children.push_back(counted(i));
  // The tree is not hashed before the threads start, so they may race to fill the same cells.
  const Content tree = Content::make(SequenceElem{children});
  children.clear();
  // One slot per thread, sized up front, so the threads write without a lock and the vector never
  // reallocates under them.
  std::vector<utils::Hash128> seen(8);
  {
    // The inner scope matters: jthread joins in its destructor, so the workers have finished
    // before `seen` and the count are read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&tree, &seen, t] {
        for (int i = 0; i < 2000; ++i) {
          const Content copy = tree;
          seen[t] = copy.hash128();
        }
      });
    }
  }
  for (const auto& h : seen) EXPECT_EQ(h, tree.hash128());
  // Back to one handle after 8 * 2000 copies were made and dropped, so no increment or decrement
  // was lost.
  EXPECT_EQ(tree.ref_count(), 1);
}

TEST(Content, PackedAndDebugForms) {
  auto p = Packed<SampleElem>::from(
      Content::make(SampleElem{Content::empty(), {1, 2}, 3, std::nullopt}));
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)->items.size(), 2u);
  // Packing content as a different element type yields an empty result instead of a wrongly typed
  // handle.
  EXPECT_FALSE(Packed<PairElem>::from(p->content()));
  EXPECT_EQ(
      p->content().debug(),
      "SampleElem { body: SequenceElem { children: [] }, items: [1, 2], level: Some(3), count: None }");
  // Writes through the packed handle, and the debug text read from the same handle shows the
  // cleared level.
  p->make_mut().level.reset();
  EXPECT_NE(p->content().debug().find("level: None"), std::string::npos);
}

}  // namespace
}  // namespace morvane::library
