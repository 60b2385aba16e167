// The floors of the studio's search, timed beside the studio's own answers on one bus: a bare
// round trip to the studio (Peer.Ping, answered by GDBus itself), the titles folded into
// words as the catalog folds them, and the core reading every title from its file as the
// catalog reads them. The studio is asked for the same search first (its titles unread), then
// again for the same and for new terms (its titles cached).
//
//   quarnel-intents-peer first|cached FOLDER...
//
// `first` prints the first search and the core's reading; `cached` the repeated searches,
// the round trip and the folding. Each figure is a median in milliseconds.
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/phrase_words.hpp"
#include "quarnel/app/real_core.hpp"

namespace {

namespace fs = std::filesystem;
using quarnel::app::core_bindings::RealCore;

constexpr const char* kName = "studio.quarnel.Studio";
constexpr const char* kProvider = "/studio/quarnel/Studio/SearchProvider";

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

template <typename F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f(i);
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::vector<std::string> documents(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(argv[i], ec))
      if (e.path().extension() == ".md") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The ids the studio answers; -1 when the call failed.
long search(GDBusConnection* bus, const std::vector<std::string>& terms) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& t : terms) g_variant_builder_add(&b, "s", t.c_str());
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, kProvider, "org.gnome.Shell.SearchProvider2", "GetInitialResultSet",
      g_variant_new("(as)", &b), G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 120'000, nullptr,
      &error);
  if (!reply) {
    std::fprintf(stderr, "GetInitialResultSet: %s\n", error->message);
    g_error_free(error);
    return -1;
  }
  GVariant* ids = g_variant_get_child_value(reply, 0);
  const long n = static_cast<long>(g_variant_n_children(ids));
  g_variant_unref(ids);
  g_variant_unref(reply);
  return n;
}

bool ping(GDBusConnection* bus) {
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kName, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: quarnel-intents-peer first|cached FOLDER...\n", stderr);
    return 2;
  }
  const std::string_view mode = argv[1];
  const auto paths = documents(argc, argv);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    g_error_free(error);
    return 2;
  }
  RealCore core;
  // The catalog reads each title as the core makes it from the document's text.
  auto read_titles = [&] {
    std::vector<std::string> titles;
    titles.reserve(paths.size());
    for (const auto& p : paths) {
      auto text = core.read_document_text(p);
      if (text) titles.push_back(core.document_title(*text, file_name(p)));
    }
    return titles;
  };
  if (mode == "first") {
    const auto start = std::chrono::steady_clock::now();
    const long found = search(bus, {"field", "report"});
    const double first = ms_since(start);
    std::size_t read = 0;
    const double titles = median_ms(5, [&](int) { read = read_titles().size(); });
    // One of the recent documents and one of the received, so a list the catalog missed
    // shows here and not as a fast search.
    const long recent = search(bus, {"report", "0000"});
    const long received = search(bus, {"report", "0001"});
    std::printf("documents %zu titles %zu found %ld, recent %ld, received %ld\n", paths.size(),
                read, found, recent, received);
    if (recent != 1 || received != 1) return 1;
    std::printf("first search %.3f ms\ncore titles %.3f ms\n", first, titles);
    return found < 0 ? 1 : 0;
  }
  const auto titles = read_titles();
  long found = 0;
  const double same = median_ms(21, [&](int) {
    found = std::max(found, search(bus, {"field", "report"}));
  });
  const double fresh = median_ms(21, [&](int i) {
    found = std::max(found, search(bus, {"report", std::to_string(100 + i * 37)}));
  });
  bool answered = true;
  const double trip = median_ms(51, [&](int) { answered = ping(bus) && answered; });
  std::size_t words = 0;
  const double fold = median_ms(21, [&](int) {
    for (const auto& t : titles) words += quarnel::app::intents::folded_words(t).size();
  });
  std::printf("documents %zu titles %zu found %ld words %zu\n", paths.size(), titles.size(), found,
              words);
  std::printf("cached search same terms %.3f ms\ncached search new terms %.3f ms\n", same, fresh);
  std::printf("round trip %.3f ms\nfold titles %.3f ms\n", trip, fold);
  g_object_unref(bus);
  return found < 0 || !answered ? 1 : 0;
}
