// The stand-in vendor server (tests/vendor_server, Python) run as a child
// process for one test: started on a system-chosen port of 127.0.0.1, driven
// through its control routes, and gone when the test ends (it also leaves by
// itself when its standard input closes, should this process die first).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

namespace pellora::testing {

// Owns one running server child for its lifetime; copying is deleted so only one object ever
// closes the pipe and reaps the process.
class VendorServerProcess {
 public:
  explicit VendorServerProcess(bool tls = false) {
    int to_child[2];
    int from_child[2];
    // Both pipes are close-on-exec; dup2 below gives the child fresh descriptors 0 and 1 without
    // that flag, so only those two ends survive the exec.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Everything the child needs is made before fork: only exec-safe calls after it.
    std::vector<const char*> argv{PELLORA_PYTHON, "-m", "vendor_server"};
    if (tls) argv.push_back("--tls");
    argv.push_back(nullptr);
    // PYTHONPATH is set to the tests folder, and any inherited PYTHONPATH is skipped so the child
    // sees exactly one.
    std::vector<std::string> env_texts{std::string("PYTHONPATH=") + PELLORA_TESTS_DIR};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("PYTHONPATH=")) continue;
      env_texts.emplace_back(*e);
    }
    std::vector<const char*> envp;
    for (const std::string& e : env_texts) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::execve(PELLORA_PYTHON, const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The write end stays open for the whole life of this object: closing it is the signal, seen
    // on the child's standard input, that makes the server leave by itself.
    stdin_ = to_child[1];
    FILE* out = ::fdopen(from_child[0], "r");
    char line[4096] = {};
    // Only the first output line is read; it must hold the port and, with TLS, a certificate path
    // after a space.
    const bool got = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
    if (out != nullptr) std::fclose(out);
    if (!got) throw std::runtime_error("the stand-in server did not start");
    char cert[4000] = {};
    // At least the port must parse; without a second field cert stays empty. The width 3999 leaves
    // room for the terminating NUL in the 4000-byte buffer.
    if (std::sscanf(line, "%d %3999s", &port_, cert) < 1) throw std::runtime_error("no port from the stand-in server");
    cert_path_ = cert;
    origin_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }

  // Standard input is closed first, then SIGTERM is sent, and waitpid reaps the child so no zombie
  // remains after the test.
  ~VendorServerProcess() {
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  VendorServerProcess(const VendorServerProcess&) = delete;
  VendorServerProcess& operator=(const VendorServerProcess&) = delete;

  int port() const { return port_; }
  const std::string& origin() const { return origin_; }
  std::string api_base() const { return origin_ + "/api"; }
  const std::string& cert_path() const { return cert_path_; }  // empty without TLS

  // Every request so far as {method, target, path, headers [[n, v]], head,
  // body (base64), bodyLength}.
  nlohmann::json log(bool bodies = true) { return control("GET", bodies ? "log" : "log?bodies=0"); }
  void add_faults(const nlohmann::json& faults) { control("POST", "faults", {{"faults", faults}}); }
  void refuse_connections(int count) { control("POST", "faults", {{"refuseConnections", count}}); }
  void configure(const nlohmann::json& settings) { control("POST", "config", settings); }
  nlohmann::json files() { return control("GET", "files"); }
  // An empty object is posted, not null, so control sends "{}" as the body rather than an empty
  // one.
  void reset() { control("POST", "reset", nlohmann::json::object()); }
  nlohmann::json pings() { return control("GET", "pings"); }

 private:
  // libcurl write callback: appends each chunk to the std::string given as WRITEDATA and returns
  // the full byte count, which tells curl the chunk was taken.
  static std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  }

  nlohmann::json control(const char* method, const std::string& route, const nlohmann::json& body = nullptr) {
    CURL* curl = curl_easy_init();
    std::string reply;
    const std::string url = origin_ + "/_stand-in/" + route;
    const std::string text = body.is_null() ? std::string() : body.dump();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    // libcurl does not copy POSTFIELDS, so text must stay alive until curl_easy_perform returns,
    // which it does as a local of this call.
    if (std::string(method) == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    // With TLS, the server's own certificate is the only trusted authority for the request.
    if (!cert_path_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cert_path_.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error("stand-in control request failed: " + route);
    return nlohmann::json::parse(reply);
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  std::string origin_;
  std::string cert_path_;
};

// Base64 as the control routes send bodies.
inline std::string base64_decode(const std::string& text) {
  // Maps each byte to its 6-bit value, or -1 for anything outside the alphabet, '=' padding
  // included.
  static const auto values = [] {
    std::array<int, 256> v{};
    v.fill(-1);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return v;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned value = 0;
  // Bits waiting beyond a whole byte, offset by 8. For "TWFu": after T, -2; after W, 4, so "M" is
  // written and it drops to -4; after F, 2, "a", -6; after u, 0, "n", -8.
  int bits = -8;
  for (char c : text) {
    const int i = values[static_cast<unsigned char>(c)];
    // Decoding stops at the first character outside the alphabet, so padding or stray text ends
    // the output there.
    if (i < 0) break;
    value = (value << 6) | static_cast<unsigned>(i);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

}  // namespace pellora::testing
