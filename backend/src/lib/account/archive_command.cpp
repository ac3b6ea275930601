/*
 * Turns an upload outcome into the reply's JSON: ok mirrors success, error is null or the
 * failure's text, and bytes is zero on failure.
 */
#include "account/archive_command.hpp"

#include "json/json_writer.hpp"

namespace pellora::account {

std::string archive_result_json(const std::expected<std::uint64_t, plv::client_core::XferError>& outcome) {
  json::JsonWriter w;
  w.begin_object().key("ok").boolean(outcome.has_value()).key("error");
  if (outcome) {
    w.null();
  } else {
    w.string(plv::client_core::to_text(outcome.error()));
  }
  w.key("bytes").u64(outcome.value_or(0)).end_object();
  return w.take();
}

}  // namespace pellora::account
