/*
 * Checks that strings survive the trip through their 64-bit ids in each of the three forms: packed
 * inline, fixed table and interned at run time. Exact raw values are pinned for the first two,
 * while run-time ids depend on what was interned earlier and are tested by range and by
 * repeatability. Further tests cover compile-time constants, their failure messages, printing, and
 * interning from several threads at once.
 */
#include "morvane/utils/pico.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace morvane::utils {
namespace {

TEST(PicoStr, Forms) {
  struct Case {
    std::string text;
    std::uint64_t raw;  // 0: interned (66 and above)
  };
  // In "h4", h is 8 and '4' is 31, shifted by five bits. '5' is outside the inline characters, so
  // "h5" needs a table entry. A capital, an underscore or a thirteenth character sends a text that
  // is not in the table to the interner.
  const Case cases[] = {
      {"", 0x8000000000000000ULL},
      {"a", 0x8000000000000001ULL},
      {"ba", 0x8000000000000022ULL},
      {"h4", 0x8000000000000000ULL | 8 | (31ULL << 5)},
      {"abcdefghijkl", 0},  // inline, checked below
      {"h5", 39},
      {"h6", 40},
      {"aria-rowindex", 27},
      {"accept-charset", 1},
      {"writingsuggestions", 65},
      {"Label", 0},
      {"x_y", 0},
      {"abcdefghijklm", 0},
  };
  for (const auto& c : cases) {
    const PicoStr p = PicoStr::intern(c.text);
    if (c.text == "abcdefghijkl") {
      // Twelve characters of five bits fill 60 bits, the longest text that fits inline.
      EXPECT_NE(p.into_raw() & PicoStr::kInlineBit, 0u);
    } else if (c.raw != 0) {
      EXPECT_EQ(p.into_raw(), c.raw) << c.text;
    } else {
      EXPECT_GE(p.into_raw(), 66u) << c.text;
      EXPECT_EQ(PicoStr::intern(c.text), p) << c.text;
    }
    EXPECT_EQ(p.resolve().view(), c.text);
  }
  EXPECT_EQ(PicoStr::from_raw(0).resolve().view(), "");
  // The inline bit is clear and the number lies far beyond the interned entries, so resolving must
  // give an empty text instead of reading past the list.
  EXPECT_EQ(PicoStr::from_raw(0x7000000000000000ULL).resolve().view(), "");
}

TEST(PicoStr, ConstantInternsAnUnlistedNameAtRunTime) {
  const std::string name = "Not-Inline-Or-Builtin";
  // The name fits neither compile-time form, so the constant must fall back to the interner and
  // share its id.
  EXPECT_EQ(PicoStr::constant(name), PicoStr::intern(name));
  EXPECT_EQ(PicoStr::constant(name).resolve().view(), name);
}

TEST(PicoStr, ConstantAcceptsInlineAndBuiltinNamesAtCompileTime) {
  // static_assert forces evaluation by the compiler, which an ordinary expectation would not.
  static_assert(PicoStr::constant("ba").into_raw() == 0x8000000000000022ULL);
  static_assert(PicoStr::constant("aria-rowindex").into_raw() == 27);
  // An empty message means that the text is accepted.
  EXPECT_EQ(PicoStr::constant_failure("ba"), "");
}

TEST(PicoStr, ConstantFailureMessages) {
  EXPECT_EQ(PicoStr::constant_failure("abcdefghijklmn"),
            "failed to compile-time intern string \"abcdefghijklmn\". the maximum auto-internible "
            "string length is 12. you can add an exception to engine/utils/src/pico.cpp to intern "
            "longer strings.");
  EXPECT_EQ(PicoStr::constant_failure("X"),
            "failed to compile-time intern string \"X\". can only auto-intern the chars 'a'-'z', "
            "'1'-'4', and '-'. you can add an exception to engine/utils/src/pico.cpp to intern "
            "longer strings.");
  // The quoted text alone exceeds the limit, so the message is cut to exactly 512 characters.
  EXPECT_EQ(PicoStr::constant_failure(std::string(600, 'x')).size(), 512u);
}

TEST(PicoStr, DisplayAndDebugForms) {
  std::ostringstream os;
  os << PicoStr::intern("Label").resolve();
  EXPECT_EQ(os.str(), "Label");
  EXPECT_EQ(PicoStr::intern("ab").debug(), "\"ab\"");
  EXPECT_EQ(PicoStr::intern("say \"hi\"").debug(), "\"say \\\"hi\\\"\"");
}

TEST(PicoStr, InternerUnderEightThreads) {
  constexpr int kThreads = 8, kPerThread = 2000;
  // Each thread appends to its own inner list and the outer vector keeps its size, so no lock is
  // needed.
  std::vector<std::vector<std::pair<std::string, PicoStr>>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < kPerThread; ++i) {
        // Shared texts every thread interns, and texts of this thread alone.
        std::string shared = "Shared_" + std::to_string(i % 300);
        std::string own = "Own_" + std::to_string(t) + "_" + std::to_string(i);
        for (auto* s : {&shared, &own}) {
          const PicoStr p = PicoStr::intern(*s);
          // A failed assertion here leaves just this thread's function; the other threads carry
          // on.
          ASSERT_EQ(p.resolve().view(), *s);
          seen[t].emplace_back(*s, p);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& list : seen) {
    for (const auto& [text, id] : list) {
      ASSERT_EQ(id.resolve().view(), text);
      // Runs after the join, over the lists of all threads. A shared text must therefore have
      // received the same id in each thread that interned it.
      ASSERT_EQ(PicoStr::intern(text), id);
    }
  }
}

}  // namespace
}  // namespace morvane::utils
