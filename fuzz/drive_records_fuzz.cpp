// The storage API's answers: every record decoder, and the error kind of a
// failed answer with the status taken from the first two bytes.
#include <algorithm>
#include <functional>

#include "check.hpp"
#include "client_core/api.hpp"

using namespace plv::client_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = pellora::fuzz::bytes_of(data, size);
  const bool decoded[] = {decode_upload_url(body).has_value(), decode_multipart_create(body).has_value(),
                          decode_multipart_status(body).has_value(), decode_sign_parts(body).has_value()};
  const bool json_value = is_json_value(body);
  // A record is one JSON value filling the whole body.
  pellora::fuzz::require(json_value || std::ranges::none_of(decoded, std::identity{}));
  pellora::fuzz::require(!json_value || body.find('\0') == std::string_view::npos);
  if (size >= 2) {
    const long status = 400 + (data[0] << 8 | data[1]) % 200;
    map_api_error(ErrorResponse{status, std::string(body.substr(2))});
  }
  return 0;
}
