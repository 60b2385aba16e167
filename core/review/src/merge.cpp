// Combines two versions of a review: groups versions of one note by their names, lets
// tombstones remove what they cover, merges each group and renumbers clashing ids.
#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

#include "json_record.hpp"
#include "quarnel/review/merge.hpp"
#include "text.hpp"

namespace quarnel::review::merge {
namespace {

// Caps the aka list of one tombstone or one note; both loops walk a sorted set, so the names kept
// are the smallest by bytes, whichever side they came from.
constexpr std::size_t kAkaLimit = 64;

// Builds a JSON object used here only for comparing. The values already hold JSON text, so they
// are pasted in unquoted, unlike the string map below, whose values need escaping.
std::string object_text(const ExtraMembers& extra) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : extra) {
    if (!first) out += ',';
    first = false;
    detail::append_json_string(out, k);
    out += ':';
    out += v.text;
  }
  return out + "}";
}

std::string object_text(const std::map<std::string, std::string, std::less<>>& extra) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : extra) {
    if (!first) out += ',';
    first = false;
    detail::append_json_string(out, k);
    out += ':';
    detail::append_json_string(out, v);
  }
  return out + "}";
}

// True when tombstone `a` has the strictly greater key: later deletion, then the smaller
// id, then the smaller extra text.
bool greater_tombstone(const Removed& a, const std::string& a_extra, const Removed& b,
                       const std::string& b_extra) {
  if (a.at != b.at) return a.at > b.at;
  if (a.id != b.id) return a.id < b.id;
  return a_extra < b_extra;
}

// Leaves one tombstone per uid, in ascending uid order. The fields come from the version with the
// greatest key, while aka is the union over all versions, so a name known to just one side still
// counts for deletion.
std::vector<Removed> merge_removed(const Review& first, const Review& second) {
  struct Entry {
    const Removed* chosen;
    std::string extra;
    std::set<std::string> names;
  };
  std::map<std::string, Entry> by_uid;
  for (const Review* side : {&first, &second}) {
    for (const auto& t : side->removed) {
      std::string extra = object_text(t.extra);
      // The text is copied, not moved, because the comparison and the replacement below still need
      // it when the uid is already present.
      auto [it, fresh] = by_uid.try_emplace(t.uid, Entry{&t, extra, {}});
      if (!fresh && greater_tombstone(t, extra, *it->second.chosen, it->second.extra)) {
        it->second.chosen = &t;
        it->second.extra = std::move(extra);
      }
      // Runs for the losing version too; moving it into the branch above would lose that version's
      // names.
      it->second.names.insert(t.aka.begin(), t.aka.end());
    }
  }
  std::vector<Removed> out;
  out.reserve(by_uid.size());
  for (auto& [uid, e] : by_uid) {
    Removed r = *e.chosen;
    r.aka.clear();
    for (const auto& n : e.names) {
      if (r.aka.size() == kAkaLimit) break;
      if (!n.empty() && n != uid) r.aka.push_back(n);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// A "legacy:" uid is one that merge_reviews gives to a renumbered note without a uid. Such notes
// count as loose in build_groups and are matched through shared names instead.
bool is_real_uid(const std::string& uid) { return !uid.empty() && !uid.starts_with("legacy:"); }

// Names a version of a note is known by: uid, legacy identity, aka entries. Empty entries are
// left out: they would join unrelated notes into one and lose one of them.
std::vector<std::string> names_of(const Annotation& n) {
  std::vector<std::string> out;
  out.reserve(n.aka.size() + 2);
  if (!n.uid.empty()) out.push_back(n.uid);
  out.push_back(legacy_name(n));
  for (const auto& a : n.aka)
    if (!a.empty()) out.push_back(a);
  return out;
}

// Disjoint sets over note indices. The larger root is always hung under the smaller, so a set's
// root is its smallest index and does not depend on the order of joins.
struct Forest {
  std::vector<std::size_t> parent;
  explicit Forest(std::size_t n) : parent(n) {
    std::iota(parent.begin(), parent.end(), std::size_t{0});
  }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) {
      // Shortens the path while walking: with 3→2→1→0, find(3) points 3 at 1, then reaches 0.
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b)
      parent[b] = a;
    else
      parent[a] = b;
  }
};

// Groups in two passes. Notes with a real uid are grouped by that uid alone, so two different real
// uids stay apart even when they share an aka. Loose notes are joined when they share a name, and
// each joined set then moves into a real uid's group if one of its names is known there.
std::vector<Group> build_groups(const std::vector<const Annotation*>& list,
                                const std::vector<std::vector<std::string>>& names) {
  std::map<std::string, std::vector<std::size_t>> uid_index;
  // Maps a name to the smallest real uid that carries it. The views point into `list` and `names`,
  // which must stay unchanged while this function runs.
  std::map<std::string_view, std::string_view> alias;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!is_real_uid(list[i]->uid)) continue;
    uid_index[list[i]->uid].push_back(i);
    for (const auto& n : names[i]) {
      auto [it, fresh] = alias.try_emplace(n, list[i]->uid);
      if (!fresh && std::string_view(list[i]->uid) < it->second) it->second = list[i]->uid;
    }
  }

  Forest forest(list.size());
  std::map<std::string_view, std::size_t> first_holder;
  std::vector<std::size_t> loose;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (is_real_uid(list[i]->uid)) continue;
    loose.push_back(i);
    for (const auto& n : names[i]) {
      auto [it, fresh] = first_holder.try_emplace(n, i);
      if (!fresh) forest.join(i, it->second);
    }
  }
  std::map<std::size_t, std::vector<std::size_t>> sets;  // by root, which is the smallest index
  for (const std::size_t i : loose) sets[forest.find(i)].push_back(i);

  std::vector<Group> groups;
  for (const auto& [root, members] : sets) {
    // The whole set follows one target, the smallest uid that any member's names lead to, so notes
    // already joined are not split between groups.
    std::optional<std::string_view> target;
    for (const std::size_t i : members)
      for (const auto& n : names[i])
        if (auto it = alias.find(n); it != alias.end() && (!target || it->second < *target))
          target = it->second;
    if (target) {
      // The lookup cannot miss: each alias value is a uid that was put into uid_index in the first
      // loop.
      auto& entry = uid_index.find(std::string(*target))->second;
      entry.insert(entry.end(), members.begin(), members.end());
      continue;
    }
    Group g;
    g.members = members;
    // No real uid here, so the key is the smallest "legacy:" uid among the members, or stays empty
    // when none has a uid; identity() then falls back to the legacy name.
    for (const std::size_t i : members)
      if (!list[i]->uid.empty() && (g.key.empty() || list[i]->uid < g.key)) g.key = list[i]->uid;
    groups.push_back(std::move(g));
  }
  for (auto& [uid, members] : uid_index) {
    // Loose members were appended at the end; sorting restores list order, first review before
    // second, which decides exact ties in merge_group.
    std::sort(members.begin(), members.end());
    groups.push_back(Group{uid, members, {}});
  }
  for (auto& g : groups)
    for (const std::size_t i : g.members) g.names.insert(names[i].begin(), names[i].end());
  return groups;
}

