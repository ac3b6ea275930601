// The installation's random identifier, kept in a small file of the user's
// own so the daily usage ping counts installations, not pings.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::account {

struct InstallIdSources {
  std::function<std::optional<std::string>(const char* name)> getenv;
  std::function<std::array<std::uint8_t, 16>()> random_bytes;
};

// The process's environment and the kernel's random source.
InstallIdSources system_sources();

// The folder holding "install-id": under APPDATA when it is set and valid
// UTF-8, else under the per-user state folder ($XDG_STATE_HOME, else
// ~/.local/state) - never a shared temporary folder, where another user could
// plant the file. Nullopt when there is no such folder to name.
std::optional<std::filesystem::path> install_id_folder(const InstallIdSources& sources);

// A version 4 UUID in its lower-case 36-character form.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// Text with Unicode white space removed at both ends.
std::string_view trim_white_space(std::string_view text);

// The stored identifier, or a new one (stored when possible, sent either way).
// The file is read only when it is a regular file of this user's own, at most
// 4 KiB, reached without following links; a new one replaces it whole through
// a temporary file renamed into place.
std::string install_id(const InstallIdSources& sources);

}  // namespace pellora::account
