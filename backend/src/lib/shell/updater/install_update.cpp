#include "shell/updater/install_update.hpp"

#include <fmt/format.h>

#include "shell/updater/elevated_install.hpp"
#include "shell/updater/staged_executable.hpp"

namespace pellora::shell::updater {
namespace {

// Writes the download into a file and reports it as it arrives.
class DownloadSink : public BodySink {
 public:
  DownloadSink(DownloadFile& file, DownloadProgress& progress) : file_(file), progress_(progress) {}

  std::expected<void, std::string> start(long status, std::optional<std::uint64_t> content_length) override {
    if (status != 200) return std::unexpected(fmt::format("the update download answered HTTP {}", status));
    progress_.started(content_length);
    return {};
  }
  std::expected<void, std::string> data(std::span<const std::uint8_t> bytes) override {
    if (auto ok = file_.write(bytes); !ok) return ok;
    progress_.received(bytes.size());
    return {};
  }
  void tick() override { progress_.tick(); }

 private:
  DownloadFile& file_;
  DownloadProgress& progress_;
};

std::expected<void, std::string> download_and_verify(const Offer& offer, const PublicKey& key,
                                                     const FetchLimits& limits, DownloadProgress& progress,
                                                     DownloadFile& file) {
  DownloadSink sink(file, progress);
  if (auto got = http_get(offer.url, limits, sink); !got) {
    return std::unexpected(fmt::format("the update could not be downloaded: {}", got.error()));
  }
  progress.finished();
  return file.verify(key, offer.signature);
}

}  // namespace

std::expected<void, std::string> install_update(const Offer& offer, const PublicKey& key, const InstallTarget& target,
                                                const FetchLimits& limits, DownloadProgress& progress) {
  // Before any download: a folder that cannot be written is known at once.
  auto staged = StagedExecutable::create(target.executable);
  if (staged) {
    if (auto ok = download_and_verify(offer, key, limits, progress, staged->file()); !ok) return ok;
    return staged->commit();
  }
  if (!staged.error().needs_rights) return std::unexpected(staged.error().text);

  // Checked here too, so nobody is asked for a password for a download that
  // would be refused; the administrator's step checks it again on its own.
  auto file = DownloadFile::in_memory();
  if (!file) return std::unexpected(file.error());
  if (auto ok = download_and_verify(offer, key, limits, progress, *file); !ok) return ok;
  return install_elevated({target.launcher, target.executable}, *file, offer.signature_base64);
}

}  // namespace pellora::shell::updater