// A reply counts as activity even if updated_at was left alone: updated_at 100 with a message at
// 130 gives 130.
Seconds activity(const Annotation& n) {
  Seconds t = n.updated_at;
  for (const auto& m : n.thread) t = std::max(t, m.at);
  return t;
}

// Clears names, times and thread before encoding, as merge_group settles those separately.
// Versions that differ only there get equal prints.
std::string fingerprint(const Annotation& n) {
  Annotation copy = n;
  copy.id.clear();
  copy.uid.clear();
  copy.aka.clear();
  copy.created_at = 0;
  copy.updated_at = 0;
  copy.thread.clear();
  return encode(copy);
}

// Ids with a display number rank above those without; then by number; then by bytes.
bool id_less(const std::string& a, const std::string& b) {
  // Numbers are compared as numbers, so 10 ranks above 9, which byte order would reverse.
  const auto na = detail::display_number(a), nb = detail::display_number(b);
  if (na.has_value() != nb.has_value()) return !na.has_value();
  if (na && *na != *nb) return *na < *nb;
  return a < b;
}

// Sorting on time, author and text puts equal messages side by side, so comparing with the last
// one kept is enough to drop duplicates, including repeats within one version.
std::vector<Message> union_thread(const std::vector<const Annotation*>& versions) {
  std::vector<const Message*> all;
  for (const auto* v : versions)
    for (const auto& m : v->thread) all.push_back(&m);
  std::stable_sort(all.begin(), all.end(), [](const Message* a, const Message* b) {
    if (a->at != b->at) return a->at < b->at;
    if (a->author != b->author) return name(a->author) < name(b->author);
    return a->text < b->text;
  });
  std::vector<Message> out;
  out.reserve(all.size());
  for (const Message* m : all) {
    if (!out.empty() && out.back().at == m->at && out.back().author == m->author &&
        out.back().text == m->text) {
      for (const auto& [k, v] : m->extra) {
        // For a member present in both copies the greater text wins, so the result does not depend
        // on which copy came first.
        auto [it, fresh] = out.back().extra.try_emplace(k, v);
        if (!fresh && it->second.text < v.text) it->second = v;
      }
      continue;
    }
    out.push_back(*m);
  }
  return out;
}

