// The e-mail portal's stand-in as a program of its own, for the end-to-end run: it owns the
// portal's name on the session bus it is started on, prints "ready" once it does, and
// writes one line of JSON per ComposeEmail call into the file it is given, with the body,
// the subject and whether addresses or attachments came along; each attachment's bytes go
// into a file beside it (CALLS-FILE.N.M), named in the line. It ends on SIGTERM or
// SIGINT, or after ten minutes.

#include <csignal>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "stand_in_email_portal.hpp"

namespace {

volatile std::sig_atomic_t stop = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quarnel-email-portal-stand-in CALLS-FILE\n";
    return 2;
  }
  std::signal(SIGTERM, [](int) { stop = 1; });
  std::signal(SIGINT, [](int) { stop = 1; });
  quarnel::app::gtk::StandInEmailPortal portal;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  bool ready = false;
  std::size_t written = 0;
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    if (!ready && portal.owned()) {
      ready = true;
      std::cout << "ready" << std::endl;
    }
    for (; written < portal.call_count(); ++written) {
      nlohmann::json files = nlohmann::json::array();
      const auto attached = portal.attachments(written);
      for (std::size_t i = 0; i < attached.size(); ++i) {
        const std::string path =
            std::string(argv[1]) + "." + std::to_string(written) + "." + std::to_string(i);
        std::ofstream(path, std::ios::binary) << attached[i];
        files.push_back(path);
      }
      const nlohmann::json line{{"body", portal.option(written, "body").value_or("")},
                                {"subject", portal.has(written, "subject")},
                                {"subjectText", portal.option(written, "subject").value_or("")},
                                {"addresses", portal.has(written, "addresses")},
                                {"attachments", portal.has(written, "attachment_fds")},
                                {"files", files}};
      std::ofstream(argv[1], std::ios::app)
          << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
