#include "shell/updater/install_update.hpp"

#include <fmt/format.h>

#include "shell/updater/staged_executable.hpp"

namespace pellora::shell::updater {
namespace {

// Writes the download into the staged file and reports it as it arrives.
class StagingSink : public BodySink {
 public:
  StagingSink(StagedExecutable& staged, DownloadProgress& progress) : staged_(staged), progress_(progress) {}

  std::expected<void, std::string> start(long status, std::optional<std::uint64_t> content_length) override {
    if (status != 200) return std::unexpected(fmt::format("the update download answered HTTP {}", status));
    progress_.started(content_length);
    return {};
  }
  std::expected<void, std::string> data(std::span<const std::uint8_t> bytes) override {
    if (auto ok = staged_.write(bytes); !ok) return ok;
    progress_.received(bytes.size());
    return {};
  }
  void tick() override { progress_.tick(); }

 private:
  StagedExecutable& staged_;
  DownloadProgress& progress_;
};

}  // namespace

std::expected<void, std::string> install_update(const Offer& offer, const PublicKey& key,
                                                const std::string& executable_path, const FetchLimits& limits,
                                                DownloadProgress& progress) {
  // Before any download: a folder that cannot be written is refused at once.
  auto staged = StagedExecutable::create(executable_path);
  if (!staged) return std::unexpected(staged.error());
  StagingSink sink(*staged, progress);
  if (auto got = http_get(offer.url, limits, sink); !got) {
    return std::unexpected(fmt::format("the update could not be downloaded: {}", got.error()));
  }
  progress.finished();
  if (staged->size() == 0) return std::unexpected(std::string("the update download is empty"));
  {
    auto contents = staged->contents();
    if (!contents) return std::unexpected(contents.error());
    if (auto ok = verify(key, offer.signature, contents->bytes()); !ok) return ok;
  }
  return staged->commit();
}

}  // namespace pellora::shell::updater
