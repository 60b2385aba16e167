/*
 * Gives tests a real HTTPS server: it makes a throwaway authority and certificate with the openssl
 * tool, starts a Python script as a child process and learns its ports through a pipe. The helper
 * requests go through capped_download itself, so they depend on the code under test. The
 * destructor ends the child and removes the directory.
 */
#include "https_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "quarnel/app/capped_download.hpp"

namespace quarnel::app::net::testing {
namespace {

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

// A failing step returns early instead of throwing, so callers must ask running() before use. dir_
// is set first, so the destructor clears up after a partial start as well.
HttpsServer::HttpsServer(const std::string& host_name, int ports) {
  char name[] = "/tmp/qnv-https-XXXXXX";
  if (!mkdtemp(name)) return;
  dir_ = name;
  ca_ = dir_ + "/ca.pem";
  const std::string ssl = QUARNEL_OPENSSL;
  // Clients check the host against this field, and a numeric address matches an IP entry, not a
  // DNS one.
  const std::string san =
      host_name == "127.0.0.1" ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + host_name;
  const std::string d = dir_;
  const bool made =
      run(ssl + " req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=QuarnelTestCA -keyout " + d +
          "/ca.key -out " + ca_ + " >/dev/null 2>&1") &&
      run(ssl + " req -newkey rsa:2048 -nodes -subj /CN=" + host_name + " -keyout " + d +
          "/server.key -out " + d + "/server.csr >/dev/null 2>&1") &&
      run("printf 'subjectAltName=" + san + "\\n' > " + d + "/ext.cnf") &&
      run(ssl + " x509 -req -days 2 -in " + d + "/server.csr -CA " + ca_ + " -CAkey " + d +
          "/ca.key -CAcreateserial -extfile " + d + "/ext.cnf -out " + d +
          "/server.pem >/dev/null 2>&1");
  if (!made) return;
  int out[2];
  if (pipe(out) != 0) return;
  const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/app/net/tests/https_server.py";
  const std::string cert = d + "/server.pem", key = d + "/server.key";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string count = std::to_string(ports);
    execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), "--ports",
           count.c_str(), static_cast<char*>(nullptr));
    // _exit, not exit: the child must not run the parent's exit handlers or flush its copied
    // buffers.
    _exit(127);
  }
  // With the parent's write end open, the read below would never see the end of the pipe if the
  // child died.
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  // Blocks until the child prints its first port or its end closes; the latter gives port 0.
  if (in && std::fscanf(in, "%d", &port_) != 1) port_ = 0;
  ports_.push_back(port_);
  for (int i = 1, p = 0; in && i < ports && std::fscanf(in, "%d", &p) == 1; ++i)
    ports_.push_back(p);
  if (in) std::fclose(in);
}

HttpsServer::~HttpsServer() {
  // Zero or a negative number would make kill signal a group of processes. Waiting comes before
  // the removal, so the server is gone when its files are.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// The host must be one the certificate names, such as localhost with the default address.
std::string HttpsServer::url_on(const std::string& host, const std::string& path) const {
  return "https://" + host + ":" + std::to_string(port_) + path;
}

nlohmann::json HttpsServer::stats() const {
  net::HttpSession session;
  session.ca_file = ca_;
  auto got = net::capped_download(url("/stats"), session, 1 << 20);
  // A failed request gives a JSON null; an unreadable answer gives a discarded value instead of an
  // exception.
  if (!got) return nullptr;
  return nlohmann::json::parse(got->body, nullptr, false);
}

bool HttpsServer::serve(const nlohmann::json& fixtures) const {
  net::HttpSession session;
  session.ca_file = ca_;
  net::HttpRequest request;
  request.url = url("/fixtures");
  request.post = true;
  request.body = fixtures.dump();
  request.headers = {{"Content-Type", "application/json"}};
  auto got = net::capped_download(request, session, 1 << 20);
  // Any complete answer counts as a success of the download, so the status is checked as well.
  return got && got->response.status == 200;
}

void HttpsServer::reset() const {
  net::HttpSession session;
  session.ca_file = ca_;
  (void)net::capped_download(url("/reset"), session, 1 << 20);
}

}  // namespace quarnel::app::net::testing
