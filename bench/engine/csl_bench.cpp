// The citation style processor against its peers in one run: 1,000 entries rendered as a
// bibliography with apa and with ieee against citeproc-js's makeBibliography on the same
// entries in node (warm, start-up excluded; its folder in QUARNEL_CITEPROC_DIR); a document
// of 1,000 requests citing the entries 3,000 times, then its bibliography, with apa (year
// suffixes and added names) and chicago-note-bibliography (positions, one note a request)
// against citeproc-js's processCitationCluster per request and makeBibliography; parsing
// apa.csl against libxml2 alone reading it into its tree; and an archived style fetched by
// name against parsing its text. Prints the ratios the budgets read.
//   morvane_csl_bench RUNS

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/csl/archive.hpp"
#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// The labels printed by main spell out "1000 entries" and "3000 cites", so changing this count or
// kRequests means changing those strings too.
constexpr int kEntries = 1000;
constexpr int kRequests = 1000;
// Ends in a slash because style names are appended directly. kLocales has none and is handed to
// node as it stands.
const std::string kStyles = "/usr/share/citation-style-language/styles/";
const std::string kLocales = "/usr/share/citation-style-language/locales";

// Takes a copy, so the caller's samples keep their order. An even count gives the upper middle
// value: of four samples, the one at index 2. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A file that cannot be opened yields an empty string, so a missing style shows up only when
// parsing its text fails.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Entries of the common kinds, with one to nine authors, fixed by their number.
std::string entries_json() {
  static const char* kFamilies[] = {"Smith", "Jones", "Brown",  "Taylor", "Wilson",
                                    "Clark", "Lewis", "Walker", "Hall"};
  static const char* kGiven[] = {"John",  "Mary Ann", "Robert K.", "Linda", "Peter",
                                 "Susan", "David",    "Emma",      "Oliver"};
  static const char* kTypes[] = {"article-journal", "book", "chapter", "report", "webpage"};
  // The JSON is pasted together without escaping, so the names and titles used here must stay free
  // of quotes and backslashes.
  std::string out = "[";
  for (int i = 0; i < kEntries; ++i) {
    if (i) out += ",";
    // 7 and 9 share no factor, so nine consecutive entries have each author count from 1 to 9
    // once. Entries 0, 1 and 2 get 1, 8 and 6 authors.
    const int authors = 1 + (i * 7) % 9;
    out += "{\"id\":\"e" + std::to_string(i) + "\",\"type\":\"" + kTypes[i % 5] +
           "\",\"title\":\"On the subject number " + std::to_string(i) +
           " and its <i>consequences</i>\",\"author\":[";
    for (int a = 0; a < authors; ++a) {
      if (a) out += ",";
      // With at most nine authors, stepping through the nine family names never repeats one within
      // an entry.
      out += std::string("{\"family\":\"") + kFamilies[(i + a) % 9] + "\",\"given\":\"" +
             kGiven[(i * 3 + a) % 9] + "\"}";
    }
    // Entry 7 gets pages 107-127 and the date 1957, month 8. Authors repeat every 9 entries and
    // years every 70, so entries 0 and 630 are both by John Smith in 1950, which gives a style
    // something to tell apart.
    out += "],\"container-title\":\"Journal of Things\",\"volume\":\"" +
           std::to_string(1 + i % 40) + "\",\"issue\":\"" + std::to_string(1 + i % 4) +
           "\",\"page\":\"" + std::to_string(100 + i) + "-" + std::to_string(120 + i) +
           "\",\"publisher\":\"Example Press\",\"publisher-place\":\"London\"," +
           "\"issued\":{\"date-parts\":[[" + std::to_string(1950 + i % 70) + "," +
           std::to_string(1 + i % 12) + "]]}";
    if (i % 3 == 0) out += ",\"DOI\":\"10.1000/x" + std::to_string(i) + "\"";
    // i % 5 == 4 picks "webpage" in kTypes, so only web pages have a URL and an access date.
    if (i % 5 == 4)
      out += ",\"URL\":\"https://example.org/" + std::to_string(i) +
             "\",\"accessed\":{\"date-parts\":[[2023,2,1]]}";
    out += "}";
  }
  return out + "]";
}

