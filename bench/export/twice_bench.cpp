// The PDF export of one document twice in one process: the second export against the
// first (what stays from the first: the parsed faces and the engine's process-wide caches),
// and the share of the main source and its LaTeX math in an export, from the timing scopes.
//
// usage: quarnel-pdf-twice-bench [--cold-scopes] [--every-scope] [--notes] DOCUMENT OUT.pdf
// The two exports run with timing off (recording costs the engine's scopes some time); a
// third, with the scopes recorded, shows the shares of a repeated export. With --cold-scopes
// the one export of the process records them: the shares of an export as `quarnel` makes it.
// With --notes each export prints the document's own review notes, as `quarnel export --notes`.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/timing/timing.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/review/store.hpp"

namespace {

namespace timing = morvane::timing;
using Clock = std::chrono::steady_clock;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One export into OUT; its wall time in seconds, or a negative number on failure.
double once(const std::string& document, const std::string& text, const std::string& out,
            const std::optional<quarnel::exports::NoteSelection>& notes) {
  const auto start = Clock::now();
  quarnel::exports::ExportOptions options =
      quarnel::exports::ops::export_options(document, text, std::nullopt, {}, {});
  options.notes = notes;
  auto bytes = quarnel::pdf::export_pdf(text, options);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!bytes) {
    std::fprintf(stderr, "export failed: %s\n", bytes.error().display().c_str());
    return -1;
  }
  std::ofstream(out, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  return wall;
}

double at(const timing::Event& e) { return static_cast<double>(e.seconds) + e.nanoseconds * 1e-9; }

// Seconds spent in each named scope, outermost instances only (a scope inside one of the
// same name on the same thread is not counted twice).
std::map<std::string, double> scope_totals(const std::vector<timing::Event>& events) {
  std::map<std::pair<std::uint64_t, std::string>, std::pair<int, double>> open;
  std::map<std::string, double> totals;
  for (const timing::Event& e : events) {
    auto& [depth, since] = open[{e.thread_id, e.name}];
    if (e.kind == timing::EventKind::Start) {
      if (depth++ == 0) since = at(e);
    } else if (depth > 0 && --depth == 0) {
      totals[e.name] += at(e) - since;
    }
  }
  return totals;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool cold_scopes = false, every_scope = false, with_notes = false;
  std::erase_if(args, [&](std::string_view a) {
    if (a == "--cold-scopes") return cold_scopes = true;
    if (a == "--every-scope") return every_scope = true;
    if (a == "--notes") return with_notes = true;
    return false;
  });
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: %s [--cold-scopes] [--every-scope] [--notes] DOCUMENT OUT.pdf\n",
                 argv[0]);
    return 2;
  }
  const std::string document(args[0]), out(args[1]);
  const std::string text = read(document);
  std::optional<quarnel::exports::NoteSelection> notes;
  if (with_notes) {
    auto review = quarnel::review::store::load_review(document);
    if (!review) {
      std::fprintf(stderr, "the review notes couldn't be read: %s\n",
                   review.error().message().c_str());
      return 1;
    }
    notes.emplace();
    notes->reviews.emplace_back(std::move(*review), quarnel::exports::notes::NoteOrigin::Mine);
  }

  double first = 0, second = 0;
  if (!cold_scopes) {
    first = once(document, text, out, notes);
    second = first < 0 ? -1 : once(document, text, out, notes);
    if (second < 0) return 1;
    std::printf("first export %.3f s, second %.3f s\n", first, second);
    std::printf("ratio second / first export: wall %.3f (budget 0.3)\n", second / first);
  }

  timing::ENABLED.store(true);
  const double timed = once(document, text, out, notes);
  timing::ENABLED.store(false);
  if (timed < 0) return 1;
  const std::map<std::string, double> totals = scope_totals(timing::EVENTS.take());
  const auto total = [&](const char* name) {
    const auto it = totals.find(name);
    return it == totals.end() ? 0.0 : it->second;
  };
  const double whole = total("pdf export"), source = total("main source"),
               math = total("latex math");
  if (whole <= 0) {
    std::fprintf(stderr, "the export recorded no timing scopes\n");
    return 1;
  }
  std::printf(
      "%s export with scopes %.3f s: document tree %.3f s, main source %.3f s "
      "(LaTeX math %.3f s of it), typeset %.3f s, pdf %.3f s\n",
      cold_scopes ? "cold" : "third", whole, total("document tree"), source, math, total("typeset"),
      total("pdf"));
  if (every_scope)
    for (const auto& [name, seconds] : totals)
      std::printf("  %-40s %9.3f s\n", name.c_str(), seconds);
  if (cold_scopes)
    std::printf("ratio main source and math / export: %.3f (budget 0.05)\n", source / whole);
  else
    std::printf("main source and math / repeated export: %.3f\n", source / whole);
  return 0;
}
