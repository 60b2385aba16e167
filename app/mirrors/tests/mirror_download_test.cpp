/*
 * Runs the mirror download against a scripted forge and a scratch directory, then compares what
 * was asked for, what reached the disk and what the records say. The fixture hands its blobs,
 * capped, missing and freeing to each run and reads the outcome from them afterwards. They outlive
 * a run, so a test that runs several cases resets what it checks in between. Tests about timing
 * hook script.on_file to hold requests back until others have arrived.
 */
#include "quarnel/app/mirror_download.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>

#include "quarnel/app/mirror_rules.hpp"
#include "scripted_forge.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using forge::ForgeError;
using forge::ForgeResult;
using forge::TreeEntry;
using K = ForgeError::Kind;
using testing::Script;
using testing::ScriptedForge;

struct Download : ::testing::Test {
  quarnel::testing::Scratch scratch;
  // Built from scratch, which therefore has to be declared above it.
  files::Url tree = files::Url::directory(scratch.dir("copy/tree").string());
  Script script;
  MirrorDownload download;
  MirrorBlobs blobs;
  bool capped = false;
  std::vector<std::string> missing;
  std::set<std::string> freeing;

  ForgeResult<std::vector<std::string>> run(const std::vector<TreeEntry>& entries) {
    return download.run({entries, "c1", tree, blobs, capped, missing, freeing}, [this] {
      // Leaves a mark for each client made, so that a test can count them.
      script.note("make");
      return std::make_shared<ScriptedForge>(script);
    });
  }
  void serve(const std::string& path, std::string body) { script.answers[path] = std::move(body); }
  std::string read(const std::string& rel) {
    std::ifstream in(scratch / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Holds each request until six are waiting, or all that are left: the rounds it releases
// are what a server sees of the downloads in flight.
struct Rounds {
  std::mutex m;
  std::condition_variable cv;
  int left = 0, waiting = 0, in_flight = 0, most = 0, round = 0;
  std::vector<int> released;
  // Runs on the download's threads. With 13 files left, the sixth arrival releases six and leaves
  // 7, the next sixth leaves 1, and the last file then needs only itself, as min(6, 1) is 1.
  void arrive() {
    std::unique_lock lock(m);
    most = std::max(most, ++in_flight);
    // Waiters compare round numbers because the waiting count is reset at release and may already
    // be rising again for the next round when they wake.
    const int mine = round;
    if (++waiting == std::min(6, left)) {
      released.push_back(waiting);
      left -= waiting;
      waiting = 0;
      ++round;
      cv.notify_all();
    } else {
      // The mutex is given up while waiting, which lets the others arrive. The time limit keeps a
      // run with too few requests in flight from hanging.
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return round != mine; });
    }
    --in_flight;
  }
};

TEST_F(Download, thirteen_files_come_in_rounds_of_six_six_and_one) {
  std::vector<TreeEntry> entries;
  std::vector<std::string> paths;
  for (int i = 0; i < 13; ++i) {
    // Starting at 100 gives every name three digits, so sorting by text equals entry order; the
    // comparison of the sorted requests with paths relies on it.
    const std::string path = "docs/f" + std::to_string(100 + i) + ".md";
    serve(path, "body " + std::to_string(i));
    // Only the first entry has no blob id. The listed size of 6 fits "body 0" to "body 9"; the
    // last three bodies are seven bytes long and are still accepted.
    entries.push_back({path, i == 0 ? "" : "blob-" + std::to_string(i), 6});
    paths.push_back(path);
  }
  Rounds rounds;
  rounds.left = 13;
  script.on_file = [&](const std::string&) { rounds.arrive(); };
  const auto got = run(entries);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, paths);
  EXPECT_EQ(rounds.released, (std::vector<int>{6, 6, 1}));
  EXPECT_LE(rounds.most, 6);
  auto asked = script.asked();  // in the order the slots took them up
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, paths);
  // One client per download slot, for the whole run.
  EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "make"), 6);
  EXPECT_EQ(read("copy/tree/docs/f105.md"), "body 5");
  EXPECT_EQ(blobs.files.size(), 13u);
  // A listed blob id is kept; an empty one is computed from the bytes.
  EXPECT_EQ(blobs.files["docs/f105.md"].blob, "blob-5");
  EXPECT_EQ(blobs.files["docs/f100.md"].blob, MirrorRules::git_blob_id("body 0"));
  EXPECT_EQ(blobs.files["docs/f100.md"].bytes, 6);
  EXPECT_FALSE(capped);
  EXPECT_TRUE(missing.empty());

  script.log.clear();
  script.on_file = {};
  // With no entries, not even a client is made: the log was just cleared and stays empty.
  EXPECT_EQ(run({})->size(), 0u);
  EXPECT_TRUE(script.log.empty());
}