// Times whole runs over one request per entry, with the style parsed beforehand and outside the
// clock. Any failure ends the program, so no ratio is printed from partial work.
double ours(const std::string& style_name, const std::vector<morvane::csl::Entry>& entries,
            int runs) {
  auto style = morvane::csl::parse_style(read(kStyles + style_name + ".csl"));
  if (!style) {
    std::fprintf(stderr, "%s: %s\n", style_name.c_str(), style.error().message.c_str());
    std::exit(1);
  }
  // The requests hold pointers into entries, so that vector must neither be resized nor destroyed
  // while they are in use.
  std::vector<morvane::csl::CitationRequest> requests(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    requests[i].items.push_back({&entries[i], false, true, {}, {}});
  std::vector<double> times;
  // The loop makes runs + 1 rounds and drops round 0, which leaves exactly runs samples.
  for (int r = 0; r <= runs; ++r) {
    const auto t0 = Clock::now();
    auto out = morvane::csl::run(**style, requests, morvane::csl::BibliographyRequest{});
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // The bibliography must list each entry once the run ends; a run that dropped some would look
    // faster than it is.
    if (!out || out->bibliography->items.size() != entries.size()) std::exit(1);
    if (r > 0) times.push_back(s);  // the first run warms the locale files
  }
  return median(times);
}

// Runs the node script and reads the first number it prints as seconds. A failed start or
// unreadable output returns 0, which main takes as "no peer figure".
double peer(const char* citeproc, const std::string& style_name, const std::string& items,
            int runs) {
  // The script reads its arguments by position: processor folder, locales, style file, items file,
  // run count. QUARNEL_SOURCE_DIR must be a string literal, because it is joined to the path next
  // to it at compile time.
  const std::string cmd = std::string("node ") + QUARNEL_SOURCE_DIR "/bench/engine/csl_peer.js " +
                          citeproc + " " + kLocales + " " + kStyles + style_name + ".csl " + items +
                          " " + std::to_string(runs);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  double seconds = 0;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
  pclose(p);
  return seconds;
}

// Three cites a request, fixed by the request's number: every entry is cited about three
// times, every tenth request repeats the one before (ibid), and every fifth first cite has
// the page locator 12.
struct DocCite {
  // Index into the entries vector, and also the number in the JSON id: 35 is "e35".
  int entry;
  bool locator;
};

std::vector<std::vector<DocCite>> document_cites() {
  std::vector<std::vector<DocCite>> out;
  for (int r = 0; r < kRequests; ++r) {
    // Request 0 never takes this branch, so out.back() exists. The copied request has r % 10 == 8,
    // which is not a multiple of 5, so a repeated request never carries a locator.
    if (r % 10 == 9) {
      out.push_back(out.back());
      continue;
    }
    // The multipliers share no factor with 1,000, so within a column different r give different
    // entries. Request 5 cites entries 35, 66 and 157, with the locator on 35. The offsets keep
    // the three cites of one request distinct. Requests replaced by repeats leave gaps, but in
    // different entries for each column, so an entry is still cited at least twice.
    out.push_back({{(r * 7) % kEntries, r % 5 == 0},
                   {(r * 13 + 1) % kEntries, false},
                   {(r * 31 + 2) % kEntries, false}});
  }
  return out;
}

// Writes one array per request, holding a pair of id and locator for each cite. Request 5 becomes
// [["e35","12"],["e66",null],["e157",null]].
std::string document_json(const std::vector<std::vector<DocCite>>& doc) {
  std::string out = "[";
  for (std::size_t r = 0; r < doc.size(); ++r) {
    out += r ? ",[" : "[";
    for (std::size_t i = 0; i < doc[r].size(); ++i)
      out += std::string(i ? "," : "") + "[\"e" + std::to_string(doc[r][i].entry) + "\"," +
             (doc[r][i].locator ? "\"12\"" : "null") + "]";
    out += "]";
  }
  return out + "]";
}

// Same timing scheme as ours(), but with the document's requests in order, so that citations
// depend on the ones before them.
double ours_document(const std::string& style_name, const std::vector<morvane::csl::Entry>& entries,
                     const std::vector<std::vector<DocCite>>& doc, int runs) {
  auto style = morvane::csl::parse_style(read(kStyles + style_name + ".csl"));
  if (!style) std::exit(1);
  std::vector<morvane::csl::CitationRequest> requests(doc.size());
  // The locator text "12" has to match the one in document_json, or the two processors would be
  // given different work.
  for (std::size_t r = 0; r < doc.size(); ++r)
    for (const DocCite& c : doc[r])
      requests[r].items.push_back({&entries[static_cast<std::size_t>(c.entry)],
                                   c.locator,
                                   false,
                                   {},
                                   c.locator ? "12" : ""});
  std::vector<double> times;
  for (int r = 0; r <= runs; ++r) {
    const auto t0 = Clock::now();
    auto out = morvane::csl::run(**style, requests, morvane::csl::BibliographyRequest{});
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // One formatted citation is expected per request, repeated requests included.
    if (!out || out->citations.size() != doc.size()) std::exit(1);
    if (r > 0) times.push_back(s);
  }
  return median(times);
}

// Follows the protocol of peer(), including 0 on failure, with the requests file inserted between
// the items file and the run count.
double peer_document(const char* citeproc, const std::string& style_name, const std::string& items,
                     const std::string& requests, int runs) {
  const std::string cmd = std::string("node ") + QUARNEL_SOURCE_DIR +
                          "/bench/engine/csl_peer_clusters.js " + citeproc + " " + kLocales + " " +
                          kStyles + style_name + ".csl " + items + " " + requests + " " +
                          std::to_string(runs);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  double seconds = 0;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
  pclose(p);
  return seconds;
}

// Fetching by name: the lookup, inflating and parsing, against parsing the same text.
void archive_ratio(int runs) {
  // The text is fetched once, untimed, so the parse side of the ratio holds no lookup or
  // inflating.
  const auto index = morvane::csl::find_archived("apa");
  if (!index) std::exit(1);
  const std::string text = morvane::csl::archived_text(*index);
  std::vector<double> named_t, parse_t;
  // A single operation here is short, so there are 20 samples per requested run: 100 for the
  // default 5.
  for (int r = 0; r < runs * 20; ++r) {
    auto t0 = Clock::now();
    auto parsed = morvane::csl::parse_style(text);
    parse_t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    t0 = Clock::now();
    // The lookup goes by a longer name than the "apa" used above. The ratio means something only
    // while both names lead to the same style.
    const auto i = morvane::csl::find_archived("american-psychological-association");
    auto named = morvane::csl::load_archived(i.value_or(0));
    named_t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    // Checked after both clocks have been read. Both results live until the round ends, so
    // destroying them is not timed either.
    if (!parsed || !named) std::exit(1);
  }
  const double a = median(named_t), b = median(parse_t);
  std::printf("archived apa by name: %.3f ms, parsing its text %.3f ms\n", a * 1e3, b * 1e3);
  std::printf("archived apa by name / parse: %.2fx\n", a / b);
}

// Both parsers read the same text from memory, so file access is left out. They alternate within a
// round, which spreads any drift in machine speed over both.
void parse_ratio(int runs) {
  const std::string text = read(kStyles + "apa.csl");
  std::vector<double> ours_t, xml_t;
  for (int r = 0; r < runs * 20; ++r) {
    auto t0 = Clock::now();
    auto style = morvane::csl::parse_style(text);
    ours_t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!style) std::exit(1);
    t0 = Clock::now();
    // The options forbid network access, substitute entities and merge CDATA into text nodes. The
    // tree is freed after the clock is read, just as the parsed style is destroyed outside its
    // timing.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOCDATA);
    xml_t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    xmlFreeDoc(doc);
  }
  const double a = median(ours_t), b = median(xml_t);
  std::printf("parse apa.csl: %.3f ms, libxml2 alone %.3f ms\n", a * 1e3, b * 1e3);
  std::printf("parse apa.csl / libxml2: %.2fx\n", a / b);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi returns 0 for text that is not a number, and the lower bound turns that into one run.
  // median() therefore never sees an empty vector.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  parse_ratio(runs);
  archive_ratio(runs);
  const std::string json = entries_json();
  // The same JSON string is parsed here and written out for node, so both processors work on
  // identical entries. The result must outlive the ours() and ours_document() calls, which keep
  // pointers into it.
  auto entries = morvane::csl::read_csl_json(json);
  if (!entries) return 1;
  const std::string items = QUARNEL_BINARY_DIR "/csl_bench_items.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // node opens it. The requests file below relies on the same thing.
  std::ofstream(items) << json;
  const char* citeproc = std::getenv("QUARNEL_CITEPROC_DIR");
  for (const char* style : {"apa", "ieee"}) {
    const double a = ours(style, *entries, runs);
    std::printf("bibliography %s (1000 entries): %.2f ms\n", style, a * 1e3);
    // Without the variable, or with an empty one, only this library's own times are printed.
    if (citeproc == nullptr || *citeproc == 0) continue;
    const double b = peer(citeproc, style, items, runs);
    // A peer that failed reports 0; skipping it here also keeps the ratio from dividing by zero.
    if (b <= 0) continue;
    std::printf("citeproc-js makeBibliography %s: %.2f ms\n", style, b * 1e3);
    std::printf("bibliography %s (1000 entries) / citeproc-js: %.2fx\n", style, a / b);
  }
  const auto doc = document_cites();
  const std::string requests = QUARNEL_BINARY_DIR "/csl_bench_requests.json";
  std::ofstream(requests) << document_json(doc);
  for (const char* style : {"apa", "chicago-note-bibliography"}) {
    const double a = ours_document(style, *entries, doc, runs);
    std::printf("document %s (3000 cites): %.2f ms\n", style, a * 1e3);
    if (citeproc == nullptr || *citeproc == 0) continue;
    // citeproc-js takes seconds a run here: three runs give its median.
    const double b = peer_document(citeproc, style, items, requests, std::min(runs, 3));
    if (b <= 0) continue;
    std::printf("citeproc-js clusters and bibliography %s: %.2f ms\n", style, b * 1e3);
    std::printf("document %s (3000 cites) / citeproc-js: %.3fx\n", style, a / b);
  }
  return 0;
}
