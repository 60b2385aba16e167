// Fields kept out of line: the same hashes, debug forms, reads and equality as the same
// field stored on the element, copies that do not see each other's changes, and the
// default shared rather than allocated.

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fake_styles.hpp"
#include "morvane/library/foundations/boxed.hpp"
#include "test_elements.hpp"

namespace morvane::library {
namespace {

using testing::FakeStyleChain;

Content inline_note(std::optional<const char*> v) {
  InlineNoteElem e;
  if (v) e.note = Str{*v};
  return Content::make(std::move(e));
}
Content kept_note(std::optional<const char*> v) {
  KeptNoteElem e;
  if (v) e.note = Str{*v};
  return Content::make(std::move(e));
}
std::string debug_of(const Content& c) {
  std::string out;
  c.elem().table().debug(c, out);
  return out;
}

TEST(Boxed, KeptFieldHashesReadsAndPrintsAsAStoredOne) {
  const std::optional<const char*> cases[] = {std::nullopt, "", "a", "d"};
  const FakeStyleChain chain = [] {
    FakeStyleChain c;
    c.set(KeptNoteElem::elem(), KeptNoteElem::k_note, Value(Str{"styled"}));
    c.set(InlineNoteElem::elem(), InlineNoteElem::k_note, Value(Str{"styled"}));
    return c;
  }();
  for (const auto& v : cases) {
    SCOPED_TRACE(v ? *v : "unset");
    const Content a = inline_note(v), b = kept_note(v);
    EXPECT_EQ(InlineNoteElem::table().hash(a), KeptNoteElem::table().hash(b));
    std::string kept = debug_of(b);
    kept.replace(0, std::string("KeptNoteElem").size(), "InlineNoteElem");
    EXPECT_EQ(debug_of(a), kept);
    const FieldVtable& fa = InlineNoteElem::table().fields[0];
    const FieldVtable& fb = KeptNoteElem::table().fields[0];
    EXPECT_EQ(fa.is_set(a), fb.is_set(b));
    EXPECT_EQ(fa.get(a), fb.get(b));
    EXPECT_EQ(fa.get_with_styles(a, chain), fb.get_with_styles(b, chain));
    for (const auto& w : cases) {
      EXPECT_EQ(fa.eq(a, inline_note(w)), fb.eq(b, kept_note(w)));
    }
  }
}

TEST(Boxed, CopiesChangeAlone) {
  Content a = kept_note("a");
  Content b = a;
  b.elem_mut<KeptNoteElem>().note = Str{"b"};
  EXPECT_EQ(a.elem_data<KeptNoteElem>().note->text.view(), "a");
  EXPECT_EQ(b.elem_data<KeptNoteElem>().note->text.view(), "b");

  // The element copied as a whole shares the value until one of them changes it.
  KeptNoteElem x;
  x.note = Str{"x"};
  KeptNoteElem y = x;
  EXPECT_EQ(x.note.get(), std::as_const(y).note.get());
  *y.note = Str{"y"};
  EXPECT_EQ(x.note->text.view(), "x");
  EXPECT_EQ(y.note->text.view(), "y");
  y.note.reset();
  EXPECT_FALSE(y.note);
  EXPECT_EQ(x.note->text.view(), "x");
}

TEST(Boxed, MaterializedDefaultIsTheDefaultItself) {
  Content c = kept_note(std::nullopt);
  c.materialize(FakeStyleChain());
  const auto& note = c.elem_data<KeptNoteElem>().note;
  ASSERT_TRUE(note);
  EXPECT_EQ(note.get(), &KeptNoteElem::default_note());
  // A change then makes a value of its own; the default stays.
  Content d = c;
  *d.elem_mut<KeptNoteElem>().note = Str{"own"};
  EXPECT_EQ(KeptNoteElem::default_note().text.view(), "d");
  EXPECT_EQ(c.elem_data<KeptNoteElem>().note.get(), &KeptNoteElem::default_note());

  // A value on the chain is copied.
  Content e = kept_note(std::nullopt);
  FakeStyleChain chain;
  chain.set(KeptNoteElem::elem(), KeptNoteElem::k_note, Value(Str{"styled"}));
  e.materialize(chain);
  EXPECT_EQ(e.elem_data<KeptNoteElem>().note->text.view(), "styled");
}

TEST(Boxed, ComparesAsAnOptional) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<double> a, b;
  };
  const Case cases[] = {{std::nullopt, std::nullopt},
                        {std::nullopt, 1.0},
                        {1.0, 1.0},
                        {1.0, 2.0},
                        {nan, nan},
                        {0.0, -0.0}};
  for (const auto& c : cases) {
    const Boxed<double> a(c.a), b(c.b);
    EXPECT_EQ(a == b, c.a == c.b);
    EXPECT_EQ(a == c.b, c.a == c.b);
    EXPECT_EQ(utils::hash128(a), utils::hash128(c.a));
    // The same value shared is still compared by value.
    const Boxed<double> same = a;
    EXPECT_EQ(a == same, c.a == c.a);
  }
}

// What is written before a field decides its bytes' effect; a value shared by many
// elements must hash as the optional it stands for after any of them, however often and
// in whatever order, and a copy changed afterwards as its new value.
template <class V>
utils::Hash128 hash_after(int prefix, const V& v) {
  using utils::hash_value;
  utils::StableHasher h;
  switch (prefix) {
    case 1:
      h.write_u64(1);
      break;
    case 2:
      h.write_u8(7);
      break;
    case 3:
      h.write_str("zz");
      break;
    default:
      break;
  }
  hash_value(h, v);
  return h.finish128();
}

TEST(Boxed, SharedValueHashesAsTheOptionalAfterAnyState) {
  const Boxed<Str> shared(Str{"a"});
  const Boxed<Str> other(Str{"a"});
  const std::optional<Str> plain(Str{"a"});
  const int prefixes[] = {0, 0, 1, 1, 0, 2, 3, 3, 2, 0};
  for (int p : prefixes) {
    SCOPED_TRACE(p);
    const Boxed<Str> copy = shared;
    EXPECT_EQ(hash_after(p, copy), hash_after(p, plain));
    EXPECT_EQ(hash_after(p, other), hash_after(p, plain));
    EXPECT_EQ(hash_after(p, shared), hash_after(p, plain));
  }
  Boxed<Str> changed = shared;
  EXPECT_EQ(hash_after(0, changed), hash_after(0, plain));
  *changed = Str{"b"};
  EXPECT_EQ(hash_after(0, changed), hash_after(0, std::optional<Str>(Str{"b"})));
  EXPECT_EQ(hash_after(0, shared), hash_after(0, plain));
  EXPECT_NE(hash_after(0, changed), hash_after(0, shared));

  // Elements that share the value hash as ones that store it.
  const Content a = inline_note("a");
  for (int i = 0; i < 3; ++i) {
    KeptNoteElem e;
    e.note = shared;
    EXPECT_EQ(KeptNoteElem::table().hash(Content::make(std::move(e))),
              InlineNoteElem::table().hash(a));
  }
}

}  // namespace
}  // namespace morvane::library
