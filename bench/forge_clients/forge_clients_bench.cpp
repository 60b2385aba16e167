// Timings of the forge clients' listings for compare.py, which starts the local server and
// posts its answers:
//   quarnel-forge-clients-bench walk HOST CA RUNS   a GitHub truncated-tree walk from HOST
//   quarnel-forge-clients-bench tree HOST CA RUNS   a GitLab recursive tree of project g/p
// Each prints the median ms of the client's listing, of a bare libcurl loop over the same
// GETs on one connection ("curl_ms"), taken in turns, the answers' bytes and the bytes the
// listing's entries hold.

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "quarnel/app/github_forge.hpp"
#include "quarnel/app/gitlab_forge.hpp"

using namespace quarnel::app;

namespace {

double ms_of(const std::function<bool()>& once) {
  const auto start = std::chrono::steady_clock::now();
  if (!once()) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::size_t add_bytes(char*, std::size_t size, std::size_t n, void* total) {
  *static_cast<std::size_t*>(total) += size * n;
  return size * n;
}

// The same GETs on one reused handle, so on one connection.
bool bare_loop(const std::vector<std::string>& urls, const std::string& ca, std::size_t& bytes) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  bytes = 0;
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, add_bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  bool ok = true;
  for (const auto& url : urls) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ok = ok && curl_easy_perform(curl) == CURLE_OK;
  }
  curl_easy_cleanup(curl);
  return ok;
}

std::optional<std::string> plain_host(const std::string& h) { return h; }

std::size_t entry_bytes(const std::vector<forge::TreeEntry>& entries) {
  std::size_t n = entries.capacity() * sizeof(forge::TreeEntry);
  for (const auto& e : entries) {
    if (e.path.capacity() > 15) n += e.path.capacity() + 1;
    if (e.blob.capacity() > 15) n += e.blob.capacity() + 1;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 4 || (args[0] != "walk" && args[0] != "tree")) {
    std::fprintf(stderr, "usage: quarnel-forge-clients-bench walk|tree HOST CA RUNS\n");
    return 2;
  }
  const std::string& host = args[1];
  const std::string& ca = args[2];
  forge::Endpoints endpoints;
  endpoints.github_api = host;
  const forge::ForgeHost hosts(plain_host, endpoints);
  forge::ForgeHttp http;
  http.hosts = &hosts;
  http.api_host = host;
  http.token_host = host;
  http.session.ca_file = ca;
  http.online = [] { return true; };
  // The URLs the client asks, recorded once so that the loop makes exactly the same GETs.
  std::vector<std::string> urls;
  std::size_t listed = 0;
  std::function<bool()> listing;
  if (args[0] == "walk") {
    forge_clients::GitHubForge client("o/r", http, endpoints, {});
    listing = [client, &listed]() mutable {
      auto got = client.tree("c1", "");
      if (!got || !got->truncated) return false;
      listed = entry_bytes(got->entries);
      return true;
    };
    urls.push_back("https://" + host + "/repos/o/r/git/trees/c1?recursive=1");
    urls.push_back("https://" + host + "/repos/o/r/git/trees/c1");
    // After the recursive listing the walk's 200 requests: the root, then 199 folders.
    for (int i = 0; urls.size() < 201; ++i)
      urls.push_back("https://" + host + "/repos/o/r/git/trees/w" + std::to_string(i));
  } else {
    forge_clients::GitLabForge client(host, "g/p", http, {});
    listing = [client, &listed]() mutable {
      auto got = client.tree("main", "");
      if (!got || !got->truncated) return false;
      listed = entry_bytes(got->entries);
      return true;
    };
    for (int page = 1; page <= 100; ++page)
      urls.push_back(
          "https://" + host +
          "/api/v4/projects/g%2Fp/repository/tree?recursive=true&ref=main&per_page=100&page=" +
          std::to_string(page));
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::size_t bytes = 0;
  if (!listing() || !bare_loop(urls, ca, bytes)) return 1;
  std::vector<double> ours, theirs;
  for (int i = 0; i < std::stoi(args[3]); ++i) {
    theirs.push_back(ms_of([&] { return bare_loop(urls, ca, bytes); }));
    ours.push_back(ms_of(listing));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  if (ours.front() < 0 || theirs.front() < 0) return 1;
  std::printf("%s_ms %.3f curl_ms %.3f answer_bytes %zu listing_bytes %zu requests %zu\n",
              args[0].c_str(), ours[ours.size() / 2], theirs[theirs.size() / 2], bytes, listed,
              urls.size());
  return 0;
}
