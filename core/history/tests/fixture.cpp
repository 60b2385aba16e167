/*
 * Runs shell commands for the tests and gives them temporary folders and repositories whose
 * commits are repeatable. Git calls go through one shell runner, which first sets up a private
 * environment once per process and reports a failed command as a test failure. A repository object
 * keeps its own clock, which moves on with each git call, so the number and order of calls decide
 * the commit dates and therefore the ids.
 */
#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/wait.h>

namespace fs = std::filesystem;

// Two leaks inside libgit2 1.5.1, not ours: a reference when a revision names an object that
// cannot be read (the damaged-repository tests do that on purpose), and the match data of its
// config pattern search when it opens a repository of format version 1. The full unwinder
// is needed because the library has no frame pointers, so the fast one loses these frames.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:git_reference_dwim\nleak:pcre2_match_data_create_8\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace quarnel::test {
namespace {

void isolate_environment() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The process id keeps test programs running at the same time from sharing, or deleting, one
    // another's home.
    const fs::path home =
        fs::temp_directory_path() / ("quarnel-history-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    // The exit handler cannot capture variables, so the path is static. It is constructed before
    // the handler is registered, which means it is destroyed only after the handler has run.
    static const fs::path removed_at_exit = home;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removed_at_exit, ec);
    });
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_AUTHOR_NAME", "Ann Author", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "author@example.org", 1);
    ::setenv("GIT_COMMITTER_NAME", "Carl Committer", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "committer@example.org", 1);
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_WORK_TREE");
    ::unsetenv("GIT_INDEX_FILE");
  });
}

}  // namespace

// Inside single quotes the shell treats nothing as special, so only the single quote itself needs
// work: close, add an escaped quote, reopen. The text it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string sh(const std::string& command, bool allow_failure) {
  isolate_environment();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // The pipe is read to its end first, so the command cannot block on a full pipe. The status is a
  // wait status: death by a signal counts as failure too.
  const int status = ::pclose(pipe);
  if (!allow_failure && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    ADD_FAILURE() << "command failed (" << status << "): " << command << "\n" << out;
  return out;
}

TempDir::TempDir() {
  isolate_environment();
  // mkdtemp writes the chosen name over the X characters, so it needs a modifiable buffer.
  std::string tmpl = (fs::temp_directory_path() / "quarnel-history-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  // Resolves symbolic links in the temporary path, so that it can be compared with resolved paths.
  m_path = fs::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

GitRepo::GitRepo(const fs::path& parent, const std::string& name) : m_dir(parent / name) {
  fs::create_directories(m_dir);
  git("init -q -b main");
}

GitRepo::GitRepo(Existing, fs::path dir) : m_dir(std::move(dir)) {}

GitRepo GitRepo::at(const fs::path& dir) { return GitRepo(Existing{}, dir); }

std::string GitRepo::git(const std::string& args, bool allow_failure) {
  // Reading commands advance the clock as well. In a new repository init runs at 1700000000, the
  // first add at 1700000060 and the first commit at 1700000120, so an extra call in between
  // changes later ids.
  const std::string date = "@" + std::to_string(m_time) + " +0000";
  m_time += 60;
  return sh("cd " + quote(m_dir.string()) + " && GIT_AUTHOR_DATE=" + quote(date) +
                " GIT_COMMITTER_DATE=" + quote(date) + " git " + args + " 2>&1",
            allow_failure);
}

std::string GitRepo::line(const std::string& args) {
  std::string out = git(args);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void GitRepo::write(const std::string& rel, const std::string& content) {
  const fs::path p = m_dir / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string GitRepo::commit(const std::string& message, const std::string& author) {
  git("add -A");
  // The author given here overrides the one in the environment, while the committer still comes
  // from the environment.
  git("-c user.name=" + quote(author) + " commit -q --allow-empty -m " + quote(message) +
      " --author=" + quote(author + " <author@example.org>"));
  return line("rev-parse HEAD");
}

}  // namespace quarnel::test
