// Decoding data files into values against CPython's readers over the same files in one
// run: 20 MB of JSON, 5 MB of YAML, 20 MB of CSV and 20 MB of XML, generated here. Also
// the peak memory of a JSON decode over the file's size. Prints the ratios the budgets read.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/library/loading/csv.hpp"
#include "morvane/library/loading/json.hpp"
#include "morvane/library/loading/xml.hpp"
#include "morvane/library/loading/yaml.hpp"

namespace {

using namespace morvane::library;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Takes its own copy so that sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: four times yield the third smallest. The vector must not be
// empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Stops at the first failing call and returns -1, which no real duration can equal, so main can
// tell a failed decode from a time. The callbacks drop their decoded value before returning, so
// freeing it is timed too.
double timed(int runs, const std::function<bool()>& fn) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    if (!fn()) return -1;
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return median(std::move(times));
}

// Records of a few kinds, repeated to the size asked for.
std::string json_text(std::size_t size) {
  std::string out = "[";
  // The size is tested before each record, so the text overshoots by at most one record plus the
  // closing bracket.
  for (std::size_t i = 0; out.size() < size; ++i) {
    if (i) out += ',';
    out += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) +
           " caf\xc3\xa9\",\"score\":" + std::to_string(i % 1000) + ".25,\"tags\":[\"a\",\"b\"," +
           (i % 2 ? "true" : "null") + "]}";
  }
  return out + "]";
}

std::string yaml_text(std::size_t size) {
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i)
    out += "- id: " + std::to_string(i) + "\n  name: item " + std::to_string(i) +
           "\n  score: " + std::to_string(i % 1000) + ".25\n  tags: [a, b]\n";
  return out;
}

// The last field holds a comma and doubled quotes, so it has to be unescaped: it reads back as a,
// "quoted" note.
std::string csv_text(std::size_t size) {
  std::string out = "id,name,score,note\n";
  for (std::size_t i = 0; out.size() < size; ++i)
    out += std::to_string(i) + ",item " + std::to_string(i) + "," + std::to_string(i % 1000) +
           ".25,\"a, \"\"quoted\"\" note\"\n";
  return out;
}

// The default namespace, the &amp; entity and the two-byte é keep the names from being plain ASCII
// copies.
std::string xml_text(std::size_t size) {
  std::string out = "<?xml version=\"1.0\"?>\n<items xmlns=\"urn:bench\">\n";
  for (std::size_t i = 0; out.size() < size; ++i)
    out += "  <item id=\"" + std::to_string(i) + "\"><name>item " + std::to_string(i) +
           " &amp; caf\xc3\xa9</name><score>" + std::to_string(i % 1000) + ".25</score></item>\n";
  return out + "</items>\n";
}

// Matches the field only at the start of a line; atol then skips the padding and stops before the
// unit. A missing field gives 0.
long kib_of(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return 0;
}

// Peak memory a decode adds over the text it reads, in a fresh process of this program.
int peak_child(const char* path) {
  // The text is filled before the first reading, so its own pages are already counted there and
  // only the decode's growth remains.
  std::string text(static_cast<std::size_t>(fs::file_size(path)), '\0');
  std::ifstream(path, std::ios::binary)
      .read(text.data(), static_cast<std::streamsize>(text.size()));
  // This high-water mark does not fall when memory is freed, so an earlier, larger peak would hide
  // the decode's.
  const long before = kib_of("VmHWM:");
  auto v = decode_json(text);
  const long peak = kib_of("VmHWM:");
  // Growth is in KiB and the size in bytes: 61440 KiB over a 20 MiB file prints 3.000.
  std::printf("%.3f\n", static_cast<double>(std::max(0L, peak - before)) * 1024.0 /
                            static_cast<double>(text.size()));
  return v ? 0 : 1;
}

double json_peak_ratio(const std::string& path) {
  // The pid is written out because /proc/self would be resolved by the shell that popen starts,
  // not by this program.
  const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --peak " + path;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  double ratio = -1;
  if (std::fscanf(p, "%lf", &ratio) != 1) ratio = -1;
  // The child prints its ratio even when the decode fails, so its exit status has the last word.
  if (pclose(p) != 0) return -1;
  return ratio;
}

std::map<std::string, double> run_peer(int runs, const std::string& folder) {
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string cmd = std::string(python) +
                          " " QUARNEL_SOURCE_DIR "/bench/engine/data_peer.py " +
                          std::to_string(runs) + " " + folder;
  std::map<std::string, double> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  // Fifteen characters and the terminator, matching the %15s below.
  char name[16];
  double seconds = 0;
  while (std::fscanf(p, "%15s %lf", name, &seconds) == 2) out[name] = seconds;
  pclose(p);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any text is generated, which would raise the child's peak before it is measured.
  if (argc == 3 && std::string(argv[1]) == "--peak") return peak_child(argv[2]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder =
      fs::temp_directory_path() / ("morvane-data-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::map<std::string, std::string> texts = {
      {"json", json_text(20u << 20)},
      {"yaml", yaml_text(5u << 20)},
      {"csv", csv_text(20u << 20)},
      {"xml", xml_text(20u << 20)},
  };
  for (const auto& [format, text] : texts)
    std::ofstream(folder / ("data." + format), std::ios::binary) << text;

  std::map<std::string, double> ours;
  ours["json"] = timed(runs, [&] { return decode_json(texts.at("json")).has_value(); });
  ours["yaml"] = timed(runs, [&] { return decode_yaml(texts.at("yaml")).has_value(); });
  ours["csv"] = timed(runs, [&] { return decode_csv(texts.at("csv"), ',', false).has_value(); });
  ours["xml"] = timed(runs, [&] { return decode_xml(texts.at("xml")).has_value(); });
  const double peak = json_peak_ratio((folder / "data.json").string());
  const auto peer = run_peer(runs, folder.string());
  // Both child processes read from this folder, so it goes only after they finish, and before the
  // early returns below.
  fs::remove_all(folder);
  if (peak < 0) return 2;
  std::printf("json peak memory / file: %.3fx\n", peak);
  const char* names[][2] = {{"json", "json.load"},
                            {"yaml", "yaml CSafeLoader"},
                            {"csv", "csv.reader"},
                            {"xml", "ElementTree.parse"}};
  for (const auto& [format, peer_name] : names) {
    const auto it = peer.find(format);
    if (ours[format] < 0) {
      std::fprintf(stderr, "%s: our decode failed\n", format);
      return 2;
    }
    // A format the peer did not report is still printed with our time, and a zero time is never
    // divided by.
    if (it == peer.end() || it->second <= 0) {
      std::printf("%s: %.4f s, no peer\n", format, ours[format]);
      continue;
    }
    std::printf("%s: %.4f s, %s: %.4f s\n", format, ours[format], peer_name, it->second);
    std::printf("%s / %s: %.3fx\n", format, peer_name, ours[format] / it->second);
  }
  return 0;
}
