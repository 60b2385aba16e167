// libFuzzer target: any bytes as a remote link, a deep link, a host, a configuration text
// and mirror metadata; what parses is written back and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/remote/deep_link.hpp"
#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/remote/mirror_rules.hpp"
#include "quarnel/remote/remote_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace remote = quarnel::remote;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The first line doubles as the user's GitLab host.
  const std::vector<std::string> hosts = {std::string(text.substr(0, text.find('\n')))};
  if (auto r = remote::parse_remote_link(text, hosts)) {
    if (r->host.empty() || r->project.empty()) std::abort();
    (void)remote::ref_candidates(r->ref_and_path);
  }
  (void)remote::normalize_host(text);

  if (auto link = remote::parse(text)) {
    // A link that was read is written so that it reads back the same.
    auto again = remote::parse(remote::format(*link));
    if (!again || !(*again == *link)) std::abort();
  }

  (void)remote::inherited(text.substr(0, text.find('\n')), text);
  (void)remote::review_sidecar(text);
  if (auto m = remote::read_metadata(text)) (void)remote::provenance_from(*m, "/t");
  (void)remote::commit_time(text);
  (void)remote::clean(text);
  return 0;
}
