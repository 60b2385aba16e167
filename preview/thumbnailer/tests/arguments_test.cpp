// The command line the desktop's thumbnailer entries give, and what is refused.

#include <gtest/gtest.h>

#include <vector>

#include "quarnel/thumbnailer/thumbnailer.hpp"

namespace quarnel::thumbnailer {
namespace {

// Runs a table of command lines through parse_arguments, each row giving either the size expected
// or the start of the refusal. Size 0 can mark a refusal because the parser itself accepts no such
// size. Accepted rows must also yield the table's usual output and input names.
TEST(ThumbnailerArguments, TheEntrysCommandLineAndItsMistakes) {
  struct Case {
    std::vector<const char*> args;  // after the program's name
    std::uint32_t size;             // 0: refused
    const char* message;            // the start of the refusal
  };
  // The sizes sit on both sides of the limits: 1 and 4096 pass, 0 and 4097 do not. The long run of
  // nines overflows 32 bits and gets the same message as other bad numbers.
  const Case cases[] = {
      {{"-s", "256", "in.md", "out.png"}, 256, ""},
      {{"in.md", "-s", "1024", "out.png"}, 1024, ""},
      {{"-s", "1", "--", "-in.md", "out.png"}, 1, ""},
      {{"-s", "4096", "in.md", "out.png"}, 4096, ""},
      {{"-s", "0", "in.md", "out.png"}, 0, "the size must be"},
      {{"-s", "4097", "in.md", "out.png"}, 0, "the size must be"},
      {{"-s", "25x", "in.md", "out.png"}, 0, "the size must be"},
      {{"-s", "-3", "in.md", "out.png"}, 0, "the size must be"},
      {{"-s", "99999999999999999999", "in.md", "out.png"}, 0, "the size must be"},
      {{"-s"}, 0, "usage:"},
      {{"in.md", "out.png"}, 0, "usage:"},
      {{"-s", "256", "in.md"}, 0, "usage:"},
      {{"-s", "256", "a", "b", "c"}, 0, "usage:"},
      {{"-s", "256", "", "out.png"}, 0, "usage:"},
      {{"-x", "-s", "256", "in.md", "out.png"}, 0, "unknown option \"-x\""},
      {{}, 0, "usage:"},
  };
  for (const auto& c : cases) {
    // The parser starts at index 1, so this name is skipped; without it each row would lose its
    // first argument.
    std::vector<const char*> argv{"quarnel-thumbnailer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(argv));
    const auto got = parse_arguments(argv);
    if (c.size == 0) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().starts_with(c.message)) << got.error();
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size, c.size);
    EXPECT_EQ(got->output, "out.png");
    EXPECT_TRUE(got->input == "in.md" || got->input == "-in.md");
  }
}

}  // namespace
}  // namespace quarnel::thumbnailer
