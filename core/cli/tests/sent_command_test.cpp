// quarnel send and quarnel sent, run in process on temporary folders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int code;
  std::string out, err;
};

// Each call has its own streams, so a result holds the output of that one command and stays valid
// after the next.
Ran run_with(std::vector<std::string_view> args) {
  std::ostringstream out, err;
  const int code = run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(SentCommands, SendListAndRefresh) {
  // The process id keeps test processes running side by side out of each other's folder; what an
  // earlier process with the same id left there is removed first.
  const fs::path dir =
      fs::temp_directory_path() / ("quarnel-cli-sent-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "origin");
  fs::create_directories(dir / "dest");
  std::ofstream(dir / "origin/notes.md") << "# Notes\n";
  const std::string dest = (dir / "dest").string(), doc = (dir / "origin/notes.md").string();

  auto r = run_with({"send", doc, "--to", dest});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "dest/notes").string() + "\n");

  r = run_with({"sent", "--to", dest, "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["copies"].size(), 1u);
  EXPECT_EQ(j["copies"][0]["document"], "notes.md");
  EXPECT_EQ(j["copies"][0]["originPath"], doc);
  EXPECT_EQ(j["needingUpdate"], 0);

  // The temporary stream closes at the end of the statement, so the new text is on disk before the
  // refresh compares the copy with its origin.
  std::ofstream(dir / "origin/notes.md") << "# Changed\n";
  r = run_with({"sent", "--refresh", "--to", dest});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "dest/notes").string() + ": 1 updated, 0 removed, 0 with merged notes\n");

  fs::remove(dir / "origin/notes.md");
  r = run_with({"sent", "--refresh", "--to", dest});
  EXPECT_EQ(r.out, (dir / "dest/notes").string() + ": origin missing\n");

  // The command line is well formed but the operation is refused, which gives 1; the incomplete or
  // unknown arguments below give 2.
  r = run_with({"send", (dir / "origin").string(), "--to", (dir / "origin").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "quarnel: cannot send a folder into itself\n");
  EXPECT_EQ(run_with({"send"}).code, 2);
  EXPECT_EQ(run_with({"sent", "--bogus"}).code, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarnel::cli
