// What's new on a real repository, with git itself answering the core's questions.

#include <gtest/gtest.h>

#include <cstdio>

#include "folder_model_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::docfiles::testing;
using namespace quarnel::app::model::testing;

namespace {

// Returns what a shell command prints, without its trailing newlines, so a commit hash can be
// compared or spliced into the next command. The exit status is dropped: a command that fails
// silently and one that has nothing to say both give an empty string.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(FolderModelTest, WhatsNewListsCommittedChangesOnly) {
  const std::string git = "git -C '" + root + "' ";
  // The identity is passed with each commit, so the test also works where git has no user
  // configured.
  run(git + "init -q && " + git + "-c user.name=t -c user.email=t@t add -A && " + git +
      "-c user.name=t -c user.email=t@t commit -qm one");
  // Empty output stands for a folder without a HEAD and becomes nullopt, the answer the plain
  // folder at the end relies on.
  rig.core.on_git_head_commit = [&](const std::string& path) -> std::optional<std::string> {
    auto head = run("git -C '" + path + "' rev-parse HEAD 2>/dev/null");
    return head.empty() ? std::nullopt : std::optional(head);
  };
  rig.core.on_git_changed_since = [&](const std::string& path, const std::string& since,
                                      std::int64_t,
                                      std::uint32_t) -> std::optional<core_api::FolderChanges> {
    core_api::FolderChanges changes{since, true, {}, 0};
    // The diff runs between two commits, so edits that are only saved in the working tree do not
    // show up in it.
    const auto names = run("git -C '" + path + "' diff --name-only " + since + " HEAD");
    std::size_t start = 0;
    // Splits the output at newlines. For "a.md\nb.md" the first name ends at 4 and the next starts
    // at 5; the last has no newline, ends at 9 and moves start to 10, which stops the loop. Empty
    // output adds nothing.
    while (start < names.size()) {
      auto end = names.find('\n', start);
      if (end == std::string::npos) end = names.size();
      changes.documents.push_back({names.substr(start, end - start),
                                   std::nullopt,
                                   core_api::ChangeStatus::modified,
                                   1,
                                   {},
                                   0});
      start = end + 1;
    }
    return changes;
  };
  (void)visits->record_visit("visit:" + root, run(git + "rev-parse HEAD"));
  // The visit recorded just before names the current HEAD, so the list exists from the start but
  // has no documents in it.
  auto m = started(target());
  ASSERT_TRUE(m->whats_new().peek());
  EXPECT_TRUE(m->whats_new().peek()->documents.empty());

  write(p("b"), "# b, saved\n");
  m->refresh_whats_new();
  rig.settle();
  EXPECT_TRUE(m->whats_new().peek()->documents.empty());  // not committed
  // The -a flag is enough here because b.md has been tracked since the first commit.
  run(git + "-c user.name=t -c user.email=t@t commit -qam two");
  m->refresh_whats_new();
  rig.settle();
  ASSERT_EQ(m->whats_new().peek()->documents.size(), 1u);
  EXPECT_EQ(m->whats_new().peek()->documents[0].path, "b.md");
  const auto computed = rig.core.count("gitChangedSince");
  m->refresh_whats_new();
  rig.settle();
  EXPECT_EQ(rig.core.count("gitChangedSince"), computed);  // same HEAD: computed once

  m->open_whats_new(m->whats_new().peek()->documents[0]);
  rig.settle();
  EXPECT_EQ(shown_name(*m), "b.md");
  EXPECT_EQ(shown(*m).pending_compare->name, m->whats_new().peek()->baseline);

  m->mark_all_seen();
  rig.settle();
  EXPECT_TRUE(m->whats_new().peek()->documents.empty());

  // This folder is no repository. It still gets a recorded visit, so the absent list comes from
  // the missing HEAD and not from a missing baseline.
  TempDir plain;
  write(plain.path / "x.md", "x");
  (void)visits->record_visit("visit:" + plain.path.string(), "abc");
  rig.fake->current = tree_of(plain.path.string(), {page_item((plain.path / "x.md").string())});
  auto outside = started(
      FolderTarget{files::Url::directory(plain.path.string()), std::nullopt, false, kTab, {}, {}});
  EXPECT_FALSE(outside->whats_new().peek());
}

}  // namespace
