// quarnel history against git on this project's own repository, and the note commands, in
// process and as two programs writing one sidecar at once.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[8192];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qnv-notes-cli-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  int run_with(std::vector<std::string_view> args) {
    out_.str({});
    err_.str({});
    return run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(Commands, HistoryAgreesWithGitOnThisRepository) {
  const std::string root = QUARNEL_SOURCE_DIR;
  if (!fs::exists(fs::path(root) / ".git")) GTEST_SKIP() << "not a Git checkout";
  const std::string git = "git -C '" + root + "' ";
  for (const std::string rel : {"README.md", "CMakeLists.txt", "core/history/src/repository.cpp"}) {
    const std::string file = root + "/" + rel;
    // Others may commit while the two answers are taken: retry while HEAD moved.
    nlohmann::json j;
    std::vector<std::string> expected;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::string before = shell(git + "rev-parse HEAD");
      ASSERT_EQ(run_with({"history", file, "--json"}), 0) << err_.str();
      j = nlohmann::json::parse(out_.str());
      expected = lines(shell(git + "log --first-parent --format=%H -- '" + rel + "'"));
      if (shell(git + "rev-parse HEAD") == before &&
          j["provenance"]["commit"] == lines(before).at(0))
        break;
    }
    std::vector<std::string> ids;
    for (const auto& v : j["versions"]) ids.push_back(v["id"]);
    EXPECT_EQ(ids, expected) << rel;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(j["last_change"]["id"], expected.front()) << rel;
    for (std::size_t i = 0; i < std::min<std::size_t>(expected.size(), 2); ++i) {
      ASSERT_EQ(run_with({"history", file, "--at", expected[i]}), 0) << err_.str();
      EXPECT_EQ(out_.str(), shell(git + "show " + expected[i] + ":'" + rel + "'"))
          << rel << " at " << expected[i];
    }
    std::set<std::string> refs;
    const std::string current = lines(shell(git + "branch --show-current")).empty()
                                    ? ""
                                    : lines(shell(git + "branch --show-current"))[0];
    for (const auto& name :
         lines(shell(git + "for-each-ref --format='%(refname:short)' refs/heads refs/remotes")))
      if (name != current && !name.ends_with("/HEAD")) refs.insert(name);
    std::set<std::string> listed;
    for (const auto& b : j["branches"]) {
      listed.insert(b["name"].get<std::string>());
      const auto base =
          lines(shell(git + "merge-base HEAD '" + b["name"].get<std::string>() + "'"));
      EXPECT_EQ(b["merge_base"], base.empty() ? nlohmann::json(nullptr) : nlohmann::json(base[0]));
    }
    EXPECT_EQ(listed, refs);
    EXPECT_EQ(j["provenance"]["branch"],
              current.empty() ? nlohmann::json(nullptr) : nlohmann::json(current));
  }
}

TEST_F(Commands, HistoryOutsideARepositoryAndWrongCommandLines) {
  const fs::path doc = dir_ / "a.md";
  std::ofstream(doc) << "# A\n";
  EXPECT_EQ(run_with({"history", doc.string()}), 1);
  EXPECT_NE(err_.str().find("not in a Git repository"), std::string::npos);
  const std::vector<std::vector<std::string_view>> wrong = {
      {"history"},
      {"history", "a.md", "--at"},
      {"history", "a.md", "--at", "HEAD", "--json"},
      {"notes"},
      {"notes", "a.md", "--bogus"},
      {"note"},
      {"note", "frob", "a.md"},
      {"note", "add", "a.md", "--quote", "A"},
      {"note", "add", "a.md", "--text", "t"},
      {"note", "delete", "a.md"},
      {"note", "resolve", "a.md", "n1", "extra"}};
  for (const auto& args : wrong) EXPECT_EQ(run_with(args), 2) << args.size();
}

