// A private session bus for one test (its own dbus-daemon, its own config with
// no activatable services) and a stand-in file manager that owns
// org.freedesktop.FileManager1 on it and records every ShowItems call.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellora::testing {

class PrivateBus {
 public:
  // Starts the daemon and points DBUS_SESSION_BUS_ADDRESS at it.
  explicit PrivateBus(const std::string& folder);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  bool started() const { return !address_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::string previous_;
  bool had_previous_ = false;
};

struct ShowItemsCall {
  std::vector<std::string> uris;
  std::string startup_id;
};

class StandInFileManager {
 public:
  explicit StandInFileManager(const std::string& bus_address);
  ~StandInFileManager();
  StandInFileManager(const StandInFileManager&) = delete;
  StandInFileManager& operator=(const StandInFileManager&) = delete;

  bool owns_name() const { return owns_name_; }
  // Waits for the n-th call (1-based); empty when it never came.
  std::vector<ShowItemsCall> wait_for_calls(std::size_t n);

  void record(ShowItemsCall call);

 private:
  void serve(const std::string& bus_address);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<ShowItemsCall> calls_;
  bool ready_ = false;
  bool owns_name_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace pellora::testing
