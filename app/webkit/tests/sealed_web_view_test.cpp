// The sealed web view on WebKitGTK: a page full of remote loads, scripts and redirects makes
// no request to a local server, runs nothing, and stays where it is.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/app/sealed_web_view.hpp"
#include "web_view_fixture.hpp"

namespace quarnel::app::webkit::testing {
namespace {

// Counts the connections made to a port of the loopback address.
class CountingServer {
 public:
  // Binds to port 0, left so by the zeroed address, which lets the system pick a free port;
  // getsockname then reads the choice back. The thread starts last, once the socket listens and
  // the port is known.
  CountingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // Wakes at least every 50 ms to look at `stop_`, so the destructor does not hang when no
        // one connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          // Counts on accept and closes without reading, so even a connection that never sends a
          // request is seen.
          ++connections_;
          ::close(c);
        }
      }
    });
  }
  ~CountingServer() {
    // The order matters: the thread must have ended before the socket closes, or it could poll a
    // descriptor that is no longer its own. A thread still joinable on destruction would also end
    // the program.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Both atomics are shared between the server's thread and the test's.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST(SealedWebView, APageReachesNothingAndRunsNothing) {
  (void)Harness::get();
  CountingServer server;
  const std::string at = "http://127.0.0.1:" + std::to_string(server.port());
  std::vector<std::string> links;
  std::vector<std::string> failures;
  SealedWebView view({.web_link = [&](const std::string& uri) { links.push_back(uri); },
                      .failed = [&](const std::string& m) { failures.push_back(m); }});
  auto* web = WEBKIT_WEB_VIEW(view.widget());
  int finished = 0;
  // The plus sign turns the lambda into the plain function pointer that GLib needs. It can capture
  // nothing, so the counter travels as the data pointer.
  g_signal_connect(web, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                   }),
                   &finished);
  // Each way of loading has its own path on the counting server: stylesheet, background, import,
  // refresh, image, frame, video, object and script. The data: image carries its bytes with it and
  // needs no connection.
  view.show_html(
      "<!DOCTYPE html><html><head><title>Sealed</title>"
      "<link rel=stylesheet href='" +
      at +
      "/s.css'>"
      "<style>body { background: url(" +
      at + "/bg.png) } @import url(" + at +
      "/i.css);</style>"
      "<meta http-equiv=refresh content='0; url=" +
      at +
      "/refresh'></head><body>"
      "<h1>Sealed</h1><img src='" +
      at + "/x.png'><iframe src='" + at +
      "/frame'></iframe>"
      "<video src='" +
      at + "/v.mp4' autoplay></video><object data='" + at +
      "/o'></object>"
      "<img src='data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw=='>"
      "<script>document.title = 'script ran'; fetch('" +
      at +
      "/fetch');</script>"
      "<img src=missing onerror=\"document.title = 'handler ran'\">"
      "<a href='" +
      at +
      "/link'>a link nobody follows</a>"
      "<form action='" +
      at + "/form'><input name=q></form></body></html>");
  // A failure ends the wait as well, so it is reported at once and not after the time limit.
  ASSERT_TRUE(run_until([&] { return finished > 0 || !failures.empty(); }));
  // The message is built only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // Late loads (the refresh, the media) would come within a moment of the page.
  run_until([] { return false; }, 2.0);
  // One counter covers all the routes, so a single load of any kind would show here.
  EXPECT_EQ(server.connections(), 0);
  // Both the script and the error handler would have changed the title, so the old one shows that
  // neither ran.
  EXPECT_STREQ(webkit_web_view_get_title(web), "Sealed");
  // The refresh would have moved the view to the server's address.
  EXPECT_STREQ(webkit_web_view_get_uri(web), "about:blank");
  EXPECT_TRUE(links.empty());  // no one clicked
}

}  // namespace
}  // namespace quarnel::app::webkit::testing
