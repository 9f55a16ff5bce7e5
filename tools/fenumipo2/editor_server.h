// The editor's web server: the page and its JSON interface, on 127.0.0.1 only. Every path
// starts with a random token that only the printed address carries, and the Host header must
// name this address, so that no other web page (nor a name that rebinds to 127.0.0.1) and no
// other local user who has not seen the address can drive the filter.
#pragma once

#include <memory>
#include <string>

#include "plugin/host_abi.h"
#include "tools/fenumipo2/editor_session.h"

// 32 hexadecimal digits from the system's random source; throws tool_error without one.
std::string random_token();

// True for "127.0.0.1:PORT" and "localhost:PORT" (the names the page can be reached by).
bool host_header_allowed(const std::string& host, int port);

class editor_server {
 public:
  editor_server(editor_session& session, const FILTER_DLL* table, std::string token);
  ~editor_server();
  editor_server(const editor_server&) = delete;
  editor_server& operator=(const editor_server&) = delete;

  // Binds 127.0.0.1:port, or any free port for 0; throws tool_error when it cannot.
  void bind(int port);
  int port() const { return port_; }
  // The page's address, token included.
  std::string address() const;
  // Serves until stop() (from another thread).
  void run();
  void stop();

 private:
  struct routes;
  editor_session& session_;
  const FILTER_DLL* table_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<routes> routes_;
};
