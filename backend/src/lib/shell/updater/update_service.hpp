// The self-updater behind plugin:updater|check and
// plugin:updater|download_and_install: both run on the task runtime's
// blocking threads, never on the window's thread, and answer through the
// call's reply. Offers made by a check are kept under a handle (`rid`) that
// the later download names.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "commands/task_runtime.hpp"
#include "shell/updater/download_file.hpp"
#include "shell/updater/download_progress.hpp"
#include "shell/updater/http_get.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/release.hpp"

namespace pellora::shell::updater {

struct UpdaterSettings {
  std::string endpoint;  // the feed; empty: updates off
  std::string pubkey;    // base64 of the minisign public key file; empty: updates off
  std::string current_version;
  std::string target;      // the platform key of this build's download
  std::string executable;  // the file the restart starts, and so the one replaced
  std::string launcher;    // asks for administrator rights where they are needed (pkexec)
  FetchLimits feed_limits{};
  FetchLimits download_limits{std::chrono::seconds(10), std::chrono::hours(1), std::chrono::seconds(30),
                              max_release_bytes};
  std::chrono::milliseconds progress_interval{50};
};

// The rejection of every call when the build has no feed or no key. The page
// tells this apart from a failed check.
inline constexpr std::string_view updates_not_set_up = "updates are not set up in this build";

// The record a check answers: available, currentVersion, version, date,
// body, rawJson and the handle rid, in this order.
std::string offer_record_json(const Offer& offer, std::string_view current_version, std::uint64_t rid);

class UpdateService {
 public:
  UpdateService(UpdaterSettings settings, commands::TaskRuntime& runtime);

  // Answers null when the feed offers nothing newer for this platform, or the
  // offer's record; rejects when the feed cannot be read, and with
  // updates_not_set_up in a build without a feed or key.
  void check(commands::Reply reply);
  // Downloads the offer named by rid, verifies and installs it; answers null
  // once it is in place. One installation at a time.
  void download_and_install(std::uint64_t rid, std::shared_ptr<DownloadProgress> progress, commands::Reply reply);

 private:
  struct Shared;
  bool enabled() const;

  UpdaterSettings settings_;
  std::expected<PublicKey, std::string> key_;
  commands::TaskRuntime& runtime_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace pellora::shell::updater
