#include "gitlab_records.hpp"

#include <cstdint>

#include "quarnel/app/forge_hosts.hpp"
#include "record_reading.hpp"

namespace quarnel::app::forge_clients {

using detail::read_answer;
using detail::read_array;
using detail::read_object;
using detail::read_optional_array;
using detail::take;

namespace {

// An object whose one wanted key is a required text.
bool read_required_text(JsonCursor& in, std::string_view name, std::string& out) {
  std::optional<std::string> got;
  if (!read_object(in, [&](std::string_view k) { return k == name && take(in, got); }))
    return false;
  if (!got) return in.fail();
  out = std::move(*got);
  return true;
}

bool read_diff(JsonCursor& in, ForgeChangedFile& out) {
  std::optional<std::string> old_path, new_path;
  std::optional<bool> added, renamed, deleted;
  if (!read_object(in, [&](std::string_view k) {
        if (k == "old_path") return take(in, old_path);
        if (k == "new_path") return take(in, new_path);
        if (k == "new_file") return take(in, added);
        if (k == "renamed_file") return take(in, renamed);
        if (k == "deleted_file") return take(in, deleted);
        return false;
      }))
    return false;
  if (!old_path || !new_path) return in.fail();
  out = {};
  if (added.value_or(false)) {
    out.path = std::move(*new_path);
    out.status = ForgeChangedFile::Status::added;
  } else if (deleted.value_or(false)) {
    out.path = std::move(*old_path);
    out.status = ForgeChangedFile::Status::removed;
  } else if (renamed.value_or(false)) {
    out.path = std::move(*new_path);
    out.previous_path = std::move(*old_path);
    out.status = ForgeChangedFile::Status::renamed;
  } else {
    out.path = std::move(*new_path);
    out.status = ForgeChangedFile::Status::modified;
  }
  return true;
}

bool read_diff_list(JsonCursor& in, std::vector<ForgeChangedFile>& out) {
  return read_array(in, [&] {
    ForgeChangedFile file;
    if (!read_diff(in, file)) return false;
    out.push_back(std::move(file));
    return true;
  });
}

}  // namespace

std::optional<std::int64_t> next_page_number(std::string_view header, std::int64_t current) {
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
    header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
    header.remove_suffix(1);
  if (header.empty()) return std::nullopt;
  bool negative = false;
  if (header.front() == '+' || header.front() == '-') {
    negative = header.front() == '-';
    header.remove_prefix(1);
  }
  if (header.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : header) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value <= current) return std::nullopt;
  return value;
}

bool read_gitlab_tree(std::string_view body, std::vector<GitLabTreeItem>& out) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_array(in, [&] {
      GitLabTreeItem item;
      bool id = false, type = false, path = false, mode = false;
      if (!read_object(in, [&](std::string_view f) {
            std::string* into = nullptr;
            bool* seen = nullptr;
            if (f == "id")
              into = &item.id, seen = &id;
            else if (f == "type")
              into = &item.type, seen = &type;
            else if (f == "path")
              into = &item.path, seen = &path;
            else if (f == "mode")
              into = &item.mode, seen = &mode;
            else
              return false;
            *seen = !in.null() && in.string(*into);
            return true;
          }))
        return false;
      if (!id || !type || !path || !mode) return false;
      out.push_back(std::move(item));
      return true;
    });
  });
}

bool read_gitlab_history(std::string_view body, std::vector<ForgeHistoryEntry>& out) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_array(in, [&] {
      std::optional<std::string> id, message, title, author, date;
      std::vector<std::string> parents;
      if (!read_object(in, [&](std::string_view k) {
            if (k == "id") return take(in, id);
            if (k == "message") return take(in, message);
            if (k == "title") return take(in, title);
            if (k == "author_name") return take(in, author);
            if (k == "committed_date") return take(in, date);
            if (k != "parent_ids") return false;
            parents.clear();
            bool present = false;
            (void)read_optional_array(in, present, [&] {
              std::string p;
              if (!in.string(p)) return false;
              parents.push_back(std::move(p));
              return true;
            });
            return true;
          }))
        return false;
      if (!id) return false;
      ForgeHistoryEntry entry;
      entry.id = std::move(*id);
      entry.summary = ForgeHistoryEntry::summary_of(message ? *message : title.value_or(""));
      entry.author = author.value_or("");
      if (date) entry.date = forge::parse_forge_date(*date);
      entry.parents = std::move(parents);
      out.push_back(std::move(entry));
      return true;
    });
  });
}

