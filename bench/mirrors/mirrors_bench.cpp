// Timings of the remote copies for compare.py, which starts the local server and posts its
// answers (GitLab project g/p, 2,000 files at commit c1, 10 of them changed at c2):
//   quarnel-mirrors-bench create HOST CA RUNS    a new copy of g/p, against a libcurl loop
//                                                fetching and writing the same 2,000 files,
//                                                6 at a time
//   quarnel-mirrors-bench refresh HOST CA RUNS   the copy brought from c1 to c2, against the
//                                                listing's GETs and the 10 changed files'
//   quarnel-mirrors-bench find RUNS              the copy holding each of 10,000 paths,
//                                                against realpath of each
// Each prints the median ms of ours and of the peer, taken in turns. The server is told
// which commit the branch names through /fixtures by compare.py before "refresh" runs.

#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/app/gitlab_forge.hpp"
#include "quarnel/app/mirror_finder.hpp"
#include "quarnel/app/remote_mirrors.hpp"

using namespace quarnel::app;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr int kChanged = 10;

double ms_of(const std::function<bool()>& once) {
  const auto start = std::chrono::steady_clock::now();
  if (!once()) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.front() < 0 ? -1 : v[v.size() / 2];
}

std::string path_of(int i) {
  return "docs/s" + std::to_string(i / 100) + "/p" + std::to_string(i) + ".md";
}

std::string encoded(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '/' ? std::string("%2F") : std::string(1, c);
  return out;
}

std::string raw_url(const std::string& host, int i, const std::string& commit) {
  return "https://" + host + "/api/v4/projects/g%2Fp/repository/files/" + encoded(path_of(i)) +
         "/raw?ref=" + commit;
}

std::size_t to_string(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Each of `threads` handles takes every n-th URL on its own connection and writes each
// answer to its own file, as a download writes a copy's files.
bool bare_fetch(const std::vector<std::string>& urls, const std::string& ca, const fs::path& into,
                int threads) {
  std::vector<std::thread> running;
  std::vector<char> ok(threads, 1);
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      CURL* curl = curl_easy_init();
      if (!curl) {
        ok[t] = 0;
        return;
      }
      std::string body;
      curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, to_string);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      for (std::size_t i = t; i < urls.size(); i += threads) {
        body.clear();
        curl_easy_setopt(curl, CURLOPT_URL, urls[i].c_str());
        if (curl_easy_perform(curl) != CURLE_OK) ok[t] = 0;
        std::ofstream(into / ("f" + std::to_string(i)), std::ios::binary) << body;
      }
      curl_easy_cleanup(curl);
    });
  for (auto& t : running) t.join();
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

struct Store {
  Store(const std::string& host, const std::string& ca, const fs::path& base)
      : hosts([](const std::string& h) { return std::optional<std::string>(h); }, {}) {
    forge::ForgeHttp http;
    http.hosts = &hosts;
    http.api_host = host;
    http.token_host = host;
    http.session.ca_file = ca;
    http.online = [] { return true; };
    mirrors::MirrorFileRules rules;
    rules.wants_file = [](const std::vector<std::string>&, bool) { return true; };
    rules.is_config = [](const std::string&) { return false; };
    rules.is_listed_document = [](const std::vector<std::string>&) { return true; };
    store = std::make_unique<mirrors::RemoteMirrors>(
        files::Url::directory(base.string()), mirrors::MirrorLimits{},
        [host, http](const core_api::RemoteLinkRecord&) -> std::shared_ptr<forge::Forge> {
          return std::make_shared<forge_clients::GitLabForge>(host, "g/p", http,
                                                              forge_clients::RefCandidates{});
        },
        std::move(rules), [] { return std::chrono::system_clock::now(); });
    link.forge = core_api::RemoteForge::gitlab;
    link.host = host;
    link.project = "g/p";
    link.kind = core_api::RemoteLinkKind::repo;
  }
  forge::ForgeHost hosts;
  std::unique_ptr<mirrors::RemoteMirrors> store;
  core_api::RemoteLinkRecord link;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool find = args.size() == 2 && args[0] == "find";
  if (!find && (args.size() != 4 || (args[0] != "create" && args[0] != "refresh"))) {
    std::fprintf(stderr,
                 "usage: quarnel-mirrors-bench create|refresh HOST CA RUNS\n"
                 "       quarnel-mirrors-bench find RUNS\n");
    return 2;
  }
  const int runs = std::max(1, std::stoi(args.back()));
  char scratch_name[] = "/tmp/qnv-mirrors-bench-XXXXXX";
  if (!mkdtemp(scratch_name)) return 1;
  const fs::path scratch = fs::canonical(scratch_name);
  std::vector<double> ours, theirs;
  std::size_t requests = 0;

