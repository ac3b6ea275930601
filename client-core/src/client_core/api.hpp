// The storage API's answers and how a failed request becomes an XferError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client_core/config.hpp"

namespace plv::client_core {

struct UploadUrl {
  std::string key;
  std::string url;
};

struct MultipartCreate {
  std::string key;
  std::string upload_id;
  std::uint64_t part_size = 0;
  std::uint32_t part_count = 0;
};

struct MultipartStatus {
  std::vector<std::uint32_t> parts;  // already stored; a missing key reads as none
};

struct SignedPart {
  std::uint32_t part_number = 0;
  std::string url;
};

struct SignPartsResp {
  std::vector<SignedPart> urls;
};

// Each reads a whole response body; nullopt when it is not the record.
std::optional<UploadUrl> decode_upload_url(std::string_view body);
std::optional<MultipartCreate> decode_multipart_create(std::string_view body);
std::optional<MultipartStatus> decode_multipart_status(std::string_view body);
std::optional<SignPartsResp> decode_sign_parts(std::string_view body);
// Confirm and complete answers: any one JSON value.
bool is_json_value(std::string_view body);

// One request's failure. No response: the transport failed before a complete
// response head. A response: its status (400 or above) and its body, nullopt
// when the body could not be read.
struct NoResponse {};
struct ErrorResponse {
  long status = 0;
  std::optional<std::string> body;
};
using ApiFailure = std::variant<NoResponse, ErrorResponse>;

XferError map_api_error(const ApiFailure& failure);

}  // namespace plv::client_core