// libgit2 is loaded on the first Git access: where the one found cannot be used, the history
// commands say why and fail, and a render never notices.
TEST_F(Commands, HistoryWithoutAUsableLibgit2SaysWhy) {
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "bin" / "quarnel";
  const fs::path doc = dir_ / "a.md";
  std::ofstream(doc) << "# A\n";
  const fs::path garbage = dir_ / "garbage";
  fs::create_directories(garbage);
  std::ofstream(garbage / "libgit2.so.1.5") << "not a library\n";
  // A real library that lacks every git_ function.
  const fs::path other = dir_ / "other";
  const fs::path zlib = "/lib/x86_64-linux-gnu/libz.so.1";
  const bool have_zlib = fs::exists(zlib);
  if (have_zlib) {
    fs::create_directories(other);
    fs::copy_file(zlib, other / "libgit2.so.1.5");
  }
  struct Case {
    fs::path folder;
    std::string why;
  };
  std::vector<Case> cases = {{garbage, "libgit2.so.1.5 cannot be loaded"}};
  if (have_zlib) cases.push_back({other, "libgit2.so.1.5 has no function git_libgit2_init"});
  for (const Case& c : cases) {
    const std::string run =
        "LD_LIBRARY_PATH='" + c.folder.string() + "' '" + program.string() + "' ";
    for (const std::string& args :
         {"history '" + doc.string() + "'", "history '" + doc.string() + "' --json",
          "history '" + doc.string() + "' --at HEAD"}) {
      const std::string out = shell(run + args + " 2>&1; echo \"status $?\"");
      EXPECT_NE(out.find("Git is unavailable: " + c.why), std::string::npos) << args << ": " << out;
      EXPECT_NE(out.find("status 1\n"), std::string::npos) << args << ": " << out;
    }
    const std::string rendered = shell(run + "render '" + doc.string() + "'; echo \"status $?\"");
    EXPECT_NE(rendered.find("<h1"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("status 0\n"), std::string::npos) << rendered;
  }
}

TEST_F(Commands, NotesAddResolveDelete) {
  const fs::path doc = dir_ / "guide.md";
  std::ofstream(doc) << "# Guide\n\nInstall it with the tool.\nThen run it.\n";
  const std::string d = doc.string();
  ASSERT_EQ(run_with({"note", "add", d, "--quote", "with the tool", "--text", "Which tool?"}), 0)
      << err_.str();
  const std::string first = lines(out_.str()).at(0);
  ASSERT_EQ(run_with({"note", "add", d, "--quote", "Then run it.", "--text", "How?"}), 0)
      << err_.str();
  const std::string second = lines(out_.str()).at(0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::exists(dir_ / "guide.review.md"));

  ASSERT_EQ(run_with({"notes", d, "--json"}), 0) << err_.str();
  auto j = nlohmann::json::parse(out_.str());
  ASSERT_EQ(j["notes"].size(), 2u);
  EXPECT_EQ(j["notes"][0]["quote"], "with the tool");
  EXPECT_EQ(j["notes"][0]["start_line"], 3);
  EXPECT_EQ(j["unplaced"].size(), 0u);

  // Failures change nothing and say why.
  const struct {
    std::vector<std::string_view> args;
    std::string_view says;
  } failing[] = {
      {{"note", "add", d, "--quote", "not in there", "--text", "x"}, "not in the document"},
      {{"note", "resolve", d, first}, "summary"},
      {{"note", "delete", d, "n999"}, "n999"},
  };
  const std::string before = [&] {
    std::ifstream in(dir_ / "guide.review.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  for (const auto& f : failing) {
    EXPECT_EQ(run_with(f.args), 1) << f.says;
    EXPECT_NE(err_.str().find(f.says), std::string::npos) << err_.str();
  }
  const std::string after = [&] {
    std::ifstream in(dir_ / "guide.review.md");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  EXPECT_EQ(after, before);

  ASSERT_EQ(run_with({"note", "resolve", d, first, "--summary", "The packaging tool."}), 0)
      << err_.str();
  ASSERT_EQ(run_with({"note", "delete", d, second}), 0) << err_.str();
  ASSERT_EQ(run_with({"notes", d}), 0);
  EXPECT_EQ(lines(out_.str()),
            std::vector<std::string>{first + "\taddressed\tnote\t3-3\tWhich tool?"});
}

// Two programs adding notes to one document at once keep every note that reported success.
TEST_F(Commands, TwoProgramsAddingNotesAtOnceKeepEveryNote) {
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "bin" / "quarnel";
  ASSERT_TRUE(fs::exists(program)) << program;
  const fs::path doc = dir_ / "shared.md";
  std::ofstream(doc) << "# Shared\n\nA passage both writers quote.\n";
  constexpr int kEach = 12;
  std::vector<pid_t> writers;
  for (const char* who : {"a", "b"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::ofstream acked(dir_ / (std::string(who) + ".acked"));
      for (int i = 0; i < kEach; ++i) {
        const std::string text = std::string(who) + "-" + std::to_string(i);
        const std::string command = "'" + program.string() + "' note add '" + doc.string() +
                                    "' --quote 'both writers' --text '" + text +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) acked << text << '\n' << std::flush;
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  std::set<std::string> acknowledged;
  for (const char* who : {"a", "b"})
    for (const auto& line : lines([&] {
           std::ifstream in(dir_ / (std::string(who) + ".acked"));
           std::stringstream s;
           s << in.rdbuf();
           return s.str();
         }()))
      acknowledged.insert(line);
  EXPECT_EQ(acknowledged.size(), 2u * kEach);
  ASSERT_EQ(run_with({"notes", doc.string(), "--json"}), 0) << err_.str();
  std::set<std::string> kept;
  const auto listed = nlohmann::json::parse(out_.str());
  for (const auto& n : listed["notes"]) kept.insert(n["note"].get<std::string>());
  for (const auto& text : acknowledged) EXPECT_TRUE(kept.contains(text)) << text << " was lost";
}

}  // namespace
}  // namespace quarnel::cli