  if (find) {
    // One copy holding 10,000 files; the lookups read its folder alone.
    const fs::path copy = scratch / "Remote" / "0123456789abcdef";
    fs::create_directories(copy / "tree");
    mirrors::MirrorMetadata meta;
    meta.forge = "gitlab";
    meta.host = "git.example";
    meta.project = "g/p";
    meta.ref = "main";
    meta.commit = std::string(40, 'a');
    meta.kind = "repo";
    std::ofstream(copy / "qnstudio-remote.json") << *mirrors::MirrorJson::encode(meta);
    std::vector<std::string> paths;
    for (int i = 0; i < 10'000; ++i) {
      const fs::path file =
          copy / "tree" / ("s" + std::to_string(i / 100)) / ("p" + std::to_string(i) + ".md");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "x";
      paths.push_back(file.string());
    }
    const mirrors::MirrorFinder finder(files::Url::directory((scratch / "Remote").string()));
    for (int r = 0; r < runs; ++r) {
      theirs.push_back(ms_of([&] {
        char resolved[PATH_MAX];
        for (const auto& p : paths)
          if (!realpath(p.c_str(), resolved)) return false;
        return true;
      }));
      ours.push_back(ms_of([&] {
        for (const auto& p : paths)
          if (!finder.mirror_containing(files::Url::file(p))) return false;
        return true;
      }));
    }
    requests = paths.size();
  } else {
    const std::string& host = args[1];
    const std::string& ca = args[2];
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (args[0] == "create") {
      std::vector<std::string> urls;
      for (int i = 0; i < kFiles; ++i) urls.push_back(raw_url(host, i, "c1"));
      for (int r = 0; r < runs; ++r) {
        const fs::path peer = scratch / ("peer" + std::to_string(r));
        fs::create_directories(peer);
        theirs.push_back(ms_of([&] { return bare_fetch(urls, ca, peer, 6); }));
        fs::remove_all(peer);
        const fs::path base = scratch / ("base" + std::to_string(r));
        Store s(host, ca, base);
        ours.push_back(ms_of([&] {
          auto got = s.store->open(s.link);
          return got && got->file_count == kFiles;
        }));
        fs::remove_all(base);
      }
      requests = urls.size();
    } else {
      // The copy is made at c1 once (the server names c1 until told otherwise), then put
      // back before each refresh, untimed.
      const fs::path base = scratch / "base";
      Store s(host, ca, base);
      auto made = s.store->open(s.link);
      if (!made) {
        std::fprintf(stderr, "copy: %s\n", made.error().message().c_str());
        return 1;
      }
      const fs::path kept = scratch / "kept";
      fs::copy(base, kept, fs::copy_options::recursive);
      std::printf("ready\n");
      std::fflush(stdout);
      // compare.py now moves the branch to c2.
      std::string line;
      if (!std::getline(std::cin, line)) return 1;
      std::vector<std::string> urls;
      for (int page = 1; page <= kFiles / 100; ++page)
        urls.push_back("https://" + host +
                       "/api/v4/projects/g%2Fp/repository/tree?recursive=true&ref=c2&per_page=100"
                       "&page=" +
                       std::to_string(page));
      for (int i = 0; i < kChanged; ++i) urls.push_back(raw_url(host, i, "c2"));
      for (int r = 0; r < runs; ++r) {
        const fs::path peer = scratch / ("peer" + std::to_string(r));
        fs::create_directories(peer);
        theirs.push_back(ms_of([&] { return bare_fetch(urls, ca, peer, 1); }));
        fs::remove_all(peer);
        fs::remove_all(base);
        fs::copy(kept, base, fs::copy_options::recursive);
        ours.push_back(ms_of([&] {
          auto got = s.store->refresh(made->id);
          return got && got->updated && got->changed == kChanged;
        }));
      }
      requests = urls.size();
    }
  }
  fs::remove_all(scratch);
  std::printf("%s_ms %.3f peer_ms %.3f items %zu\n", args[0].c_str(), median(ours), median(theirs),
              requests);
  return median(ours) < 0 || median(theirs) < 0 ? 1 : 0;
}