TEST_F(Download, a_slow_file_does_not_hold_up_the_next_ones) {
  // The first file answers only once a file of the second six was asked for.
  std::vector<TreeEntry> entries;
  std::vector<std::string> paths;
  for (int i = 0; i < 9; ++i) {
    paths.push_back("f" + std::to_string(i) + ".md");
    entries.push_back({paths.back(), "", 1});
    serve(paths.back(), "x");
  }
  std::mutex m;
  std::condition_variable cv;
  bool later_asked = false;
  bool waited_in_vain = false;
  // f0 to f5 fill the six slots, so f6 can be asked for while f0 is held only if a slot that
  // finished early takes it up.
  script.on_file = [&](const std::string& path) {
    std::unique_lock lock(m);
    if (path == "f0.md") {
      // The flag is checked before sleeping, so it does not matter if f6 arrives first. wait_for
      // gives false only if the flag is still unset after 20 seconds.
      waited_in_vain = !cv.wait_for(lock, std::chrono::seconds(20), [&] { return later_asked; });
    } else if (path == "f6.md") {
      later_asked = true;
      cv.notify_all();
    }
  };
  const auto got = run(entries);
  ASSERT_TRUE(got);
  EXPECT_FALSE(waited_in_vain);
  EXPECT_EQ(*got, paths);  // still written in entry order
}

TEST_F(Download, batches_are_decided_from_what_was_really_written) {
  // Guesses made while the first six download assume each is written at its listed size;
  // what the first six really did decides the next batch.
  struct Case {
    const char* name;
    std::vector<TreeEntry> entries;
    std::map<std::string, std::string> bodies;  // served; any other path is gone
    MirrorLimits limits;
    std::vector<std::string> written;
    std::vector<std::string> missing;
    bool capped;
  };
  // The limit is 100 bytes. u.md has no listed size and turns out to be 90; with five files of 1
  // byte that makes 95. Each b file of 10 would reach 105 and is left out, while c.md with 5 lands
  // on exactly 100.
  std::vector<TreeEntry> longer = {{"u.md", "", {}}};
  std::map<std::string, std::string> longer_bodies = {{"u.md", std::string(90, 'u')}};
  for (int i = 0; i < 5; ++i) {
    longer.push_back({"a" + std::to_string(i) + ".md", "", 1});
    longer_bodies[longer.back().path] = "a";
  }
  for (int i = 0; i < 6; ++i) {
    longer.push_back({"b" + std::to_string(i) + ".md", "", 10});
    longer_bodies[longer.back().path] = std::string(10, 'b');
  }
  longer.push_back({"c.md", "", 5});
  longer_bodies["c.md"] = std::string(5, 'c');

  // a.md has no body to serve and so is gone. A.md comes seventh, after the first six are settled,
  // and differs from it only by case.
  std::vector<TreeEntry> twin = {{"a.md", "", 1}};
  std::map<std::string, std::string> twin_bodies = {{"A.md", "A"}};
  for (int i = 1; i < 6; ++i) {
    twin.push_back({"n" + std::to_string(i) + ".md", "", 1});
    twin_bodies[twin.back().path] = "n";
  }
  twin.push_back({"A.md", "", 1});

  // Eight files under a limit of seven. s3.md is gone and uses up no place, so s7.md still fits
  // and capped stays false.
  std::vector<TreeEntry> slots;
  std::map<std::string, std::string> slot_bodies;
  for (int i = 0; i < 8; ++i) {
    slots.push_back({"s" + std::to_string(i) + ".md", "", 1});
    if (i != 3) slot_bodies[slots.back().path] = "s";
  }
  const Case cases[] = {
      {"an unlisted size read longer than guessed",
       longer,
       longer_bodies,
       {100, 100},
       {"u.md", "a0.md", "a1.md", "a2.md", "a3.md", "a4.md", "c.md"},
       {},
       true},
      {"a gone file frees its name for a twin",
       twin,
       twin_bodies,
       {},
       {"n1.md", "n2.md", "n3.md", "n4.md", "n5.md", "A.md"},
       {"a.md"},
       false},
      {"a gone file frees its slot",
       slots,
       slot_bodies,
       {7, 100},
       {"s0.md", "s1.md", "s2.md", "s4.md", "s5.md", "s6.md", "s7.md"},
       {"s3.md"},
       false},
  };
  for (const auto& c : cases) {
    script.answers.clear();
    for (const auto& [path, body] : c.bodies) serve(path, body);
    blobs.files.clear();
    missing.clear();
    capped = false;
    // In these cases the first number limits the count of files, the second their total bytes.
    download.limits = c.limits;
    const auto got = run(c.entries);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.written) << c.name;
    EXPECT_EQ(missing, c.missing) << c.name;
    EXPECT_EQ(capped, c.capped) << c.name;
    EXPECT_EQ(blobs.files.size(), c.written.size()) << c.name;
    // The tree is not emptied between cases, so the check works only while no case lists a name
    // that an earlier one wrote.
    for (const auto& e : c.entries)
      EXPECT_EQ(fs::exists(scratch / "copy/tree" / e.path),
                std::count(c.written.begin(), c.written.end(), e.path) == 1)
          << c.name << " " << e.path;
  }
}

