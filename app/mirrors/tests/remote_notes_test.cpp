/*
 * Runs RemoteNotes against files written to a scratch folder, to pin where notes on a remote
 * copy's documents are kept. The fixture writes a copy under "Remote" and returns a matching
 * record, while the notes root lies beside it in "Remote Notes". The tests then check the computed
 * path, the refusals, the record used for sharing, and the creation and removal of folders below
 * that root.
 */
#include "quarnel/app/remote_notes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::mirrors {
namespace {

namespace fs = std::filesystem;
using core_api::RemoteForge;

struct Notes : ::testing::Test {
  // Must stay declared before root, whose initialiser reads it: members are initialised in
  // declaration order.
  quarnel::testing::Scratch scratch;
  files::Url root = files::Url::directory((scratch / "Remote Notes").string());

  // Writes one document to disk and fills the record by hand. The root is the id folder, one level
  // above "tree". The commit is derived from the ref, so "main" gives "c-main" and expectations
  // can rebuild it.
  RemoteMirror copy(const std::string& id, RemoteForge forge, const std::string& host,
                    const std::string& project, const std::string& ref) {
    scratch.write("Remote/" + id + "/tree/docs/a.md", "# A\n");
    RemoteMirror m;
    m.id = id;
    m.root = files::Url::directory((scratch / "Remote" / id).string());
    m.link.forge = forge;
    m.link.host = host;
    m.link.project = project;
    m.ref = ref;
    m.commit = "c-" + ref;
    return m;
  }
  files::Url file(const std::string& rel) const {
    return files::Url::file((scratch / rel).string());
  }
};

TEST_F(Notes, notes_live_by_host_and_project_outside_the_copies) {
  struct Case {
    const char* name;
    RemoteForge forge;
    std::string host, project, ref;
    std::optional<std::string> expected;  // below the root
  };
  // The first two cases differ only in ref and must share a path. Dot pieces are dropped, not
  // resolved: "../g/./p/.." keeps g and p, where resolving would have cancelled p. "../." keeps
  // nothing, so there is no place.
  const Case cases[] = {
      {"self-hosted GitLab", RemoteForge::gitlab, "127.0.0.1:8443", "group/sub/project", "main",
       "127.0.0.1:8443/group/sub/project/docs/a.md"},
      {"another branch, the same place", RemoteForge::gitlab, "127.0.0.1:8443", "group/sub/project",
       "next", "127.0.0.1:8443/group/sub/project/docs/a.md"},
      {"GitHub by its public host", RemoteForge::github, "127.0.0.1:9443", "o/r", "main",
       "github.com/o/r/docs/a.md"},
      {"dot pieces dropped", RemoteForge::gitlab, "git.example", "../g/./p/..", "main",
       "git.example/g/p/docs/a.md"},
      {"a project of nothing", RemoteForge::gitlab, "git.example", "../.", "main", std::nullopt},
      {"a host that is a path", RemoteForge::gitlab, "..", "g/p", "main", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh digit gives each case its own copy folder; ids keep one length up to ten cases.
    const std::string id = "000000000000000" + std::to_string(n++);
    const auto m = copy(id, c.forge, c.host, c.project, c.ref);
    const auto got = RemoteNotes::notes_document(file("Remote/" + id + "/tree/docs/a.md"), m, root);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    // An ASSERT leaves the test at once, which the dereference below depends on.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->path(), root.path() + *c.expected) << c.name;
    // The ref is absent from the path, so this record is what tells two branches apart.
    EXPECT_EQ(RemoteNotes::read_at(m), (core_api::ReadAtRecord{c.ref, "c-" + c.ref})) << c.name;
  }
}

TEST_F(Notes, only_files_of_the_tree_have_a_place) {
  const auto m = copy("00000000000000aa", RemoteForge::gitlab, "git.example", "g/p", "main");
  scratch.write("Remote/00000000000000aa/qnstudio-remote.json", "{}");
  scratch.write("elsewhere/a.md", "x");
  // Both links lead to the tree's own docs folder, one from outside the tree and one from within
  // it. Their targets are genuine tree files, yet a path through either link must be refused.
  fs::create_directory_symlink(scratch / "Remote/00000000000000aa/tree/docs", scratch / "linked");
  fs::create_directory_symlink(scratch / "Remote/00000000000000aa/tree/docs",
                               scratch / "Remote/00000000000000aa/tree/inner");
  // The tree folder itself is listed too: it is a directory, not a document below the tree.
  const std::string outside[] = {"Remote/00000000000000aa/qnstudio-remote.json", "elsewhere/a.md",
                                 "linked/a.md", "Remote/00000000000000aa/tree",
                                 "Remote/00000000000000aa/tree/inner/a.md"};
  for (const auto& rel : outside) {
    EXPECT_FALSE(RemoteNotes::notes_document(file(rel), m, root)) << rel;
    EXPECT_FALSE(RemoteNotes::share_source(file(rel), m)) << rel;
  }
}

TEST_F(Notes, share_sources_name_the_request) {
  auto m = copy("00000000000000ab", RemoteForge::github, "github.com", "o/r", "main");
  const auto inside = file("Remote/00000000000000ab/tree/docs/a.md");
  auto plain = RemoteNotes::share_source(inside, m);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (core_api::RemoteSourceRecord{RemoteForge::github, "github.com", "o/r",
                                                  "docs/a.md", "main", "c-main", std::nullopt}));
  RequestInfo request;
  request.number = 7;
  request.title = "Fix links";
  request.forge_name = "github";
  // Set on the same record after the first call, so the only change between the two results is the
  // request, which goes from nullopt to a label.
  m.request = request;
  EXPECT_EQ(RemoteNotes::share_source(inside, m)->request, "PR #7 \u00B7 Fix links");
}

TEST_F(Notes, preparing_makes_the_folder) {
  // The document is never written; only its parent folder has to exist afterwards.
  const auto doc = files::Url::file(root.path() + "h/g/p/docs/a.md");
  ASSERT_TRUE(RemoteNotes::prepare(doc));
  EXPECT_TRUE(fs::is_directory(root.path() + "h/g/p/docs"));
  ASSERT_TRUE(RemoteNotes::prepare(doc));  // already there
  // A plain file now holds the name the folder would need, so preparing has to report failure.
  scratch.write("Remote Notes/file", "x");
  EXPECT_FALSE(RemoteNotes::prepare(files::Url::file(root.path() + "file/a.md")));
}

TEST_F(Notes, removing_a_host_takes_its_notes_alone) {
  scratch.write("Remote Notes/127.0.0.1:8443/g/p/docs/a.md", "note");
  scratch.write("Remote Notes/github.com/o/r/a.md", "note");
  ASSERT_TRUE(RemoteNotes::remove_all("127.0.0.1:8443", root));
  EXPECT_FALSE(fs::exists(root.path() + "127.0.0.1:8443"));
  EXPECT_TRUE(fs::exists(root.path() + "github.com/o/r/a.md"));
  EXPECT_TRUE(RemoteNotes::remove_all("git.example", root));  // nothing kept for it
  // Joined to the root, ".." would name the scratch folder that holds all the notes. The call
  // still answers true, and the next check shows that the other host's note survived.
  EXPECT_TRUE(RemoteNotes::remove_all("..", root));
  EXPECT_TRUE(fs::exists(root.path() + "github.com/o/r/a.md"));
}

}  // namespace
}  // namespace quarnel::app::mirrors
