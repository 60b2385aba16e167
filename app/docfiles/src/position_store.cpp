/*
 * Remembers a line number for each document in a table stored whole under one defaults key, with
 * separate keys for reading and listening. Nothing is cached: each call loads and decodes the
 * table, and a change writes all of it back. Lookups and changes go through path_key, so they
 * agree on how a file is spelled.
 */
#include "quarnel/app/position_store.hpp"

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/stored_tables.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::docfiles {
namespace {

// A missing value and one that cannot be decoded both count as an empty table, so the next save
// replaces it.
PositionTable load(const settings::DefaultsStore& defaults, const std::string& key) {
  auto data = defaults.data(key);
  if (!data) return {};
  return decode_positions(*data).value_or(PositionTable{});
}

// If encoding fails, the table stored earlier is left as it was.
void store(settings::DefaultsStore& defaults, const std::string& key, const PositionTable& table) {
  if (auto data = encode(table)) defaults.set_data(key, *data);
}

}  // namespace

PositionStore PositionStore::reading() {
  return PositionStore(settings::defaults::key::reading_positions);
}
PositionStore PositionStore::listening() {
  return PositionStore(settings::defaults::key::listen_positions);
}

std::string PositionStore::path_key(const files::Url& file) {
  // The stored form is JSON: a name that is not UTF-8 is kept in its repaired form, the
  // same on every save and lookup.
  std::string path = file.standardized().path();
  return util::utf8::is_valid(path) ? path : util::utf8::lossy(path);
}

std::optional<std::int64_t> PositionStore::line(const files::Url& file,
                                                const settings::DefaultsStore& defaults) const {
  const PositionTable table = load(defaults, key_);
  auto it = table.find(path_key(file));
  if (it == table.end()) return std::nullopt;
  return it->second.line;
}

void PositionStore::save(std::int64_t line, const files::Url& file,
                         settings::DefaultsStore& defaults, Time at) const {
  PositionTable table = load(defaults, key_);
  table[path_key(file)] = PositionEntry{line, stored_date(at)};
  // Trimmed after the insert, so the new entry counts towards kLimit.
  trim_oldest(table, kLimit);
  store(defaults, key_, table);
}

void PositionStore::clear(const files::Url& file, settings::DefaultsStore& defaults) const {
  PositionTable table = load(defaults, key_);
  if (table.erase(path_key(file)) == 0) return;
  store(defaults, key_, table);
}

void PositionStore::rename(const files::Url& from, const files::Url& to,
                           settings::DefaultsStore& defaults) const {
  PositionTable table = load(defaults, key_);
  // Taking the node out removes the old entry but keeps its line and date, which then overwrite
  // whatever the new path had. Without an old entry the new path's own position is left alone.
  auto node = table.extract(path_key(from));
  if (!node) return;
  table.insert_or_assign(path_key(to), node.mapped());
  store(defaults, key_, table);
}

}  // namespace quarnel::app::docfiles