// Needs a group with at least one member. Content such as the note text and status comes whole
// from one winning version; thread, dates and id are combined from all versions.
Annotation merge_group(const Group& g, const std::vector<const Annotation*>& list) {
  std::vector<const Annotation*> versions;
  versions.reserve(g.members.size());
  for (const std::size_t i : g.members) versions.push_back(list[i]);

  std::size_t winner = 0;
  Seconds best_time = activity(*versions[0]);
  std::string best_print = fingerprint(*versions[0]);
  for (std::size_t i = 1; i < versions.size(); ++i) {
    const Seconds t = activity(*versions[i]);
    if (t < best_time) continue;
    std::string print = fingerprint(*versions[i]);
    // Later activity wins, then the smaller print, then the later position. With activities 100,
    // 120, 120 the second beats the first, and the third replaces it only if its print is not
    // greater.
    if (t > best_time || print <= best_print) {
      winner = i;
      best_time = t;
      best_print = std::move(print);
    }
  }
  Annotation merged = *versions[winner];
  merged.thread = union_thread(versions);
  merged.created_at = 0;
  merged.updated_at = 0;
  for (const auto* v : versions) {
    // Zero means no creation time, so it must not win as the earliest: 0, 500 and 300 give 300.
    if (v->created_at != 0 && (merged.created_at == 0 || v->created_at < merged.created_at))
      merged.created_at = v->created_at;
    merged.updated_at = std::max(merged.updated_at, v->updated_at);
  }
  merged.id = versions[0]->id;
  for (const auto* v : versions)
    if (id_less(merged.id, v->id)) merged.id = v->id;
  merged.uid = g.key;
  return merged;
}

// The review whose front matter is taken: later instruction_at, then the greater
// instruction, then the smaller extra text; the first on a tie.
const Review& pick_front_matter(const Review& first, const Review& second) {
  if (first.instruction_at != second.instruction_at)
    return second.instruction_at > first.instruction_at ? second : first;
  if (first.instruction != second.instruction)
    return second.instruction > first.instruction ? second : first;
  return object_text(second.extra) < object_text(first.extra) ? second : first;
}

}  // namespace

// The order of steps matters: tombstones are merged before deletions are applied, groups are
// merged before sorting, and all ids are collected before any new one is handed out.
Review merge_reviews(const Review& first, const Review& second) {
  std::vector<Removed> tombstones = merge_removed(first, second);

  std::vector<const Annotation*> list;
  list.reserve(first.notes.size() + second.notes.size());
  for (const auto& n : first.notes) list.push_back(&n);
  for (const auto& n : second.notes) list.push_back(&n);
  std::vector<std::vector<std::string>> names;
  names.reserve(list.size());
  for (const auto* n : list) names.push_back(names_of(*n));

  const std::vector<Group> groups = build_groups(list, names);
  const std::set<std::size_t> dropped = apply_deletions(groups, tombstones);

  struct Merged {
    Annotation note;
    const std::set<std::string>* names;
    std::string identity;
  };
  std::vector<Merged> merged;
  merged.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (dropped.contains(g)) continue;
    Annotation n = merge_group(groups[g], list);
    // Taken before `n` is moved from, and before renumbering, which can change the identity.
    std::string id = identity(n);
    merged.push_back(Merged{std::move(n), &groups[g].names, std::move(id)});
  }
  // This order decides who keeps a clashing id: the note created first, then the one with the
  // smaller identity. The sides' order has no say unless both are equal.
  std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) {
    if (a.note.created_at != b.note.created_at) return a.note.created_at < b.note.created_at;
    return a.identity < b.identity;
  });

  std::set<std::string, std::less<>> taken;
  std::optional<detail::u128> largest;
  for (const auto& m : merged) {
    taken.insert(m.note.id);
    if (auto v = detail::display_number(m.note.id); v && (!largest || *v > *largest)) largest = v;
  }
  // Ids of deleted notes are blocked too, so a new id cannot be mistaken for a deleted note. If
  // two notes have a3 and a tombstone has a4, the second note tries a4, finds it taken and gets
  // a5.
  for (const auto& t : tombstones) taken.insert(t.id);
  detail::u128 next = largest ? *largest + 1 : 1;
  std::set<std::string, std::less<>> in_use;

  Review out;
  out.version = 1;
  out.notes.reserve(merged.size());
  for (auto& m : merged) {
    Annotation& n = m.note;
    if (n.id.empty() || in_use.contains(n.id)) {
      // Copies elsewhere still carry the old id; the old legacy identity keeps them matching.
      if (n.uid.empty()) n.uid = legacy_name(n);
      std::string candidate;
      do {
        candidate = "a" + detail::to_decimal(next++);
      } while (taken.contains(candidate) || in_use.contains(candidate));
      n.id = std::move(candidate);
    }
    in_use.insert(n.id);
    // Computed with the final id. Both names can be rebuilt from the note, so they are left out of
    // aka, while the legacy name from before a renumbering is kept there unless it became the uid.
    const std::string own = identity(n), legacy = legacy_name(n);
    n.aka.clear();
    for (const auto& name : *m.names) {
      if (n.aka.size() == kAkaLimit) break;
      if (name != own && name != legacy) n.aka.push_back(name);
    }
    out.notes.push_back(std::move(n));
  }

  // Taking the smaller path gives the same answer whichever review is passed first; an empty path
  // yields to the other.
  if (!first.document.empty() && !second.document.empty())
    out.document = std::min(first.document, second.document);
  else
    out.document = first.document.empty() ? second.document : first.document;
  const Review& front = pick_front_matter(first, second);
  out.instruction = front.instruction;
  out.extra = front.extra;
  out.instruction_at = std::max(first.instruction_at, second.instruction_at);
  out.removed = std::move(tombstones);
  return out;
}

}  // namespace quarnel::review::merge
