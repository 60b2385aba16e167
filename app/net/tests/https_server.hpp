#pragma once
// A local HTTPS server for tests (https_server.py) with a certificate authority made for
// the run by openssl; the CA file is given to the client only.

#include <string>

#include <nlohmann/json.hpp>

namespace quarnel::app::net::testing {

class HttpsServer {
 public:
  // `host_name`: the name the certificate is made for; other than 127.0.0.1 makes a
  // certificate of another host.
  explicit HttpsServer(const std::string& host_name = "127.0.0.1");
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ > 0; }
  std::string url(const std::string& path) const;
  // The same server by another name its certificate holds ("localhost").
  std::string url_on(const std::string& host, const std::string& path) const;
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_; }
  nlohmann::json stats() const;
  void reset() const;

 private:
  std::string dir_;
  std::string ca_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace quarnel::app::net::testing
