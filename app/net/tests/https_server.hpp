#pragma once
// A local HTTPS server for tests (https_server.py) with a certificate authority made for
// the run by openssl; the CA file is given to the client only.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarnel::app::net::testing {

class HttpsServer {
 public:
  // `host_name`: the name the certificate is made for; other than 127.0.0.1 makes a
  // certificate of another host.
  // `ports`: how many ports the one server listens on (they share routes and counts).
  explicit HttpsServer(const std::string& host_name = "127.0.0.1", int ports = 1);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ > 0; }
  std::string url(const std::string& path) const;
  // The same server by another name its certificate holds ("localhost").
  std::string url_on(const std::string& host, const std::string& path) const;
  int port() const { return port_; }
  // The i-th port, 0 being port().
  int port(std::size_t i) const { return i < ports_.size() ? ports_[i] : 0; }
  // Answers for exactly these request targets (path and query) until reset(): a JSON object
  // of target → {"status", "headers": [[name, value]], "body", "token"}.
  bool serve(const nlohmann::json& fixtures) const;
  const std::string& ca_file() const { return ca_; }
  nlohmann::json stats() const;
  void reset() const;

 private:
  std::string dir_;
  std::string ca_;
  int pid_ = -1;
  int port_ = 0;
  std::vector<int> ports_;
};

}  // namespace quarnel::app::net::testing
