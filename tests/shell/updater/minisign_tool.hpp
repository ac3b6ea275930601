// Keys and signatures made by the real `minisign` program, so the updater is
// checked against what the release tooling writes, not against our own idea
// of the format.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <sodium.h>

#include "actions/scratch.hpp"

extern char** environ;

namespace pellora::testing {

inline int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // minisign talks on the terminal; the test log stays quiet.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string base64(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

// One key pair in its own folder (no password on the secret key).
class MinisignKey {
 public:
  explicit MinisignKey(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    if (run_program({"minisign", "-G", "-W", "-f", "-p", public_path(), "-s", secret_path()}) != 0) {
      throw std::runtime_error("minisign -G failed");
    }
  }
  std::string public_path() const { return folder_ + "/key.pub"; }
  std::string secret_path() const { return folder_ + "/key.sec"; }
  // The form the build setting takes: base64 of the public key file.
  std::string public_base64() const { return base64(read_file(public_path())); }

  // The signature file's text for `bytes`; legacy signs the file itself
  // instead of its BLAKE2b-512 digest.
  std::string sign(const std::string& bytes, bool legacy = false, const std::string& trusted = "") const {
    const std::string data = folder_ + "/data";
    const std::string sig = folder_ + "/data.minisig";
    write_file(data, bytes);
    std::vector<std::string> args = {"minisign", "-S", "-s", secret_path(), "-m", data, "-x", sig};
    if (legacy) args.push_back("-l");
    if (!trusted.empty()) {
      args.push_back("-t");
      args.push_back(trusted);
    }
    if (run_program(args) != 0) throw std::runtime_error("minisign -S failed");
    return read_file(sig);
  }

 private:
  std::string folder_;
};

// A trusted key and another one, made once for the whole test program.
struct TestKeys {
  Scratch folder;
  MinisignKey trusted{folder.path("trusted")};
  MinisignKey other{folder.path("other")};
};

inline const TestKeys& test_keys() {
  static const TestKeys keys;
  return keys;
}

}  // namespace pellora::testing
