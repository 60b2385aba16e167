/*
 * Turns GitHub's JSON answers into records by walking the body with a cursor. Each reader gives
 * `read_answer` a lambda that goes through an object or array; a key callback returns false for a
 * key it has no use for, and an element callback returns false to refuse the element. Required
 * fields are gathered in optionals or flags and checked after the object ends, as JSON keys come
 * in any order, and a missing one makes the reader return false. Several list readers append to
 * the caller's vector, which lets one vector collect many pages.
 */
#include "github_records.hpp"

#include "quarnel/app/forge_hosts.hpp"
#include "record_reading.hpp"

namespace quarnel::app::forge_clients {

using detail::read_answer;
using detail::read_array;
using detail::read_object;
using detail::read_optional_array;
using detail::read_optional_object;
using detail::take;

namespace {

// {"sha": text} with the sha required.
bool read_sha_object(JsonCursor& in, std::string& sha) {
  // An optional, so a missing sha differs from an empty one; `sha` is written only on success.
  std::optional<std::string> got;
  if (!read_object(in, [&](std::string_view k) { return k == "sha" && take(in, got); }))
    return false;
  if (!got) return in.fail();
  sha = std::move(*got);
  return true;
}

// {"login": text} with the login required.
bool read_login_object(JsonCursor& in, std::string& login) {
  std::optional<std::string> got;
  if (!read_object(in, [&](std::string_view k) { return k == "login" && take(in, got); }))
    return false;
  if (!got) return in.fail();
  login = std::move(*got);
  return true;
}

// `filename` and `status` are required, `previous_filename` is not, as GitHub sends it for
// renames. `out` is set only on success.
bool read_file(JsonCursor& in, ForgeChangedFile& out) {
  std::optional<std::string> filename, status, previous;
  if (!read_object(in, [&](std::string_view k) {
        if (k == "filename") return take(in, filename);
        if (k == "status") return take(in, status);
        if (k == "previous_filename") return take(in, previous);
        return false;
      }))
    return false;
  if (!filename || !status) return in.fail();
  out = github::changed_file(std::move(*filename), *status, std::move(previous));
  return true;
}

}  // namespace

bool read_github_tree(std::string_view body, GitHubTree& out) {
  out = {};
  return read_answer(body, [&](JsonCursor& in) {
    // Tells an absent tree, which fails the read, from one with no items, which is a valid answer.
    bool have_tree = false;
    std::optional<bool> truncated;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "truncated") return take(in, truncated);
          if (k != "tree") return false;
          // A repeated key replaces the earlier list instead of adding to it.
          out.tree.clear();
          bool present = false;
          (void)read_optional_array(in, present, [&] {
            GitHubTree::Item item;
            // One flag per required text, since an empty string alone wouldn't show whether the
            // field was there.
            bool path = false, mode = false, type = false, sha = false;
            std::optional<std::string> text;
            if (!read_object(in, [&](std::string_view f) {
                  // The four texts share one read: `into` is the target, `seen` its flag. `size`
                  // is optional and returns straight away, as folders have none.
                  std::string* into = nullptr;
                  bool* seen = nullptr;
                  if (f == "path")
                    into = &item.path, seen = &path;
                  else if (f == "mode")
                    into = &item.mode, seen = &mode;
                  else if (f == "type")
                    into = &item.type, seen = &type;
                  else if (f == "sha")
                    into = &item.sha, seen = &sha;
                  else if (f == "size")
                    return take(in, item.size);
                  else
                    return false;
                  // Required texts: null counts as missing.
                  *seen = !in.null() && in.string(*into);
                  return true;
                }))
              return false;
            if (!path || !mode || !type || !sha) return false;
            out.tree.push_back(std::move(item));
            return true;
          });
          have_tree = present;
          return true;
        }))
      return false;
    // True sends `GitHubForge::tree` on to `walk`; an absent flag counts as a complete answer.
    out.truncated = truncated.value_or(false);
    return have_tree || in.fail();
  });
}