TEST_F(Download, limits_from_the_listing_and_from_the_bytes) {
  // The held files are in the records before the run and count towards both limits. A file may be
  // asked for and still not written, which is why the two are separate flags.
  struct Case {
    const char* name;
    MirrorLimits limits;
    std::map<std::string, MirrorBlobs::File> held;
    TreeEntry entry;
    std::string body;
    bool asked, written, capped;
  };
  // Both cases at this edge serve a single byte, so the listed size alone decides between them.
  const std::int64_t ten_mib = MirrorDownload::max_file_bytes;
  // With 60 bytes held, 40 more make exactly 100 and pass; 41 make 101 and are refused before any
  // request. Without a listed size the same 41 bytes are fetched first and refused afterwards. A
  // path already held takes no new place, so it can be rewritten even when the count is full.
  const Case cases[] = {
      {"exactly 10 MiB listed", {}, {}, {"a.md", "b", ten_mib}, "x", true, true, false},
      {"a byte more", {}, {}, {"a.md", "b", ten_mib + 1}, "x", false, false, true},
      {"a total of exactly the limit",
       {10, 100},
       {{"old.md", {"o", 60}}},
       {"a.md", "b", 40},
       std::string(40, 'x'),
       true,
       true,
       false},
      {"a byte over the total",
       {10, 100},
       {{"old.md", {"o", 60}}},
       {"a.md", "b", 41},
       std::string(41, 'x'),
       false,
       false,
       true},
      {"no size, too long once read",
       {10, 100},
       {{"old.md", {"o", 60}}},
       {"a.md", "b", {}},
       std::string(41, 'x'),
       true,
       false,
       true},
      {"a new file with no room",
       {1, 100},
       {{"old.md", {"o", 1}}},
       {"a.md", "b", 1},
       "x",
       false,
       false,
       true},
      {"a changed file with no room",
       {1, 100},
       {{"a.md", {"o", 1}}},
       {"a.md", "b", 2},
       "xy",
       true,
       true,
       false},
  };
  for (const auto& c : cases) {
    script.log.clear();
    script.answers.clear();
    blobs.files = c.held;
    capped = false;
    download.limits = c.limits;
    // Served even where no request is expected, so an empty list of requests shows the download's
    // own choice.
    serve(c.entry.path, c.body);
    const auto got = run({c.entry});
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(script.asked().size(), c.asked ? 1u : 0u) << c.name;
    EXPECT_EQ(got->size(), c.written ? 1u : 0u) << c.name;
    EXPECT_EQ(capped, c.capped) << c.name;
    if (c.written) {
      // The recorded size is that of the bytes received: 1 for the file listed at 10 MiB.
      EXPECT_EQ(blobs.files.at(c.entry.path).bytes, std::int64_t(c.body.size())) << c.name;
    }
  }
}

TEST_F(Download, twins_by_case_or_composition_are_skipped) {
  // Already held, and equal to README.md except for case, so the new file is skipped without a
  // request.
  blobs.files["Readme.md"] = {"old", 3};
  serve("README.md", "new");
  EXPECT_TRUE(run({{"README.md", "b", 3}})->empty());
  EXPECT_TRUE(script.asked().empty());
  // A held path named here no longer blocks its twin, and the same entry now goes through.
  freeing = {"Readme.md"};
  EXPECT_EQ(*run({{"README.md", "b", 3}}), std::vector<std::string>{"README.md"});
  freeing.clear();

  // One batch, then two: the first of a pair is fetched, the second skipped.
  blobs.files.clear();
  serve("Café.md", "a");
  // Here the accent is a separate combining character after a plain e, and the capital is gone
  // too; both differences are ignored when names are compared.
  serve("cafe\xCC\x81.md", "b");
  EXPECT_EQ(*run({{"Café.md", "", 1}, {"cafe\xCC\x81.md", "", 1}}),
            std::vector<std::string>{"Café.md"});
  // Six fillers push CAFÉ.MD into the second batch. Café.md is still in the records from the run
  // above, and that is what it collides with.
  std::vector<TreeEntry> two_batches;
  for (int i = 0; i < 6; ++i) two_batches.push_back({"n" + std::to_string(i) + ".md", "", 1});
  two_batches.push_back({"CAFÉ.MD", "", 1});
  for (int i = 0; i < 6; ++i) serve("n" + std::to_string(i) + ".md", "n");
  serve("CAFÉ.MD", "c");
  const auto got = run(two_batches);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 6u);
  EXPECT_FALSE(blobs.files.contains("CAFÉ.MD"));
}

