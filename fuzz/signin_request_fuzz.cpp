// What the browser sends the sign-in listener: the request head and the
// decision made from it.
#include "account/callback_request.hpp"
#include "check.hpp"
#include "json/utf8.hpp"

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const auto length = account::head_length(bytes);
  if (length) fuzz::require(*length <= bytes.size());
  const auto request = account::parse_request_head(length ? bytes.substr(0, *length) : bytes);
  if (!request) return 0;
  fuzz::require(request->headers.size() <= account::kMaxHeaders);
  const account::ListenerStep step = account::decide(*request);
  // The address handed to the page is text.
  fuzz::require(step.kind != account::ListenerStep::Deliver || json::is_valid_utf8(step.url));
  return 0;
}
