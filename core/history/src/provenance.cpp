/*
 * Gathers what Git can tell about one document: HEAD's commit, branch, describe text and origin,
 * whether the work tree or the document is dirty, and the commit that last changed it.
 * provenance() first resolves the document, its repository and HEAD, and gives nothing when one of
 * these fails. After that the helpers fill a single Provenance, and a helper that fails leaves its
 * field empty or on a fallback instead of spoiling the rest. Raw libgit2 results go into owning
 * wrappers right after a successful call, so the early returns release them.
 */
#include "quarnel/history/provenance.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <unordered_map>

#include "libgit.hpp"
#include "path_split.hpp"
#include "quarnel/util/utf8.hpp"
#include "remote_url.hpp"

namespace fs = std::filesystem;

namespace quarnel::history {
namespace {

// Looks HEAD up without resolving it: a detached HEAD is a direct reference and gives nothing.
// "refs/heads/feature/x" becomes "feature/x", while a target outside refs/heads/ is kept whole.
std::optional<std::string> branch_of(git_repository* repo) {
  git_reference* raw = nullptr;
  if (lib::git().reference_lookup(&raw, repo, "HEAD") != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const lib::Reference head(raw);
  if (lib::git().reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  const char* target = lib::git().reference_symbolic_target(head.get());
  if (target == nullptr) return std::nullopt;
  std::string_view name = target;
  if (name.starts_with("refs/heads/")) name.remove_prefix(11);
  return util::utf8::lossy(name);
}

// The hash length for describe: 7 unless core.abbrev reads as an integer, which is then held to
// 4..40, so 2 gives 4 and 100 gives 40.
int abbreviation(git_repository* repo) {
  int abbrev = 7;
  git_config* raw = nullptr;
  if (lib::git().repository_config_snapshot(&raw, repo) != 0) {
    lib::git().error_clear();
    return abbrev;
  }
  const lib::Config config(raw);
  std::int32_t value = 0;
  if (lib::git().config_get_int32(&value, config.get(), "core.abbrev") == 0)
    abbrev = std::clamp<int>(value, 4, 40);
  lib::git().error_clear();
  return abbrev;
}

// `tag` is set just when the commit itself carries the tag; `text` is then the bare tag name, and
// otherwise the long form.
struct Described {
  std::string text;
  std::optional<std::string> tag;
};

// Describe by tags, then split the long form "tag-N-gHEX" from the right: libgit2 does not
// hand out the tag or the depth.
std::optional<Described> describe(git_repository* repo, const ObjectId& id) {
  git_object* raw = nullptr;
  const git_oid oid = lib::to_oid(id);
  if (lib::git().object_lookup(&raw, repo, &oid, GIT_OBJECT_COMMIT) != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const lib::Object commit(raw);
  git_describe_options options;
  lib::git().describe_options_init(&options, GIT_DESCRIBE_OPTIONS_VERSION);
  // Lightweight tags count as well as annotated ones.
  options.describe_strategy = GIT_DESCRIBE_TAGS;
  options.max_candidates_tags = 10;
  options.only_follow_first_parent = 0;
  // Without a reachable tag the call fails rather than returning a hash, which lets provenance()
  // choose its own fallback and add its note.
  options.show_commit_oid_as_fallback = 0;
  git_describe_result* raw_result = nullptr;
  if (lib::git().describe_commit(&raw_result, commit.get(), &options) != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const lib::DescribeResult result(raw_result);
  git_describe_format_options format;
  lib::git().describe_format_options_init(&format, GIT_DESCRIBE_FORMAT_OPTIONS_VERSION);
  format.abbreviated_size = static_cast<unsigned>(abbreviation(repo));
  // Keeps the depth and hash even on an exact match ("v1.2-0-gabc1234"), so the split below meets
  // one shape only.
  format.always_use_long_format = 1;
  git_buf buf = GIT_BUF_INIT;
  // Frees the buffer's contents; the git_buf itself lives on the stack.
  const std::unique_ptr<git_buf, lib::BufFree> guard(&buf);
  if (lib::git().describe_format(&buf, result.get(), &format) != 0 || buf.ptr == nullptr) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const std::string text = util::utf8::lossy(std::string_view(buf.ptr, buf.size));
  // A tag may hold "-g" and dashes of its own, but the hash cannot, so the last "-g" is the
  // separator. "release-gold-3-gabc1234" splits into "release-gold", 3 and the hash.
  const auto g = text.rfind("-g");
  if (g == std::string::npos || g == 0) return std::nullopt;
  const auto dash = text.rfind('-', g - 1);
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  unsigned long depth = 0;
  const char* first = text.data() + dash + 1;
  const char* last = text.data() + g;
  const auto [end, ec] = std::from_chars(first, last, depth);
  if (ec != std::errc{} || end != last) return std::nullopt;
  std::string tag = text.substr(0, dash);
  // Depth 0 turns "v1.2-0-gabc1234" into "v1.2" for both fields; "v1.2-3-gabc1234" stays as it is
  // and has no tag.
  if (depth == 0) return Described{tag, tag};
  return Described{text, std::nullopt};
}

// The URL with the longest matching "url.<base>.insteadOf" prefix replaced by its base,
// as Git rewrites fetch URLs. Read by hand: libgit2's remote lookup leaks on every call
// (its config pattern matching), and we need nothing else from a remote.
std::string rewritten(git_config* config, std::string url) {
  git_config_iterator* raw = nullptr;
  if (lib::git().config_iterator_new(&raw, config) != 0) {
    lib::git().error_clear();
    return url;
  }
  const lib::ConfigIterator it(raw);
  std::string best_base;
  std::size_t best_length = 0;
  git_config_entry* entry = nullptr;
  while (lib::git().config_next(&entry, it.get()) == 0) {
    const std::string_view name = entry->name;
    constexpr std::string_view kHead = "url.";
    constexpr std::string_view kTail = ".insteadof";
    // A key written without "=" has a null value. The length test leaves at least one character
    // for the base and keeps the substr calls below from underflowing.
    if (entry->value == nullptr || name.size() <= kHead.size() + kTail.size() ||
        !name.starts_with(kHead))
      continue;
    // Section and key are case-insensitive; the base between them keeps its case.
    std::string tail(name.substr(name.size() - kTail.size()));
    // std::tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail != kTail) continue;
    const std::string_view prefix = entry->value;
    // An empty prefix would match every URL. The strict ">" keeps the first of two equally long
    // matches.
    if (!prefix.empty() && url.starts_with(prefix) && prefix.size() > best_length) {
      best_length = prefix.size();
      best_base = std::string(name.substr(kHead.size(), name.size() - kHead.size() - kTail.size()));
    }
  }
  // The loop ends on any nonzero result, whether the end of the entries or an error; in both cases
  // the best match so far is used.
  lib::git().error_clear();
  // With base "base/" and value "gh:", "gh:team/app" becomes "base/team/app".
  if (best_length > 0) url = best_base + url.substr(best_length);
  return url;
}

std::optional<std::string> origin(git_repository* repo) {
  git_config* raw = nullptr;
  if (lib::git().repository_config_snapshot(&raw, repo) != 0) {
    lib::git().error_clear();
    return std::nullopt;
  }
  const lib::Config config(raw);
  git_buf buf = GIT_BUF_INIT;
  const std::unique_ptr<git_buf, lib::BufFree> guard(&buf);
  if (lib::git().config_get_string_buf(&buf, config.get(), "remote.origin.url") != 0 ||
      buf.ptr == nullptr) {
    lib::git().error_clear();
    return std::nullopt;
  }
  // The rewrite must come before the cut to host and path: an alias such as "gh:" shows its real
  // host only once replaced.
  return remote_host_path(rewritten(config.get(), std::string(buf.ptr, buf.size)));
}

using HeadMap = std::unordered_map<std::string, ObjectId>;

// Callback of tree_walk. `root` is the folder prefix with its trailing "/", empty at the top, so
// "src/" and "a.cpp" join directly. Returning 0 for a tree lets the walk descend into it; a
// positive result would skip it in this pre-order walk.
int collect_blob(const char* root, const git_tree_entry* entry, void* payload) {
  if (lib::git().tree_entry_type(entry) == GIT_OBJECT_TREE) return 0;
  auto& map = *static_cast<HeadMap*>(payload);
  std::string path = root;
  path += lib::git().tree_entry_name(entry);
  map.emplace(util::utf8::lossy(path), lib::to_id(*lib::git().tree_entry_id(entry)));
  return 0;
}

// Every path of the tree that is not a tree itself, with its object id.
HeadMap tree_blobs(git_tree* tree) {
  HeadMap map;
  // A half-filled map would pass for the whole tree, so a failed walk gives an empty one, for
  // which decide_dirty counts ordinary index entries as changed.
  if (lib::git().tree_walk(tree, GIT_TREEWALK_PRE, collect_blob, &map) != 0) {
    lib::git().error_clear();
    map.clear();
  }
  return map;
}

// Folds A to Z alone, whatever the locale: ".GIT" equals ".git".
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An index path we refuse to join onto the work tree: a hostile index could otherwise make
// us read outside it or inside the repository's own folder.
bool unsafe_index_path(std::string_view path) {
  if (path.empty()) return true;
  std::size_t pos = 0;
  while (true) {
    const auto sep = path.find_first_of("/\\", pos);
    const std::string_view part =
        path.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
    // A leading, doubled or trailing separator shows up as an empty component, so "/a", "a//b" and
    // "a/" are refused along with "a\..\b".
    if (part.empty() || part == "." || part == ".." || ascii_iequals(part, ".git")) return true;
    if (sep == std::string_view::npos) return false;
    pos = sep + 1;
  }
}

// Compares HEAD's tree with the index and the index with the work tree. Both flags start as true,
// so an early return reports dirty when the index or the tree cannot be read.
void decide_dirty(const Repo& repo, const CommitHeader& head, const std::string& document_key,
                  Provenance& out) {
  git_repository* r = repo.repository.get();
  out.dirty = true;
  out.file_dirty = true;
  const lib::Index index = lib::read_index(r);
  if (!index || !head.tree) return;
  git_tree* raw_tree = nullptr;
  const git_oid tree_id = lib::to_oid(*head.tree);
  if (lib::git().tree_lookup(&raw_tree, r, &tree_id) != 0) {
    lib::git().error_clear();
    return;
  }
  const lib::Tree tree(raw_tree);
  const HeadMap map = tree_blobs(tree.get());

  // Only `dirty` is reset. `file_dirty` stays true until the loop meets the document's own entry,
  // so an untracked document counts as changed.
  out.dirty = false;
  std::size_t found = 0;
  const std::size_t count = lib::git().index_entrycount(index.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_index_entry* raw_entry = lib::git().index_get_byindex(index.get(), i);
    if (raw_entry == nullptr) continue;
    // A nonzero stage marks an unresolved merge conflict. The entry skips the comparison below,
    // which leaves `file_dirty` true for a document in conflict.
    if (lib::git().index_entry_stage(raw_entry) != 0) {
      out.dirty = true;
      continue;
    }
    const IndexEntry entry = lib::to_entry(*raw_entry);
    const std::string path = util::utf8::lossy(entry.path);
    const auto in_head = map.find(path);
    // These entries are not looked up on disk, but still count as found so that they do not pass
    // for deletions below.
    if (unsafe_index_path(path) || entry.mode == kSubmoduleMode) {
      if (in_head != map.end()) ++found;
      continue;
    }
    bool changed = true;
    if (!map.empty()) {
      bool staged = true;
      if (in_head != map.end()) {
        ++found;
        staged = in_head->second != entry.id;
      }
      // A staged change settles the answer without touching the disk. A path absent from HEAD
      // counts as staged.
      changed = staged || worktree_differs(repo.root / path, entry);
    }
    if (changed) out.dirty = true;
    if (path == document_key) out.file_dirty = changed;
  }
  // With "a" and "b" in HEAD and only "a" in the index, `found` is 1 against 2: a staged deletion.
  if (found != map.size()) out.dirty = true;  // a file of HEAD is missing from the index
}

}  // namespace

std::optional<Provenance> provenance(const fs::path& document) {
  std::error_code ec;
  // Resolves symbolic links, so a linked document is described by the repository its target lies
  // in.
  const fs::path canon = fs::canonical(document, ec);
  if (ec || !canon.has_parent_path()) return std::nullopt;
  const auto repo = open(canon.parent_path());
  if (!repo) return std::nullopt;
  const auto rel = detail::relative_under(canon, repo->root);
  if (!rel) return std::nullopt;
  git_repository* r = repo->repository.get();
  const auto head_id = lib::head_id(r);
  if (!head_id) return std::nullopt;
  const lib::Odb odb = lib::odb_of(r);
  const auto head = lib::read_commit(odb.get(), *head_id);
  if (!head) return std::nullopt;

  Provenance p;
  p.root = repo->root;
  p.commit = to_hex(*head_id);
  p.short_id = p.commit.substr(0, 10);
  p.branch = branch_of(r);
  if (auto described = describe(r, *head_id)) {
    p.describe = std::move(described->text);
    p.tag = std::move(described->tag);
  } else {
    p.describe = p.short_id;
    // Only a result of exactly 1 means shallow; an error code adds no note.
    if (lib::git().repository_is_shallow(r) == 1)
      p.notes.push_back("shallow clone without tags: {git.describe} is the commit hash (" +
                        p.short_id + ")");
  }
  p.remote = origin(r);
  decide_dirty(*repo, *head, detail::index_key(*rel), p);
  // Gives nothing when HEAD's tree lacks the path, as for a new document; the file's commit and
  // time then stay unset.
  if (const auto change = last_change_in(*repo, *head_id, rel->native())) {
    p.file_commit = change->commit;
    p.file_time = change->time;
    if (change->cut_short)
      p.notes.push_back("history longer than " + std::to_string(kWalkLimit) +
                        " commits: {file.date} uses the oldest commit checked");
  }
  lib::git().error_clear();
  return p;
}

}  // namespace quarnel::history