TEST_F(Download, gone_files_are_reported_and_a_failure_keeps_earlier_batches) {
  std::vector<TreeEntry> entries;
  for (int i = 0; i < 8; ++i) {
    const std::string path = "f" + std::to_string(i) + ".md";
    entries.push_back({path, "", 1});
    if (i != 2) serve(path, "x");
  }
  // f7 shares the second batch with f6. Its failure ends the run with an error, and f6 is not
  // written although its body was served.
  script.answers["f7.md"] = std::unexpected(ForgeError{K::offline, false, {}, {}, 0});
  const auto got = run(entries);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, K::offline);
  EXPECT_EQ(missing, std::vector<std::string>{"f2.md"});
  EXPECT_EQ(blobs.files.size(), 5u);  // the first batch less the one that was gone
  EXPECT_FALSE(blobs.files.contains("f6.md"));
  EXPECT_FALSE(fs::exists(scratch / "copy/tree/f6.md"));

  script.answers.clear();
  // Too large, as told by the forge, is not a failure of the run: the file is skipped and capped
  // is set. The entry lists no size, so the answer has to come from the request.
  script.answers["big.md"] = std::unexpected(ForgeError{K::too_large, false, {}, {}, 0});
  capped = false;
  EXPECT_TRUE(run({{"big.md", "", {}}})->empty());
  EXPECT_TRUE(capped);
}

TEST_F(Download, paths_never_leave_the_tree) {
  // Sets up three obstacles inside the tree: a link to a folder outside, a link to a file outside,
  // and a folder that has the name of a file.
  scratch.write("outside/secret.md", "keep");
  fs::create_directory_symlink(scratch / "outside", scratch / "copy/tree/out");
  fs::create_symlink(scratch / "outside/secret.md", scratch / "copy/tree/link.md");
  fs::create_directories(scratch / "copy/tree/folder.md");
  const std::vector<TreeEntry> entries = {
      {"../x.md", "", 1},      {"/etc/x.md", "", 1},     {"a\\..\\x.md", "", 1},
      {"a/../../x.md", "", 1}, {"out/secret.md", "", 1}, {"out/new.md", "", 1},
      {"link.md", "", 1},      {"folder.md", "", 1},     {"ok/fine.md", "", 1}};
  // Every path gets an answer, so a write that followed a link would show up as "evil" in the
  // outside file. The one good path is given its own body afterwards.
  for (const auto& e : entries) serve(e.path, "evil");
  serve("ok/fine.md", "fine");
  const auto got = run(entries);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::vector<std::string>{"ok/fine.md"});
  // The refused paths were never asked for; the ones the disk refused were.
  EXPECT_EQ(script.asked().size(), 5u);
  EXPECT_EQ(read("outside/secret.md"), "keep");
  EXPECT_FALSE(fs::exists(scratch / "outside/new.md"));
  EXPECT_FALSE(fs::exists(scratch / "copy/x.md"));
  // The link itself must survive too, not be replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(scratch / "copy/tree/link.md"));
  EXPECT_EQ(blobs.files.size(), 1u);
}

TEST_F(Download, a_failed_write_leaves_nothing) {
  // Stands in for the disk and fails each write. The run as a whole still succeeds, but the file
  // appears neither in the result nor in the records, nor in missing, which is for files the forge
  // no longer has.
  download.write = [](const files::Url&, const std::vector<std::string>&, std::string_view) {
    return MirrorDisk::Result(std::unexpected(DiskFailure{false, 28}));
  };
  serve("a.md", "x");
  const auto got = run({{"a.md", "", 1}});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_TRUE(blobs.files.empty());
  EXPECT_TRUE(missing.empty());
  EXPECT_FALSE(fs::exists(scratch / "copy/tree/a.md"));
}

// A list of components and a slash-separated string lead to the same address; the empty pieces
// from a doubled or trailing slash are dropped.
TEST(MirrorDiskUrl, components_and_paths) {
  const auto root = files::Url::directory("/m/tree");
  EXPECT_EQ(MirrorDisk::url(root, std::vector<std::string>{"docs", "a.md"}),
            files::Url::file("/m/tree/docs/a.md"));
  EXPECT_EQ(MirrorDisk::url(root, std::string_view("docs//a.md/")),
            files::Url::file("/m/tree/docs/a.md"));
}

}  // namespace
}  // namespace quarnel::app::mirrors
