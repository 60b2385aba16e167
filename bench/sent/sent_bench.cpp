// The studio's side of the sent-copies budgets, one operation per run so that each side
// pays its own start, as `quarnel sent` does:
//   refresh SYNC   the app's refresh of every copy of SYNC/Documents/Sent (SentSync's pass)
//   list SYNC      the app's relisting of those copies
//   epub DOC       the page's book as File > Open in E-book Reader makes it (no charts)
// Prints "<mode>-ms N" with the time of the operation itself.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/ebook.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/real_sent_core.hpp"
#include "quarnel/app/sent_copies.hpp"
#include "quarnel/app/sent_sync.hpp"

using namespace quarnel::app;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarnel-sent-bench refresh|list SYNC | epub DOC\n");
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path arg = argv[2];
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool(2);
  core_bindings::RealCore core;
  core_bindings::RealSentCore sent_core;
  if (mode == "epub") {
    std::ifstream in(arg);
    std::stringstream text;
    text << in.rdbuf();
    const fs::path out =
        fs::temp_directory_path() / ("qnv-sent-bench-" + std::to_string(::getpid()));
    fs::create_directories(out);
    std::optional<bool> made;
    const auto t = std::chrono::steady_clock::now();
    exports::ebook::make_page_book({core, pool, main}, {arg.string(), text.str(), {}, {}, out},
                                   [&](auto book) { made = book.has_value(); });
    main.run_until([&] { return made.has_value(); }, 600s);
    std::printf("epub-ms %.3f\n", ms_since(t));
    fs::remove_all(out);
    return made.value_or(false) ? 0 : 1;
  }
  const fs::path sent = arg / "Documents" / "Sent";
  if (mode == "list") {
    const auto t = std::chrono::steady_clock::now();
    const auto copies = sent::list_copies(sent_core, sent);
    std::printf("list-ms %.3f copies %zu\n", ms_since(t), copies.size());
    return 0;
  }
  if (mode != "refresh") return 2;
  sent::SentSync::Options options;
  options.container = sent::SentContainer([sent] { return std::optional(sent); });
  options.resolve_origin = [](const sent::SentCopyInfo& copy) {
    return sent::bookmarked_origin(copy, files::Bookmark::quiet_resolve_options);
  };
  sent::SentSync sync(main, pool, core, sent_core, std::move(options));
  bool listed = false;
  sync.start([&] { listed = true; });
  main.run_until([&] { return listed; }, 600s);
  // The start pass is the refresh being measured; the listing before it is not.
  const auto t = std::chrono::steady_clock::now();
  main.run_until(
      [&] { return sync.refresh_count() >= sync.copies().peek().size() && !sync.busy(); }, 600s);
  std::printf("refresh-ms %.3f copies %zu\n", ms_since(t), sync.copies().peek().size());
  return 0;
}
