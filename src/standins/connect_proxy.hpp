#pragma once
// A small HTTP CONNECT proxy on 127.0.0.1 with an ephemeral port, for checking
// that a client goes through the proxy its environment names. It opens tunnels
// only to 127.0.0.1 and localhost (403 otherwise) and counts them.
// Safe for concurrent use; serves until destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standins {

class ConnectProxy {
 public:
  // Throws when it cannot listen.
  ConnectProxy();
  // Stops serving and closes every tunnel.
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>", the value for https_proxy.
  std::string url() const;

  // Tunnels opened so far.
  std::size_t tunnelCount() const;
  // The CONNECT targets asked for, "host:port", in order of arrival.
  std::vector<std::string> targets() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