// Appends one entry per commit. Sha, commit object and message are required; author name and date
// may be missing and leave an empty name and an unset date.
bool read_github_history(std::string_view body, std::vector<ForgeHistoryEntry>& out) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_array(in, [&] {
      std::optional<std::string> sha, message, author, date;
      // Set when a `commit` object was there and not null.
      bool details = false;
      std::vector<std::string> parents;
      if (!read_object(in, [&](std::string_view k) {
            if (k == "sha") return take(in, sha);
            if (k == "parents") {
              parents.clear();
              bool present = false;
              (void)read_optional_array(in, present, [&] {
                std::string p;
                if (!read_sha_object(in, p)) return false;
                parents.push_back(std::move(p));
                return true;
              });
              return true;
            }
            if (k != "commit") return false;
            details = !in.null();
            if (!details) return true;
            // If the key comes twice, the later object counts alone.
            message.reset(), author.reset(), date.reset();
            (void)read_object(in, [&](std::string_view d) {
              if (d == "message") return take(in, message);
              if (d != "author" && d != "committer") return false;
              // Both people are read alike, but the author gives just the name and the committer
              // just the date. With author N on 1 May and committer M on 3 May, the entry says N
              // and 3 May.
              std::optional<std::string>& want = d == "author" ? author : date;
              want.reset();
              std::optional<std::string> name, when;
              bool present = false;
              (void)read_optional_object(in, present, [&](std::string_view p) {
                if (p == "name") return take(in, name);
                if (p == "date") return take(in, when);
                return false;
              });
              want = d == "author" ? name : when;
              return true;
            });
            return true;
          }))
        return false;
      if (!sha || !details || !message) return false;
      ForgeHistoryEntry entry;
      entry.id = std::move(*sha);
      entry.summary = ForgeHistoryEntry::summary_of(*message);
      entry.author = author.value_or("");
      if (date) entry.date = forge::parse_forge_date(*date);
      entry.parents = std::move(parents);
      out.push_back(std::move(entry));
      return true;
    });
  });
}

// Adds to `out` without clearing it, since `request` passes the same vector for page after page.
bool read_github_files(std::string_view body, std::vector<ForgeChangedFile>& out) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_array(in, [&] {
      ForgeChangedFile file;
      if (!read_file(in, file)) return false;
      out.push_back(std::move(file));
      return true;
    });
  });
}

namespace github {

// A copy counts as added and loses its source path, which is kept for renames alone. Statuses
// without a case here, such as `changed`, become modified.
ForgeChangedFile changed_file(std::string path, std::string_view status,
                              std::optional<std::string> previous) {
  ForgeChangedFile file;
  file.path = std::move(path);
  if (status == "added" || status == "copied") {
    file.status = ForgeChangedFile::Status::added;
  } else if (status == "removed") {
    file.status = ForgeChangedFile::Status::removed;
  } else if (status == "renamed") {
    file.status = ForgeChangedFile::Status::renamed;
    file.previous_path = std::move(previous);
  } else {
    file.status = ForgeChangedFile::Status::modified;
  }
  return file;
}

// The date is the committer's, not the author's, and may be missing; the sha may not.
bool read_commit(std::string_view body, ForgeCommit& out) {
  return read_answer(body, [&](JsonCursor& in) {
    std::optional<std::string> sha, date;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "sha") return take(in, sha);
          if (k != "commit") return false;
          date.reset();
          bool present = false;
          (void)read_optional_object(in, present, [&](std::string_view d) {
            if (d != "committer") return false;
            bool person = false;
            // Cleared with each `committer` object, so that a later one without a date leaves none
            // behind.
            date.reset();
            (void)read_optional_object(
                in, person, [&](std::string_view p) { return p == "date" && take(in, date); });
            return true;
          });
          return true;
        }))
      return false;
    if (!sha) return false;
    out.sha = std::move(*sha);
    out.date = date ? forge::parse_forge_date(*date) : std::nullopt;
    return true;
  });
}

