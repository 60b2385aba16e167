// The Favorites submenu as the File menu builds it each time it opens: the favorite of the
// window's document looked up in the store, the rows and titles made, and the shared menu
// refilled (500 favorites to open and the same 500 under "Remove"); against a bare
// Gio::Menu of 500 items with an action and a target each, and the same made with GIO's C
// calls (the lower floor, for the record).
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <giomm.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/favorites.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/menu_bar.hpp"
#include "quarnel/app/menu_commands.hpp"

namespace {

using namespace quarnel::app;
// Compares three ways of filling a menu, each a benchmark that keeps one menu and refills it on
// every iteration. The first goes through the favorites store and the shared menu code, fed by
// JSON made here; the other two append plain rows through giomm and through GIO's C calls. This
// count sizes all three, so they stay comparable.
constexpr int kFavorites = 500;

// mkdtemp replaces the X's in the string's own buffer, so pattern then holds the name of the new
// directory.
std::filesystem::path scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qnv-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::filesystem::temp_directory_path();
  return pattern;
}

std::string stored(const std::filesystem::path& dir) {
  std::string items;
  for (int i = 0; i < kFavorites; ++i) {
    // Starting at 100000 keeps the number at six digits, so each id has the full twelve digits in
    // its last group and all titles are equally long.
    const std::string n = std::to_string(100000 + i);
    const std::string id = "00000000-0000-4000-8000-000000" + n;
    if (i) items += ',';
    items += R"({"addedWithToken":false,"id":")" + id +
             R"(","keepOffline":false,"local":{"bookmark":"","isFolder":false,"path":")" +
             (dir / ("doc-" + n + ".md")).string() + R"("},"name":"doc-)" + n + R"(.md"})";
  }
  return R"({"items":[)" + items + R"(],"version":1})";
}

void favorites_menu(benchmark::State& state) {
  const auto dir = scratch();
  runtime::ManualExecutor ex;
  settings::DefaultsStore defaults(dir / "defaults.json", ex);
  // The list is in place before the store is built on these defaults.
  defaults.set_data(settings::defaults::key::favorites, stored(dir));
  remote::FavoritesStore store(defaults, remote::FavoritesServices{});
  // The stored paths run from doc-100000.md to doc-100499.md, so this file is not among them.
  const auto shown = dir / "shown.md";
  std::ofstream(shown) << "# Shown\n";
  const files::Url location = files::Url::file(shown.string());
  GMenu* menu = g_menu_new();
  for (auto _ : state) {
    // Rows are built inside the loop because making them is part of the cost being measured.
    std::vector<shell::FavoritesMenuRow> rows;
    rows.reserve(store.items().peek().size());
    for (const auto& f : store.items().peek())
      rows.push_back({f.id, f.name, f.keep_offline, f.is_remote()});
    std::optional<shell::FavoritesMenuRow> here;
    if (auto f = store.favorite_for(location))
      here = shell::FavoritesMenuRow{f->id, f->name, f->keep_offline, f->is_remote()};
    gtk::menu_bar::fill_favorites(menu, shell::favorites_menu(rows, here));
    benchmark::DoNotOptimize(menu);
  }
  g_object_unref(menu);
  std::filesystem::remove_all(dir);
}
BENCHMARK(favorites_menu);

// The same titles and ids as in stored, without the JSON, made once before timing starts.
std::vector<std::pair<std::string, std::string>> peer_rows() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < kFavorites; ++i) {
    const std::string n = std::to_string(100000 + i);
    rows.emplace_back("doc-" + n + ".md", "00000000-0000-4000-8000-000000" + n);
  }
  return rows;
}

void bare_gio_menu(benchmark::State& state) {
  // giomm's wrapper types must be registered before its objects are used.
  Gio::init();
  const auto rows = peer_rows();
  auto menu = Gio::Menu::create();
  for (auto _ : state) {
    // Without this the menu would grow by 500 items with every iteration.
    menu->remove_all();
    for (const auto& [title, id] : rows) {
      auto item = Gio::MenuItem::create(title, "");
      item->set_action_and_target("shell.open-favorite", Glib::Variant<Glib::ustring>::create(id));
      menu->append_item(item);
    }
    benchmark::DoNotOptimize(menu);
  }
}
BENCHMARK(bare_gio_menu);

void bare_gmenu(benchmark::State& state) {
  const auto rows = peer_rows();
  GMenu* menu = g_menu_new();
  for (auto _ : state) {
    g_menu_remove_all(menu);
    for (const auto& [title, id] : rows) {
      GMenuItem* item = g_menu_item_new(title.c_str(), nullptr);
      // The new variant has a floating reference, which the item takes over, so it needs no unref
      // here.
      g_menu_item_set_action_and_target_value(item, "shell.open-favorite",
                                              g_variant_new_string(id.c_str()));
      g_menu_append_item(menu, item);
      // Appending copies the item's attributes into the menu, so the loop drops its own reference
      // at once.
      g_object_unref(item);
    }
    benchmark::DoNotOptimize(menu);
  }
  g_object_unref(menu);
}
BENCHMARK(bare_gmenu);

}  // namespace
