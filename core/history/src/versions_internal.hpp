#pragma once
// Steps the version queries share: opening the repository of a file or folder, a file's
// entry in a commit, walking first parents, and the commit record.

#include <filesystem>
#include <optional>
#include <string>

#include "libgit.hpp"
#include "quarnel/history/git_versions.hpp"

namespace quarnel::history::detail {

// A repository and a path relative to its work-tree root ("/"-separated, as the file
// system spells it).
struct Opened {
  history::Repo repo;
  std::string relative;
  git_repository* get() const { return repo.repository.get(); }
};

// NotInRepository when no repository's work tree holds the path.
Answer<Opened> open(const std::filesystem::path& file);
Answer<Opened> open_folder(const std::filesystem::path& folder);

// HEAD's commit id: NoCommits when HEAD is unborn, GitFailed when it cannot be read.
Answer<history::ObjectId> head(git_repository* repo);

// One commit read with its header; a walk moves from a commit to its first parent.
struct CommitAt {
  history::ObjectId id;
  history::CommitHeader header;
};

// The opened file, its object database and HEAD's commit.
struct Head {
  Opened opened;
  history::lib::Odb odb;
  CommitAt commit;
};
Answer<Head> open_with_head(const std::filesystem::path& document);

std::optional<CommitAt> read(git_odb* odb, const history::ObjectId& id);
// The first parent line's commit; nothing when there is none or it cannot be read.
std::optional<CommitAt> first_parent(git_odb* odb, const CommitAt& commit);

// The file's blob id in the commit's tree when the entry there is a file or a link.
std::optional<history::ObjectId> entry_at(git_repository* repo, history::lib::PathLookup& lookup,
                                          const CommitAt& commit);

FileCommit file_commit(const CommitAt& commit);

}  // namespace quarnel::history::detail
