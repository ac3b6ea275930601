#include "client_core/api.hpp"

#include <array>
#include <span>
#include <utility>

#include "client_core/records.hpp"
#include "json/utf8.hpp"

namespace plv::client_core {
namespace {

using nlohmann::json;
namespace r = records;

// Reads a whole body as the record whose fields are `names`; `build` makes the
// record from the fields or gives nullopt.
template <class Build>
auto decode_body(std::string_view body, std::span<const std::string_view> names, Build build)
    -> decltype(build(std::declval<const r::Fields&>())) {
  const std::optional<json> value = r::parse_strict(body);
  if (!value) return std::nullopt;
  const std::optional<r::Fields> fields = r::Fields::of(*value, names);
  if (!fields) return std::nullopt;
  return build(*fields);
}

std::optional<SignedPart> read_signed_part(const json* v) {
  static constexpr std::array<std::string_view, 2> kNames{"partNumber", "url"};
  if (v == nullptr) return std::nullopt;
  auto f = r::Fields::of(*v, kNames);
  if (!f) return std::nullopt;
  auto number = r::u32(f->get(0));
  auto url = r::text(f->get(1));
  if (!number || !url) return std::nullopt;
  return SignedPart{*number, std::move(*url)};
}

// The two words that carry meaning in an error body are ASCII, and the only
// characters whose full Unicode lower case holds ASCII letters give "k" or "i"
// (KELVIN SIGN, U+0130): lower-casing ASCII alone finds the same matches.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<UploadUrl> decode_upload_url(std::string_view body) {
  static constexpr std::array<std::string_view, 2> kNames{"key", "url"};
  return decode_body(body, kNames, [](const r::Fields& f) -> std::optional<UploadUrl> {
    auto key = r::text(f.get(0));
    auto url = r::text(f.get(1));
    if (!key || !url) return std::nullopt;
    return UploadUrl{std::move(*key), std::move(*url)};
  });
}

std::optional<MultipartCreate> decode_multipart_create(std::string_view body) {
  static constexpr std::array<std::string_view, 4> kNames{"key", "uploadId", "partSize", "partCount"};
  return decode_body(body, kNames, [](const r::Fields& f) -> std::optional<MultipartCreate> {
    auto key = r::text(f.get(0));
    auto upload_id = r::text(f.get(1));
    auto part_size = r::u64(f.get(2));
    auto part_count = r::u32(f.get(3));
    if (!key || !upload_id || !part_size || !part_count) return std::nullopt;
    return MultipartCreate{std::move(*key), std::move(*upload_id), *part_size, *part_count};
  });
}

std::optional<MultipartStatus> decode_multipart_status(std::string_view body) {
  static constexpr std::array<std::string_view, 1> kNames{"parts"};
  return decode_body(body, kNames, [](const r::Fields& f) -> std::optional<MultipartStatus> {
    if (f.get(0) == nullptr) return MultipartStatus{};  // a missing list: nothing stored yet
    auto parts = r::list<std::uint32_t>(f.get(0), r::u32);
    if (!parts) return std::nullopt;
    return MultipartStatus{std::move(*parts)};
  });
}

std::optional<SignPartsResp> decode_sign_parts(std::string_view body) {
  static constexpr std::array<std::string_view, 1> kNames{"urls"};
  return decode_body(body, kNames, [](const r::Fields& f) -> std::optional<SignPartsResp> {
    auto urls = r::list<SignedPart>(f.get(0), read_signed_part);
    if (!urls) return std::nullopt;
    return SignPartsResp{std::move(*urls)};
  });
}

bool is_json_value(std::string_view body) {
  return r::parse_strict(body, /*refuse_repeated_keys=*/false).has_value();
}

XferError map_api_error(const ApiFailure& failure) {
  const auto* response = std::get_if<ErrorResponse>(&failure);
  if (response == nullptr) return XferError::Network;
  const std::string body =
      response->body && pellora::json::is_valid_utf8(*response->body) ? ascii_lower(*response->body) : std::string();
  const bool exceed = body.find("exceed") != std::string::npos;
  switch (response->status) {
    case 400:
      // "large" wins: a body naming both is about the file, not the quota.
      if (body.find("large") != std::string::npos) return XferError::TooLarge;
      return exceed ? XferError::QuotaExceeded : XferError::TooLarge;
    case 401: return XferError::Unauthorized;
    case 403: return XferError::VerifyEmail;
    default: return exceed ? XferError::QuotaExceeded : XferError::Server;
  }
}

}  // namespace plv::client_core
