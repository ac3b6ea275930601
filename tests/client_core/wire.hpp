// Reading the stand-in server's log as the requests that went over the wire.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/vendor_server.hpp"

namespace pellora::testing {

struct WireRequest {
  std::string method;
  std::string path;  // without the query
  std::string head;  // request line and headers, byte for byte
  std::string body;

  bool has_header_line(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
  bool has_header(const std::string& name) const {
    // Names are compared as curl writes them (the case given in the code).
    return head.find("\r\n" + name + ":") != std::string::npos;
  }
  std::string summary() const { return method + " " + path; }
};

inline std::vector<WireRequest> wire_of(VendorServerProcess& server) {
  std::vector<WireRequest> out;
  for (const nlohmann::json& r : server.log()) {
    out.push_back({r["method"], r["path"], r["head"], base64_decode(r["body"].get<std::string>())});
  }
  return out;
}

inline std::vector<std::string> summaries(const std::vector<WireRequest>& wire) {
  std::vector<std::string> out;
  for (const WireRequest& w : wire) out.push_back(w.summary());
  return out;
}

// Bytes that differ from position to position, so a part sent from the wrong
// offset cannot pass for the right one.
inline std::string pattern_bytes(std::size_t size, unsigned seed = 7) {
  std::string out(size, '\0');
  std::uint32_t x = seed;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pellora::testing
