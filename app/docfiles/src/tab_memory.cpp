/*
 * Remembers which tabs were selected in each document, as one encoded table under a single
 * defaults key. Each call loads the whole table afresh, and a change writes it back whole, so
 * nothing is cached between calls. Entries are found by a path with its symlinks resolved.
 */
#include "quarnel/app/tab_memory.hpp"

#include <algorithm>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/stored_tables.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::docfiles {
namespace {

TabTable load(const settings::DefaultsStore& defaults) {
  auto data = defaults.data(settings::defaults::key::tab_selections);
  if (!data) return {};
  // Unreadable data counts as an empty table, and the next store replaces it.
  return decode_tabs(*data).value_or(TabTable{});
}

void store(settings::DefaultsStore& defaults, const TabTable& table) {
  // If encoding fails, the data already stored stays as it is.
  if (auto data = encode(table)) defaults.set_data(settings::defaults::key::tab_selections, *data);
}

}  // namespace

std::string TabMemory::path_key(const files::Url& document) {
  std::string path = document.resolving_symlinks().standardized().path();
  // The encoder replaces invalid bytes, so a raw key would no longer match once the table was read
  // back; making it valid first keeps lookups stable.
  return util::utf8::is_valid(path) ? path : util::utf8::lossy(path);
}

std::optional<TabMemory::Selection> TabMemory::selected(const files::Url& document,
                                                        const settings::DefaultsStore& defaults) {
  TabTable table = load(defaults);
  auto it = table.find(path_key(document));
  if (it == table.end()) return std::nullopt;
  return std::move(it->second.selected);
}

void TabMemory::save(const Selection& selected, const files::Url& document,
                     settings::DefaultsStore& defaults, std::chrono::system_clock::time_point at) {
  TabTable table = load(defaults);
  const bool any =
      std::any_of(selected.begin(), selected.end(), [](const auto& s) { return s.has_value(); });
  // A selection with no tab chosen is removed rather than stored, so it takes no room under the
  // limit.
  if (any)
    table[path_key(document)] = TabEntry{selected, stored_date(at)};
  else
    table.erase(path_key(document));
  trim_oldest(table, kLimit);
  store(defaults, table);
}

void TabMemory::rename(const files::Url& from, const files::Url& to,
                       settings::DefaultsStore& defaults) {
  TabTable table = load(defaults);
  auto node = table.extract(path_key(from));
  if (!node) return;
  // The entry keeps its date, and one already stored for the new path is overwritten.
  table.insert_or_assign(path_key(to), std::move(node.mapped()));
  store(defaults, table);
}

}  // namespace quarnel::app::docfiles
