#include "client_core/transfer.hpp"

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "client_core/api.hpp"
#include "client_core/fs_util.hpp"

namespace plv::client_core {
namespace {

using nlohmann::json;

json folder_value(const std::optional<std::string>& folder_id) { return folder_id ? json(*folder_id) : json(nullptr); }

// A header value must stay one header: a token carrying a line break could add
// headers of its own choosing to every request.
bool header_safe(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// One upload's requests: one agent, one bearer header, every request under the
// retry rule.
class StorageSession {
 public:
  StorageSession(const CoreConfig& config, const std::string& token, const TransferSettings& settings)
      : api_base_(config.api_base), agent_(settings.http), sleep_(settings.sleep) {
    api_headers_ = {"Authorization: Bearer " + token, "Content-Type: application/json"};
    if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  }

  // POSTs a JSON body (std::map keys: ascending byte order, compact, non-ASCII
  // as is) and returns the success body whole, or the failure's kind.
  std::expected<std::string, XferError> call(std::string_view path, const json& body) {
    const std::string url = api_base_ + std::string(path);
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    auto response = with_retry<HttpResponse>([&] { return finish(agent_.post(url, api_headers_, text)); }, sleep_);
    if (!response) return std::unexpected(response.error());
    // A body cut short cannot be the record; like any undecodable success, "server".
    if (!response->body_complete) return std::unexpected(XferError::Server);
    return std::move(response->body);
  }

  template <class T, class Decode>
  std::expected<T, XferError> call_for(std::string_view path, const json& body, Decode decode) {
    auto text = call(path, body);
    if (!text) return std::unexpected(text.error());
    std::optional<T> record = decode(*text);
    if (!record) return std::unexpected(XferError::Server);
    return std::move(*record);
  }

  std::expected<void, XferError> call_any_json(std::string_view path, const json& body) {
    auto text = call(path, body);
    if (!text) return std::unexpected(text.error());
    if (!is_json_value(*text)) return std::unexpected(XferError::Server);
    return {};
  }

  // PUTs bytes [offset, offset + length) of the file; every attempt sends the
  // same bytes, read again from the file.
  std::expected<void, XferError> put(const std::string& url, const std::vector<std::string>& headers, int fd,
                                     PartSpan span, const ProgressCallback& on_progress) {
    auto response = with_retry<HttpResponse>(
        [&] {
          ProgressReader reader(fd, span.offset, span.length, on_progress);
          return finish(agent_.put(url, headers, reader, span.length));
        },
        sleep_);
    if (!response) return std::unexpected(response.error());
    return {};
  }

 private:
  static std::expected<HttpResponse, XferError> finish(std::expected<HttpResponse, HttpFailure> r) {
    if (!r) return std::unexpected(r.error() == HttpFailure::LocalRead ? XferError::Io : map_api_error(NoResponse{}));
    if (r->status >= 400) {
      std::optional<std::string> body;
      if (r->body_complete) body = std::move(r->body);
      return std::unexpected(map_api_error(ErrorResponse{r->status, std::move(body)}));
    }
    return std::move(*r);
  }

  std::string api_base_;
  HttpAgent agent_;
  Sleep sleep_;
  std::vector<std::string> api_headers_;
};

std::expected<std::uint64_t, XferError> upload_single(StorageSession& session, const OpenedFile& file,
                                                      const std::string& name, const json& folder,
                                                      const ProgressCallback& on_progress) {
  const std::uint64_t size = file.size;
  const std::string_view mime = mime_for(name);
  auto target = session.call_for<UploadUrl>(
      "/storage/upload-url", json{{"folderId", folder}, {"mimeType", mime}, {"name", name}, {"size", size}},
      decode_upload_url);
  if (!target) return std::unexpected(target.error());

  const std::vector<std::string> headers{"Content-Type: " + std::string(mime)};
  if (auto put = session.put(target->url, headers, file.fd.get(), {0, size}, on_progress); !put) {
    return std::unexpected(put.error());
  }
  if (auto done = session.call_any_json("/storage/confirm", json{{"folderId", folder}, {"key", target->key}, {"name", name}});
      !done) {
    return std::unexpected(done.error());
  }
  return size;
}

std::expected<std::uint64_t, XferError> upload_parts(StorageSession& session, const OpenedFile& file,
                                                     const std::string& name, const json& folder,
                                                     const ProgressCallback& on_progress) {
  const std::uint64_t size = file.size;
  auto plan = session.call_for<MultipartCreate>(
      "/storage/multipart/create",
      json{{"folderId", folder}, {"mimeType", mime_for(name)}, {"name", name}, {"size", size}},
      decode_multipart_create);
  if (!plan) return std::unexpected(plan.error());
  // Refused before anything is signed or sent.
  if (!plan_fits(size, plan->part_size, plan->part_count)) return std::unexpected(XferError::Server);

  // What the server already holds; asking may fail in any way without harm.
  std::set<std::uint32_t> stored;
  if (auto status = session.call_for<MultipartStatus>(
          "/storage/multipart/status", json{{"key", plan->key}, {"uploadId", plan->upload_id}},
          decode_multipart_status)) {
    stored.insert(status->parts.begin(), status->parts.end());
  }

  for (std::uint32_t n = 1; n != 0 && n <= plan->part_count; ++n) {
    if (stored.contains(n)) continue;
    auto signed_part = session.call_for<SignPartsResp>(
        "/storage/multipart/sign",
        json{{"key", plan->key}, {"partNumbers", json::array({n})}, {"uploadId", plan->upload_id}},
        decode_sign_parts);
    if (!signed_part) return std::unexpected(signed_part.error());
    if (signed_part->urls.empty()) return std::unexpected(XferError::Server);
    const PartSpan span = part_span(n, plan->part_size, size);
    if (auto put = session.put(signed_part->urls.front().url, {}, file.fd.get(), span, on_progress); !put) {
      return std::unexpected(put.error());
    }
  }

  if (auto done = session.call_any_json(
          "/storage/multipart/complete",
          json{{"folderId", folder}, {"key", plan->key}, {"name", name}, {"uploadId", plan->upload_id}});
      !done) {
    return std::unexpected(done.error());
  }
  return size;
}

}  // namespace

bool plan_fits(std::uint64_t size, std::uint64_t part_size, std::uint32_t part_count) {
  if (size == 0 || part_count == 0) return size == 0 && part_count == 0;
  const std::uint64_t before_last = part_count - 1;
  // The last part starts before the end: (count - 1) * part_size < size,
  // tested without forming the product.
  if (before_last != 0 && part_size > (size - 1) / before_last) return false;
  return size - before_last * part_size <= part_size;
}

PartSpan part_span(std::uint32_t n, std::uint64_t part_size, std::uint64_t size) {
  const std::uint64_t offset = std::uint64_t{n - 1} * part_size;
  return {offset, std::min(part_size, size - offset)};
}

std::expected<std::uint64_t, XferError> upload_file(const CoreConfig& config, const std::string& token,
                                                    const std::string& path, const std::string& name,
                                                    const std::optional<std::string>& folder_id,
                                                    const ProgressCallback& on_progress,
                                                    const TransferSettings& settings) {
  // The size is read once, from the open file: the file that was measured is
  // the one uploaded, whatever happens to the path meanwhile.
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  if (!header_safe(token)) return std::unexpected(XferError::Unauthorized);

  StorageSession session(config, token, settings);
  const json folder = folder_value(folder_id);
  if (file->size <= kSingleShotLimit) return upload_single(session, *file, name, folder, on_progress);
  return upload_parts(session, *file, name, folder, on_progress);
}

}  // namespace plv::client_core