// A missing `default_branch` isn't a failure: the caller's optional stays as it was.
bool read_repo(std::string_view body, std::optional<std::string>& default_branch) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_object(
        in, [&](std::string_view k) { return k == "default_branch" && take(in, default_branch); });
  });
}

// Appends, so a caller that wants one page at a time clears the vector itself, as `names` does.
bool read_refs(std::string_view body, std::vector<std::string>& out) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_array(in, [&] {
      std::optional<std::string> ref;
      if (!read_object(in, [&](std::string_view k) { return k == "ref" && take(in, ref); }))
        return false;
      if (!ref) return false;
      out.push_back(std::move(*ref));
      return true;
    });
  });
}

bool read_contents(std::string_view body, std::vector<ContentsItem>& out) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_array(in, [&] {
      std::optional<std::string> path, sha, type;
      // `size` is read straight into the item because it may be missing; the three texts are
      // checked first.
      ContentsItem item;
      if (!read_object(in, [&](std::string_view k) {
            if (k == "path") return take(in, path);
            if (k == "sha") return take(in, sha);
            if (k == "type") return take(in, type);
            if (k == "size") return take(in, item.size);
            return false;
          }))
        return false;
      if (!path || !sha || !type) return false;
      item.path = std::move(*path);
      item.sha = std::move(*sha);
      item.type = std::move(*type);
      out.push_back(std::move(item));
      return true;
    });
  });
}

bool read_user(std::string_view body, std::string& login) {
  return read_answer(body, [&](JsonCursor& in) { return read_login_object(in, login); });
}

// Gives the login of the account each installation belongs to. An empty list is a valid answer
// with no owners, while an absent or null one fails.
bool read_installations(std::string_view body, std::vector<std::string>& owners) {
  return read_answer(body, [&](JsonCursor& in) {
    bool have = false;
    if (!read_object(in, [&](std::string_view k) {
          if (k != "installations") return false;
          owners.clear();
          have = !in.null();
          if (!have) return true;
          (void)read_array(in, [&] {
            std::optional<std::string> login;
            if (!read_object(in, [&](std::string_view a) {
                  if (a != "account") return false;
                  // A null account, or one without a login, leaves `login` empty, and the check
                  // below refuses the installation.
                  login.reset();
                  if (in.null()) return true;
                  std::string got;
                  if (read_login_object(in, got)) login = std::move(got);
                  return true;
                }))
              return false;
            if (!login) return false;
            owners.push_back(std::move(*login));
            return true;
          });
          return true;
        }))
      return false;
    return have;
  });
}

// Only the `merge_base_commit` object matters; null or without a sha, it counts as missing and the
// read fails.
bool read_merge_base(std::string_view body, std::string& sha) {
  return read_answer(body, [&](JsonCursor& in) {
    bool have = false;
    if (!read_object(in, [&](std::string_view k) {
          if (k != "merge_base_commit") return false;
          have = !in.null() && read_sha_object(in, sha);
          return true;
        }))
      return false;
    return have;
  });
}

namespace {

// Reads the base or head of a pull request. `ref` and `sha` are required, but `repo` may be null,
// as GitHub sends it once a fork has been deleted; `has_repo` then stays false and `owner` empty.
bool read_end(JsonCursor& in, PullEnd& out) {
  std::optional<std::string> ref, sha;
  out.has_repo = false;
  out.owner.reset();
  if (!read_object(in, [&](std::string_view k) {
        if (k == "ref") return take(in, ref);
        if (k == "sha") return take(in, sha);
        if (k != "repo") return false;
        // Reset here as well as above, so a repeated `repo` leaves nothing of the first.
        out.has_repo = false;
        out.owner.reset();
        if (in.null()) return true;
        bool owner = false;
        if (!read_object(in, [&](std::string_view r) {
              if (r != "owner") return false;
              owner = false;
              if (in.null()) return true;
              std::string login;
              owner = read_login_object(in, login);
              if (owner) out.owner = std::move(login);
              return true;
            }))
          return true;
        // A repository without an owner's login is malformed. `in.fail()` records that on the
        // cursor, while the callback's own true says the key was dealt with.
        if (!owner) return in.fail(), true;
        // Set last, so `has_repo` is true only together with a login in `owner`; `request`
        // compares the two owners on that ground.
        out.has_repo = true;
        return true;
      }))
    return false;
  if (!ref || !sha) return in.fail();
  out.ref = std::move(*ref);
  out.sha = std::move(*sha);
  return true;
}

}  // namespace

