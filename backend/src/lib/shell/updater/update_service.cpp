#include "shell/updater/update_service.hpp"

#include <variant>

#include <nlohmann/json.hpp>

#include "shell/updater/install_update.hpp"

namespace pellora::shell::updater {

// Offers and the installation flag, shared with the jobs still running.
struct UpdateService::Shared {
  // A page checks every few hours and on focus; the newest offers are enough.
  static constexpr std::size_t kept_offers = 16;

  std::mutex mutex;
  std::map<std::uint64_t, Offer> offers;
  std::uint64_t next_rid = 1;
  bool installing = false;

  std::uint64_t keep(Offer offer) {
    std::lock_guard lock(mutex);
    const std::uint64_t rid = next_rid++;
    offers.emplace(rid, std::move(offer));
    while (offers.size() > kept_offers) offers.erase(offers.begin());
    return rid;
  }

  // Clears the installation flag however the job ends.
  struct Installing {
    std::shared_ptr<Shared> shared;
    ~Installing() {
      std::lock_guard lock(shared->mutex);
      shared->installing = false;
    }
  };
};

namespace {

template <class Job>
void run_blocking(commands::TaskRuntime& runtime, Job job) {
  // The job answers its own call; a job that throws leaves its reply to
  // reject on its own when it goes away.
  runtime.spawn_blocking<std::monostate>(
      [job = std::move(job)]() mutable {
        job();
        return std::monostate{};
      },
      [](std::expected<std::monostate, std::string>) {});
}

// Plain http only where the feed itself is plain http (a test build on the
// loopback host); https everywhere else.
FetchLimits for_feed(FetchLimits limits, const std::string& endpoint) {
  limits.allow_http = endpoint.starts_with("http://");
  return limits;
}

}  // namespace

std::string offer_record_json(const Offer& offer, std::string_view current_version, std::uint64_t rid) {
  nlohmann::ordered_json record;
  record["available"] = true;
  record["currentVersion"] = current_version;
  record["version"] = offer.version;
  if (offer.date) record["date"] = *offer.date;
  if (offer.body) record["body"] = *offer.body;
  record["rawJson"] = offer.raw;
  record["rid"] = rid;
  return record.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

UpdateService::UpdateService(UpdaterSettings settings, commands::TaskRuntime& runtime)
    : settings_(std::move(settings)), key_(parse_public_key(settings_.pubkey)), runtime_(runtime),
      shared_(std::make_shared<Shared>()) {}

bool UpdateService::enabled() const { return !settings_.endpoint.empty() && !settings_.pubkey.empty(); }

void UpdateService::check(commands::Reply reply) {
  if (!enabled()) return reply.err(std::string(updates_not_set_up));
  if (!key_) return reply.err(key_.error());
  run_blocking(runtime_, [settings = settings_, shared = shared_, reply = std::move(reply)] {
    const FetchLimits limits = for_feed(settings.feed_limits, settings.endpoint);
    auto response = fetch_text(settings.endpoint, limits);
    if (!response) return reply.err(response.error());
    auto offer = evaluate_feed(response->status, response->body, settings.current_version, settings.target,
                               UrlPolicy{limits.allow_http});
    if (!offer) return reply.err(offer.error());
    if (!*offer) return reply.ok_null();
    // The record is written from this check's own offer: the kept copy may
    // be dropped by newer checks at any time.
    const Offer& found = **offer;
    std::string record = offer_record_json(found, settings.current_version, shared->keep(found));
    reply.ok(std::move(record));
  });
}

void UpdateService::download_and_install(std::uint64_t rid, std::shared_ptr<DownloadProgress> progress,
                                         commands::Reply reply) {
  if (!enabled()) return reply.err(std::string(updates_not_set_up));
  if (!key_) return reply.err(key_.error());
  std::optional<Offer> offer;
  {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->offers.find(rid);
    if (it == shared_->offers.end()) return reply.err("no such update: check for updates again");
    if (shared_->installing) return reply.err("an update is already being installed");
    shared_->installing = true;
    offer = it->second;
  }
  run_blocking(runtime_, [settings = settings_, key = *key_, shared = shared_, offer = std::move(*offer),
                          progress = std::move(progress), reply = std::move(reply)] {
    const FetchLimits limits = for_feed(settings.download_limits, settings.endpoint);
    ThrottledProgress throttled(progress, settings.progress_interval);
    std::expected<void, std::string> installed;
    {
      // Released before the answer, so a retry after a failure is accepted.
      const Shared::Installing installing{shared};
      installed = install_update(offer, key, {settings.executable, settings.launcher}, limits, throttled);
    }
    if (!installed) return reply.err(installed.error());
    reply.ok_null();
  });
}

}  // namespace pellora::shell::updater
