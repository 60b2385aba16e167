#pragma once
// Fixture repositories made with the git CLI: a private HOME, no system or global config,
// and fixed dates, so every id is the same on every run.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::test {

// Runs a shell command; gives its standard output. Fails the test when it exits non-zero,
// unless `allow_failure`.
std::string sh(const std::string& command, bool allow_failure = false);

// Quotes a text for the shell.
std::string quote(const std::string& text);

// A fresh temporary folder, removed again at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class GitRepo {
 public:
  // `git init -b main` in a new folder `name` inside `parent`.
  GitRepo(const std::filesystem::path& parent, const std::string& name = "repo");
  // Wraps an existing work tree (a clone made by a test).
  static GitRepo at(const std::filesystem::path& dir);

  const std::filesystem::path& dir() const { return m_dir; }
  std::filesystem::path operator/(const std::string& rel) const { return m_dir / rel; }

  // git with the arguments (shell syntax) in the work tree, with the next fixed date.
  std::string git(const std::string& args, bool allow_failure = false);
  // The output with its trailing line feed removed.
  std::string line(const std::string& args);

  void write(const std::string& rel, const std::string& content);
  // Stages everything and commits; gives the new HEAD id.
  std::string commit(const std::string& message, const std::string& author = "Ann Author");

  long long next_time() const { return m_time; }

 private:
  struct Existing {};
  GitRepo(Existing, std::filesystem::path dir);
  std::filesystem::path m_dir;
  long long m_time = 1700000000;
};

// The error of an answer, or nothing when there is a value.
template <class T, class E>
std::optional<E> why(const std::expected<T, E>& answer) {
  if (answer) return std::nullopt;
  return answer.error();
}

}  // namespace quarnel::test