bool read_gitlab_diffs(std::string_view body, std::vector<ForgeChangedFile>& out) {
  return read_answer(body, [&](JsonCursor& in) { return read_diff_list(in, out); });
}

namespace gitlab {

bool read_commit(std::string_view body, ForgeCommit& out) {
  return read_answer(body, [&](JsonCursor& in) {
    std::optional<std::string> id, date;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "id") return take(in, id);
          if (k == "committed_date") return take(in, date);
          return false;
        }))
      return false;
    if (!id) return false;
    out.sha = std::move(*id);
    out.date = date ? forge::parse_forge_date(*date) : std::nullopt;
    return true;
  });
}

bool read_id(std::string_view body, std::string& id) {
  return read_answer(body, [&](JsonCursor& in) { return read_required_text(in, "id", id); });
}

bool read_project(std::string_view body, std::optional<std::string>& default_branch) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_object(
        in, [&](std::string_view k) { return k == "default_branch" && take(in, default_branch); });
  });
}

bool read_user(std::string_view body, std::string& username) {
  return read_answer(body,
                     [&](JsonCursor& in) { return read_required_text(in, "username", username); });
}

bool read_namespace_path(std::string_view body, std::string& path_with_namespace) {
  return read_answer(body, [&](JsonCursor& in) {
    return read_required_text(in, "path_with_namespace", path_with_namespace);
  });
}

bool read_merge_request(std::string_view body, MergeRequest& out) {
  return read_answer(body, [&](JsonCursor& in) {
    std::optional<std::int64_t> iid;
    std::optional<std::string> title, state, target, source, sha;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "iid") return take(in, iid);
          if (k == "title") return take(in, title);
          if (k == "state") return take(in, state);
          if (k == "target_branch") return take(in, target);
          if (k == "source_branch") return take(in, source);
          if (k == "sha") return take(in, sha);
          if (k == "source_project_id") return take(in, out.source_project_id);
          if (k == "target_project_id") return take(in, out.target_project_id);
          if (k == "author") {
            out.author.reset();
            if (in.null()) return true;
            std::string name;
            if (read_required_text(in, "username", name)) out.author = std::move(name);
            return true;
          }
          if (k == "diff_refs") {
            out.base_sha.reset();
            if (in.null()) return true;
            (void)read_object(
                in, [&](std::string_view r) { return r == "base_sha" && take(in, out.base_sha); });
            return true;
          }
          return false;
        }))
      return false;
    if (!iid || !title || !state || !target || !source || !sha) return false;
    out.iid = *iid;
    out.title = std::move(*title);
    out.state = std::move(*state);
    out.target_branch = std::move(*target);
    out.source_branch = std::move(*source);
    out.sha = std::move(*sha);
    return true;
  });
}

bool read_changes(std::string_view body, std::vector<ForgeChangedFile>& files, bool& overflow) {
  return read_answer(body, [&](JsonCursor& in) {
    bool have = false;
    std::optional<bool> over;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "overflow") return take(in, over);
          if (k != "changes") return false;
          files.clear();
          have = !in.null() && read_diff_list(in, files);
          return true;
        }))
      return false;
    overflow = over.value_or(false);
    return have;
  });
}

bool read_comparison(std::string_view body, Comparison& out) {
  return read_answer(body, [&](JsonCursor& in) {
    bool commits = false, diffs = false;
    if (!read_object(in, [&](std::string_view k) {
          if (k == "commits") {
            out.authors.clear();
            commits = !in.null() && read_array(in, [&] {
              std::optional<std::string> name;
              if (!read_object(
                      in, [&](std::string_view c) { return c == "author_name" && take(in, name); }))
                return false;
              out.authors.push_back(name.value_or(""));
              return true;
            });
            return true;
          }
          if (k == "diffs") {
            out.files.clear();
            diffs = !in.null() && read_diff_list(in, out.files);
            return true;
          }
          return false;
        }))
      return false;
    return commits && diffs;
  });
}

bool read_commit_count(std::string_view body, std::int64_t& count) {
  return read_answer(body, [&](JsonCursor& in) {
    bool commits = false;
    if (!read_object(in, [&](std::string_view k) {
          if (k != "commits") return false;
          count = 0;
          commits = !in.null() && read_array(in, [&] {
            std::string id;
            if (!read_required_text(in, "id", id)) return false;
            ++count;
            return true;
          });
          return true;
        }))
      return false;
    return commits;
  });
}

}  // namespace gitlab
}  // namespace quarnel::app::forge_clients
