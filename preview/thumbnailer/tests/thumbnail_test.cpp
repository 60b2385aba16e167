// The program as the thumbnail machinery runs it: a PNG of the first page, or status 1 with
// one line on stderr and nothing left in the output's folder, whatever the input.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/testing/scratch.hpp"
#include "quarnel/thumbnailer/thumbnailer.hpp"

// Checks the thumbnailer mostly from outside: a helper spawns the built program, collects its exit
// status, standard error and peak memory, and the tests compare these with the files found in
// scratch folders. Failures of the rasterizer are tested by calling make_thumbnail directly, since
// the command line offers no way to choose another one. Inputs range from ordinary documents to
// FIFOs, link loops, macro bombs and a file that grows during the run.
extern char** environ;

namespace quarnel::thumbnailer {
namespace {

namespace fs = std::filesystem;

// The defaults describe a program that did not start or was ended by a signal: exited stays false,
// and tests that assert it fail there before they look at the status.
struct Ran {
  bool exited = false;
  int status = -1;
  std::string err;
  long peak_kib = 0;  // the largest resident set the process reached
};

// The program on `args`, killed when it is still running after `limit_s` seconds (a hang),
// started in `folder` when one is given.
Ran run(const std::vector<std::string>& args, int limit_s = 120, const fs::path& folder = {}) {
  Ran r;
  testing::Scratch logs;
  const std::string err_path = (logs / "err").string();
  std::vector<char*> argv{const_cast<char*>(QUARNEL_THUMBNAILER)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error goes to a file rather than a pipe, so a child that writes a lot cannot block on
  // a full pipe while this process waits for it to end.
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  if (::posix_spawn(&pid, QUARNEL_THUMBNAILER, &actions, nullptr, argv.data(), environ) != 0)
    return r;
  posix_spawn_file_actions_destroy(&actions);
  std::atomic<bool> done{false};
  std::thread guard([&] {
    // Ten looks a second: the default of 120 seconds is 1200 rounds, and a program that ends early
    // holds up the join below by about one round at most.
    for (int i = 0; i < limit_s * 10 && !done; ++i) ::usleep(100000);
    if (!done) ::kill(pid, SIGKILL);
  });
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  done = true;
  guard.join();
  r.exited = WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : -1;
  r.peak_kib = usage.ru_maxrss;
  std::ifstream in(err_path);
  std::stringstream s;
  s << in.rdbuf();
  r.err = s.str();
  return r;
}

// The iterator lists dotted names too, so a leftover placeholder such as ".t.png.XXXXXX" shows up
// in the set.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Width and height from a PNG's header.
std::pair<unsigned, unsigned> png_size(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Zeroed first, so a missing or very short file fails the signature check below and gives {0, 0}
  // instead of stray values.
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // PNG stores its numbers with the highest byte first: the bytes 0, 0, 1, 0 make 256.
  const auto be = [&](int at) {
    return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) |
           unsigned(h[at + 3]);
  };
  if (std::string(reinterpret_cast<char*>(h) + 1, 3) != "PNG") return {0, 0};
  // The 8 signature bytes, the first chunk's 4-byte length and its 4-byte type come before the
  // width, hence 16; the height follows 4 bytes later.
  return {be(16), be(20)};
}

TEST(Thumbnailer, ThePngsLongSideIsTheSizeAsked) {
  testing::Scratch dir;
  dir.write("doc.md", "# Title\n\nSome *text*, a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
  dir.write("guide.adoc", "= Guide\n\nSome *bold* words.\n\n== Part\n\nMore.\n");
  for (const char* in : {"doc.md", "guide.adoc"})
    for (unsigned size : {128u, 256u, 1024u}) {
      SCOPED_TRACE(std::string(in) + " " + std::to_string(size));
      const fs::path out = dir / "out.png";
      const Ran r = run({"-s", std::to_string(size), (dir / in).string(), out.string()});
      ASSERT_TRUE(r.exited);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const auto [w, h] = png_size(out);
      EXPECT_EQ(std::max(w, h), size);
      EXPECT_GT(h, w);  // a portrait page
    }
}

TEST(Thumbnailer, AFailingOrStuckRasterizerLeavesNothing) {
  testing::Scratch dir;
  const fs::path doc = dir.write("doc.md", "# Title\n");
  // A program that writes half a PNG and fails, and one that never ends.
  const fs::path failing =
      dir.write("bin/failing", "#!/bin/sh\nprintf 'half' > \"$6.png\"\nexit 3\n");
  // With exec, sleep takes over the shell's process, so the kill sent to that pid ends the sleep
  // itself and leaves no child behind.
  const fs::path stuck = dir.write("bin/stuck", "#!/bin/sh\nexec sleep 1000\n");
  // The scripts are started directly through their "#!" line, which needs the execute permission.
  fs::permissions(failing, fs::perms::owner_all);
  fs::permissions(stuck, fs::perms::owner_all);
  const fs::path out_dir = dir.dir("out");
  struct Case {
    Rasterizer rasterizer;
    const char* message;
  };
  // In the first row the script's $6 is the stem handed over by Drawing::start, after -png,
  // -singlefile, -scale-to, the size and "-". Its half image therefore lands under the temporary
  // name and has to be removed again.
  const Case cases[] = {
      {{failing.string(), std::chrono::milliseconds(10000)}, "failing failed with status 3"},
      {{stuck.string(), std::chrono::milliseconds(200)}, "stuck took longer than"},
      {{(dir / "bin/missing").string(), std::chrono::milliseconds(10000)}, "cannot run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rasterizer.program);
    // The wait is counted from finish, after typesetting, so the 200 ms of the stuck row do not
    // depend on how long the page takes.
    const auto made = make_thumbnail({256, doc, out_dir / "t.png"}, c.rasterizer);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find(c.message), std::string::npos) << made.error();
    EXPECT_TRUE(names_in(out_dir).empty());
  }
  // An output folder that cannot be written.
  const auto made = make_thumbnail({256, doc, dir / "none" / "t.png"});
  // The document is good here, so the error reported is the output's; make_thumbnail tells a
  // document's failure first.
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("cannot write beside"), std::string::npos) << made.error();
}

TEST(Thumbnailer, BadInputGivesAThumbnailOrStatusOne) {
  testing::Scratch dir;
  const fs::path in = dir.dir("in");
  const fs::path out = dir.dir("out");
  ::mkfifo((in / "fifo.md").c_str(), 0600);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang until the guard's kill.
  fs::create_directory(in / "folder.md");
  fs::create_symlink(in / "loop-a.md", in / "loop-b.md");
  fs::create_symlink(in / "loop-b.md", in / "loop-a.md");
  dir.write("in/empty.md", "");
  // Three kinds of bad UTF-8: bytes that occur in no sequence, a two-byte sequence cut short by
  // "(", and an encoded surrogate.
  dir.write("in/invalid.md", "# Ti\xff\xfetle\n\n\xc3( \xed\xa0\x80 text\n");
  // One byte past 20 MiB, the smallest size that must be refused.
  dir.write("in/big.md", std::string(20 * 1024 * 1024 + 1, 'x'));
  {
    std::string nested;
    // Ten thousand list markers on one line, each opening a list inside the last, to try code that
    // recurses once per level.
    for (int i = 0; i < 10000; ++i) nested += "- ";
    dir.write("in/nested.md", nested + "deep\n");
    std::string quotes(8000, '>');
    dir.write("in/quotes.md", quotes + " deep\n");
  }
  // The first macro doubles itself at each expansion; the second makes four copies per level, so
  // eight levels ask for 4^8 = 65536 letters; the third expands to itself for ever. The page must
  // still come out.
  dir.write("in/bombs.md",
            "# Bombs\n\n$\\newcommand{\\a}{\\a\\a}\\a$\n\n"
            "$\\newcommand{\\b}[1]{#1#1#1#1}\\b{\\b{\\b{\\b{\\b{\\b{\\b{\\b{x}}}}}}}}$\n\n"
            "$\\def\\c{\\c}\\c$\n\n$$" +
                std::string(100000, '{') + "$$\n");
  // Engine code in a formula that would run for ever: stopped at the deadline.
  dir.write("in/endless.md",
            "$\\ifmorvane #{ let n = 0; for i in range(9000) { for j in range(9000) { n += 1 "
            "} } } \\fi$\n");
  dir.write("in/image.md", "# Pictures\n\n![x](/etc/passwd)\n\n![y](http://127.0.0.1:9/x.png)\n");

  struct Case {
    const char* name;
    int status;           // 0 or 1
    const char* message;  // part of stderr when the status is 1
  };
  const Case cases[] = {
      {"fifo.md", 1, "not a regular file"},
      {"folder.md", 1, "not a regular file"},
      {"loop-a.md", 1, "Too many levels of symbolic links"},
      {"missing.md", 1, "No such file"},
      {"big.md", 1, "larger than 20 MB"},
      {"empty.md", 0, ""},
      {"invalid.md", 0, ""},
      {"nested.md", 0, ""},
      {"quotes.md", 0, ""},
      {"bombs.md", 0, ""},
      {"endless.md", 1, "typesetting took longer than 10s and was stopped"},
      {"image.md", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path png = out / "t.png";
    // The PNG of an earlier row would spoil the empty-folder check of a failing row and could pass
    // for the result of a succeeding one.
    fs::remove(png);
    const Ran r = run({"-s", "256", (in / c.name).string(), png.string()});
    ASSERT_TRUE(r.exited) << "crashed or hung: " << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    // Well under what a runaway would take; the engine and its faces are some 100 MB.
    EXPECT_LT(r.peak_kib, 1024 * 1024);
    if (c.status == 0) {
      EXPECT_EQ(png_size(png).first > 0, true);
      // The image alone: both the placeholder and the temporary PNG beside it must be gone.
      EXPECT_EQ(names_in(out), std::set<std::string>{"t.png"});
    } else {
      EXPECT_TRUE(r.err.starts_with("quarnel-thumbnailer: ")) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
      EXPECT_TRUE(names_in(out).empty());
    }
  }
}

// A file that keeps growing while it is read: read up to the limit, never for ever.
TEST(Thumbnailer, AFileGrowingWhileReadIsReadOnce) {
  testing::Scratch dir;
  const fs::path doc = dir.write("grow.md", "# Growing\n\n");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::ofstream f(doc, std::ios::app | std::ios::binary);
    const std::string chunk(64 * 1024, 'g');
    // The cap of 64 MiB, 1024 chunks, lies well above the document limit yet ends the writer even
    // if the program hangs.
    for (std::size_t written = 0; !stop && written < (64u << 20); written += chunk.size()) {
      f << chunk << '\n';
      f.flush();
    }
  });
  const Ran r = run({"-s", "256", doc.string(), (dir / "t.png").string()});
  stop = true;
  writer.join();
  ASSERT_TRUE(r.exited) << r.err;
  // Either outcome is right, depending on how far the writer got before the size was looked at;
  // what matters is that the run ends by itself.
  EXPECT_TRUE(r.status == 0 || r.err.find("larger than 20 MB") != std::string::npos) << r.err;
}

// The machinery starts the program in a folder of its own choosing: files there named like
// the program's libraries are not loaded in their place.
TEST(Thumbnailer, LibrariesAreNotLookedForInTheWorkingFolder) {
  testing::Scratch dir;
  dir.write("doc.md", "# Title\n\nSome text.\n");
  for (const char* name : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libqpdf.so.29",
                           "libharfbuzz.so.0", "libicuuc.so.72", "libz.so.1"})
    dir.write(name, "");
  // Bare file names also exercise an output without a parent path, for which the temporary is made
  // in ".". The empty files are no valid libraries, so loading one would keep the program from
  // starting.
  const Ran r = run({"-s", "128", "doc.md", "out.png"}, 120, dir.root());
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto [w, h] = png_size(dir / "out.png");
  EXPECT_EQ(std::max(w, h), 128u);
}

TEST(Thumbnailer, CommandLineMistakesAreStatusOne) {
  const Ran r = run({"-s", "huge", "a.md", "b.png"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "quarnel-thumbnailer: the size must be a whole number from 1 to 4096, not \"huge\"\n");
  // With no arguments the parser sees just the program's name and answers with the usage line.
  EXPECT_EQ(run({}).err, "quarnel-thumbnailer: " + std::string(kUsage) + "\n");
}

}  // namespace
}  // namespace quarnel::thumbnailer
