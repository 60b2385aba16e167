#pragma once
// A page probe for headless-browser tests: a listener that counts every connection made to
// it, a script that records anything that runs, fires or loads, and the loading of one page
// with what the probe saw read back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quarnel/testing/browser.hpp"

namespace quarnel::testing {

// Counts every connection made to it and answers each with an empty response.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Listener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      char buf[4096];
      pollfd r{c, POLLIN, 0};
      if (::poll(&r, 1, 500) > 0) (void)::read(c, buf, sizeof buf);
      constexpr std::string_view kReply = "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n";
      (void)::write(c, kReply.data(), kReply.size());
      ::close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

inline const char* const kProbe = R"~(
window.__hits = [];
window.__hit = function () { window.__hits.push('script ran'); };
window.alert = window.confirm = window.prompt = function () { window.__hits.push('dialog'); };
document.addEventListener('submit', function (e) { window.__hits.push('submit'); e.preventDefault(); }, true);
// Handlers still run; only the default action (following a link) is held back.
document.addEventListener('click', function (e) { e.preventDefault(); }, true);
window.addEventListener('load', function () {
  var events = ['click', 'dblclick', 'mouseover', 'mouseenter', 'mousedown', 'mouseup', 'pointerenter', 'focus',
                'focusin', 'blur', 'error', 'load', 'toggle', 'animationstart', 'input', 'change', 'begin'];
  var all = document.body.querySelectorAll('*');
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    var names = el.getAttributeNames();
    for (var j = 0; j < names.length; j++)
      if (names[j].toLowerCase().indexOf('on') === 0) window.__hits.push('handler attribute ' + names[j]);
    for (var k = 0; k < events.length; k++) el.dispatchEvent(new Event(events[k]));
    var url = el.getAttribute('href') || el.getAttribute('src') || el.getAttribute('action');
    if (url !== null) {
      try {
        var p = new URL(url, location.href).protocol;
        if (p === 'javascript:' || p === 'vbscript:' || p === 'data:') window.__hits.push('script url ' + p);
      } catch (e) {}
    }
  }
  if (document.body.querySelector('script,iframe,frame,object,embed,base,meta,link,form,style'))
    window.__hits.push('active element');
  setTimeout(function () {
    var loads = performance.getEntriesByType('resource').map(function (e) { return e.name; })
        .filter(function (n) { return n.indexOf('http') === 0; });
    var out = document.createElement('pre');
    out.id = 'probe-result';
    out.textContent = JSON.stringify({hits: window.__hits, loads: loads});
    document.body.appendChild(out);
  }, 1500);
});
)~";

struct Probe {
  bool loaded = false;  // the page stayed in place to the end
  std::vector<std::string> hits;
  std::vector<std::string> loads;
  int connections = 0;
};

// Loads the page in a fresh headless browser profile and reads back what the probe saw.
// The page is written to `dir` as `name`.html.
inline Probe load_page(const std::string& body, Listener& listener,
                       const std::filesystem::path& dir, const std::string& name) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  const fs::path page = dir / (name + ".html");
  std::ofstream(page, std::ios::binary)
      << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><script>" << kProbe
      << "</script></head><body>\n"
      << body << "\n</body></html>\n";
  std::string profile = (fs::temp_directory_path() / "qn-chromium-XXXXXX").string();
  Probe probe;
  if (::mkdtemp(profile.data()) == nullptr) return probe;
  const int before = listener.connections();
  const std::string dom = run_command(
      chromium_command(profile) +
      fmt::format("--virtual-time-budget=5000 --dump-dom 'file://{}' 2>/dev/null", page.string()));
  std::error_code ec;
  fs::remove_all(profile, ec);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  probe.connections = listener.connections() - before;
  const auto at = dom.find("<pre id=\"probe-result\">");
  if (at == std::string::npos) return probe;
  const auto from = dom.find('>', at) + 1;
  std::string json = dom.substr(from, dom.find("</pre>", from) - from);
  for (const auto& [ref, ch] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    for (std::size_t p = json.find(ref); p != std::string::npos; p = json.find(ref, p + 1))
      json.replace(p, std::strlen(ref), ch);
  const auto result = nlohmann::json::parse(json, nullptr, false);
  if (result.is_discarded()) return probe;
  probe.loaded = true;
  probe.hits = result["hits"].get<std::vector<std::string>>();
  probe.loads = result["loads"].get<std::vector<std::string>>();
  return probe;
}

// The address loads are sent to.
inline std::string net(const Listener& l) { return fmt::format("http://127.0.0.1:{}", l.port()); }

}  // namespace quarnel::testing