// Number, title, state and both ends are required; the user isn't, as GitHub may send null for it.
bool read_pull(std::string_view body, Pull& out) {
  return read_answer(body, [&](JsonCursor& in) {
    std::optional<std::int64_t> number;
    std::optional<std::string> title, state, merged_at;
    bool base = false, head = false;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "number") return take(in, number);
          if (k == "title") return take(in, title);
          if (k == "state") return take(in, state);
          if (k == "merged_at") return take(in, merged_at);
          if (k == "user") {
            out.user.reset();
            if (in.null()) return true;
            std::string login;
            if (read_login_object(in, login)) out.user = std::move(login);
            return true;
          }
          if (k == "base" || k == "head") {
            // Refers to the flag of the end being read, so each end is checked on its own below.
            bool& seen = k == "base" ? base : head;
            seen = !in.null() && read_end(in, k == "base" ? out.base : out.head);
            return true;
          }
          return false;
        }))
      return false;
    if (!number || !title || !state || !base || !head) return false;
    out.number = *number;
    out.title = std::move(*title);
    out.state = std::move(*state);
    // GitHub keeps `merged_at` null until the merge, so having a value is the test; `state` would
    // only say closed.
    out.merged = merged_at.has_value();
    return true;
  });
}

// Only `status` is required, since `compare_files` gives up on anything but `ahead` before it uses
// the rest. Commits yield their author names, in order.
bool read_comparison(std::string_view body, Comparison& out) {
  return read_answer(body, [&](JsonCursor& in) {
    std::optional<std::string> status;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "status") return take(in, status);
          if (k == "total_commits") return take(in, out.total_commits);
          if (k == "commits") {
            out.authors.clear();
            bool present = false;
            (void)read_optional_array(in, present, [&] {
              // Whether the `commit` object was there and readable; a missing author inside it is
              // allowed.
              bool inner = false;
              std::optional<std::string> name;
              if (!read_object(in, [&](std::string_view c) {
                    if (c != "commit") return false;
                    inner = !in.null() && read_object(in, [&](std::string_view i) {
                      if (i != "author") return false;
                      name.reset();
                      bool present_author = false;
                      (void)read_optional_object(in, present_author, [&](std::string_view a) {
                        return a == "name" && take(in, name);
                      });
                      return true;
                    });
                    return true;
                  }))
                return false;
              if (!inner) return false;
              // A nameless author still takes a place, as the list's length can stand for the
              // number of commits: three commits with one nameless give three entries.
              out.authors.push_back(name.value_or(""));
              return true;
            });
            return true;
          }
          if (k == "files") {
            out.files.clear();
            bool present = false;
            (void)read_optional_array(in, present, [&] {
              ForgeChangedFile file;
              if (!read_file(in, file)) return false;
              out.files.push_back(std::move(file));
              return true;
            });
            return true;
          }
          return false;
        }))
      return false;
    if (!status) return false;
    out.status = std::move(*status);
    return true;
  });
}

// `ahead_by` may be missing, which `progress` then reports as 0; without `status` there is nothing
// to judge by, so the read fails.
bool read_progress(std::string_view body, Progress& out) {
  return read_answer(body, [&](JsonCursor& in) {
    std::optional<std::string> status;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "status") return take(in, status);
          if (k == "ahead_by") return take(in, out.ahead_by);
          return false;
        }))
      return false;
    if (!status) return false;
    out.status = std::move(*status);
    return true;
  });
}

}  // namespace github
}  // namespace quarnel::app::forge_clients
