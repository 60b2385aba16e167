// Timings of the forge layer for compare.py, which runs the peers and prints the ratios.
//   quarnel-forge-bench get URL CA_FILE RUNS    median ms of one ForgeHttp::get, and of curl
//   quarnel-forge-bench parse FILE RUNS         median ms of decoding the file as a GitHub
//                                               tree answer into its records
//   quarnel-forge-bench lookup RUNS             ForgeTokens::token over a bare libsecret
//                                               lookup of the same item (needs a keyring)

#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forge_http.hpp"
#include "quarnel/app/github_forge.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/secret_service_store.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

using namespace quarnel::app;

double median_ms(int runs, const std::function<bool()>& once) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!once()) return -1;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Hosts as the core writes them, for what this benchmark meets.
std::optional<std::string> plain_host(const std::string& h) {
  std::string out;
  for (const char c : h) {
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else
      out += c;
  }
  if (out.ends_with(":443")) out.resize(out.size() - 4);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const forge::ForgeHost hosts(plain_host, forge::Endpoints{});
  if (args.size() == 4 && args[0] == "get") {
    forge::ForgeHttp http;
    http.hosts = &hosts;
    http.api_host = hosts.authority(args[1]).value_or("");
    http.token_host = http.api_host;
    http.session.ca_file = args[2];
    const auto get = [&] {
      return http.get(args[1], "*/*", forge::RequestKind::api, forge::max_api_bytes).has_value();
    };
    // libcurl is loaded at the first read of the process: once per run of the app.
    if (!get()) return 1;
    // Turn about with curl, so that both meet the same load on this machine.
    const std::string curl = "curl -s --cacert '" + args[2] + "' -o /dev/null '" + args[1] + "'";
    std::vector<double> ours, theirs;
    for (int i = 0; i < std::stoi(args[3]); ++i) {
      theirs.push_back(median_ms(1, [&] { return std::system(curl.c_str()) == 0; }));
      ours.push_back(median_ms(1, get));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    if (ours.empty() || ours.front() < 0 || theirs.front() < 0) return 1;
    std::printf("get_ms %.3f curl_ms %.3f\n", ours[ours.size() / 2], theirs[theirs.size() / 2]);
    return 0;
  }
  if (args.size() == 3 && args[0] == "parse") {
    std::ifstream in(args[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double ms = median_ms(std::stoi(args[2]), [&] {
      forge_clients::GitHubTree tree;
      return forge_clients::read_github_tree(text, tree) && !tree.tree.empty();
    });
    std::printf("parse_ms %.3f\n", ms);
    return ms < 0;
  }
  if (args.size() == 2 && args[0] == "lookup") {
    quarnel::testing::Scratch scratch;
    runtime::ManualExecutor main;
    settings::DefaultsStore defaults(scratch / "defaults.json", main);
    secrets::SecretServiceStore keyring;
    forge::ForgeTokens tokens(keyring, defaults, hosts);
    const forge::ForgeAccount account{"github.com", forge::RemoteForge::github, "bench", {}};
    if (!tokens.save("bench-token", account)) return 1;
    const int runs = std::stoi(args[1]);
    const double ours = median_ms(runs, [&] { return tokens.token(account).has_value(); });
    static const SecretSchema schema = {"studio.quarnel.ForgeToken",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    const double bare = median_ms(runs, [&] {
      gchar* found =
          secret_password_lookup_sync(&schema, nullptr, nullptr, "service", forge::token_service,
                                      "account", "github.com bench", nullptr);
      const bool ok = found != nullptr;
      secret_password_free(found);
      return ok;
    });
    (void)tokens.remove(account);
    std::printf("lookup_ms %.3f bare_ms %.3f\n", ours, bare);
    return ours < 0 || bare < 0;
  }
  std::fprintf(stderr,
               "usage: quarnel-forge-bench get URL CA RUNS | parse FILE RUNS | lookup RUNS\n");
  return 2;
}
