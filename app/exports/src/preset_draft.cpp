/*
 * The editing side of a preset: the fields a form can show, and the draft that carries a preset
 * through editing. PresetDraft::of copies a stored preset into a map and notes which keys were
 * stored empty; build uses that note and the field list to decide which empty values are saved.
 * Names are compared and saved in trimmed form, by name_taken and build alike. shared_presets
 * gives the process its one common store.
 */
#include "quarnel/app/preset_draft.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "quarnel/app/export_choices.hpp"

namespace quarnel::app::exports {

std::string ids_list(const std::vector<core_api::ExportChoice>& choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The last separator is " or ", the others are commas: "a", "a or b", "a, b or c".
    if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i].id;
  }
  return out;
}

// Each entry is key, label and hint. The keys matter beyond display: build treats a key listed
// here as known and drops it when the reader has emptied it, while unlisted keys are kept.
const std::vector<PresetField>& preset_fields(core_api::CoreApi& core) {
  static std::once_flag once;
  static std::unique_ptr<std::vector<PresetField>> fields;
  // Built on the first call, with theme and paper hints from that call's core, then shared.
  std::call_once(once, [&core] {
    const auto& menus = builtin_menus(core);
    fields = std::make_unique<std::vector<PresetField>>(std::vector<PresetField>{
        {"company", "Company", "e.g. Acme Inc."},
        {"classification", "Classification", "e.g. CONFIDENTIAL"},
        {"watermark", "Watermark", "e.g. DRAFT"},
        {"theme", "Theme", ids_list(menus.themes)},
        {"paper", "Paper", ids_list(menus.papers)},
        {"header.left", "Header left", "e.g. {title}"},
        {"header.center", "Header center", "e.g. {classification}"},
        {"header.right", "Header right", "e.g. {date}"},
        {"footer.left", "Footer left", "e.g. {company}"},
        {"footer.center", "Footer center", "e.g. {git.short}"},
        {"footer.right", "Footer right", "e.g. {page} / {pages}"},
        {"dirty", "Uncommitted changes", "mark, warn or refuse"},
    });
  });
  return *fields;
}

namespace {

// The length of a horizontal space at `at` (a tab or a Unicode space separator), else 0.
std::size_t space_at(const std::string& s, std::size_t at) {
  // `at` must lie within the string. The lengths returned below are counts of UTF-8 bytes.
  const auto c = static_cast<unsigned char>(s[at]);
  if (c == ' ' || c == '\t') return 1;
  // compare stops at the end of the string, so a sequence cut short there simply does not match.
  auto starts = [&](std::string_view seq) { return s.compare(at, seq.size(), seq) == 0; };
  if (starts("\u00a0")) return 2;
  if (starts("\u1680") || starts("\u202f") || starts("\u205f") || starts("\u3000")) return 3;
  // U+2000 to U+200A: E2 80 80..8A.
  if (at + 2 < s.size() && c == 0xE2 && static_cast<unsigned char>(s[at + 1]) == 0x80) {
    // The range ends at 8A, so U+200B (E2 80 8B), which has no width, is not taken for a space.
    const auto last = static_cast<unsigned char>(s[at + 2]);
    if (last >= 0x80 && last <= 0x8A) return 3;
  }
  return 0;
}

}  // namespace

// Cuts horizontal space at both ends only; inner spaces and line breaks stay, so "Mine\n" is
// unchanged. A name of nothing but spaces becomes empty.
std::string trimmed_name(const std::string& name) {
  std::size_t begin = 0;
  while (begin < name.size())
    if (std::size_t n = space_at(name, begin))
      begin += n;
    else
      break;
  std::size_t end = name.size();
  // Walk back over whole characters: find the start of the last character each time.
  while (end > begin) {
    // Bytes of the form 10xxxxxx continue a character, so the walk goes back to its first byte.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = space_at(name, start);
    // The space must end exactly at `end`. With stray continuation bytes after a blank, the walk
    // lands on the blank but 1 byte does not reach `end`, and trimming stops.
    if (n == 0 || start + n != end) break;
    end = start;
  }
  return name.substr(begin, end - begin);
}

PresetDraft PresetDraft::of(const core_api::UserPreset& preset,
                            std::optional<std::string> original) {
  PresetDraft d;
  d.name = preset.name;
  d.original = std::move(original);
  for (const auto& v : preset.values) {
    d.values[v.key] = v.value;
    // A repeated key ends with its last value, so the mark has to follow that value too: "" and
    // then "Acme" removes the mark again.
    if (v.value.empty())
      d.cleared_keys.insert(v.key);
    else
      d.cleared_keys.erase(v.key);
  }
  return d;
}

// An empty value is saved only when its key is unknown or was stored empty before. A watermark
// stored as "" stays, while a theme changed from "serif" to "" is left out.
core_api::UserPreset PresetDraft::build(core_api::CoreApi& core) const {
  std::set<std::string> known;
  for (const auto& f : preset_fields(core)) known.insert(f.key);
  core_api::UserPreset out;
  out.name = trimmed_name(name);
  // The map is ordered by key in code-point order already.
  for (const auto& [key, value] : values)
    if (!known.contains(key) || !value.empty() || cleared_keys.contains(key))
      out.values.push_back({key, value});
  return out;
}

bool PresetDraft::name_taken(const PresetStore& store, core_api::CoreApi& core) const {
  const std::string t = trimmed_name(name);
  // Tested first, so a preset may keep its own name even if that is also a built-in one.
  if (original && t == *original) return false;
  for (const auto& p : store.presets())
    if (p.name == t) return true;
  return core.is_builtin_preset(t);
}

// Bound to the core of the first call, which has to outlive the store's use; a core passed later
// is ignored.
PresetStore& shared_presets(core_api::CoreApi& core) {
  static PresetStore store(core);
  return store;
}

}  // namespace quarnel::app::exports
