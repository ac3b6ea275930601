/*
 * Builds and reads the bridge texts. The incoming message is parsed without exceptions. Each
 * outgoing text is assembled by string concatenation, and all but the handover envelope pass whole
 * through json::to_ascii_json.
 */
#include "shell/bridge_text.hpp"

#include "json/json_writer.hpp"
#include "json/utf8.hpp"

namespace pellora::shell {

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
  auto value = nlohmann::json::parse(json_text, nullptr, false);
  // Parse errors come back as a discarded value rather than an exception; arrays and scalars are
  // rejected as well.
  if (value.is_discarded() || !value.is_object()) return std::unexpected(std::string("malformed bridge message"));
  const auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return std::unexpected(std::string("malformed bridge message: no command name"));
  }
  BridgeMessage message{cmd->get<std::string>(), nlohmann::json::object()};
  // Missing or non-object args become {}, so {"cmd":"x","args":[1]} yields args {}.
  if (const auto args = value.find("args"); args != value.end() && args->is_object()) message.args = *args;
  return message;
}

std::string ok_envelope(std::string_view reply_json) {
  std::string out = "{\"ok\":";
  // reply_json is inserted as given and is not checked here.
  out += reply_json;
  out += '}';
  return json::to_ascii_json(out);
}

std::string err_envelope(std::string_view text) {
  std::string out = "{\"err\":";
  json::append_quoted(out, json::is_valid_utf8(text) ? std::string(text) : json::to_text(text));
  out += '}';
  return json::to_ascii_json(out);
}

std::string handover_envelope(std::string_view token) {
  std::string out = "{\"handover\":";
  json::append_quoted(out, token);
  out += '}';
  // Unlike the other envelopes this one skips to_ascii_json; hand_over builds its tokens as "h"
  // plus a counter.
  return out;
}

namespace {

// `function(first, value)` in pure ASCII; nothing when `value_json` is not
// exactly one JSON value.
std::optional<std::string> call_script(std::string_view function, std::string_view first,
                                       std::string_view value_json) {
  // accept rejects anything but exactly one JSON value, so "{} {}" gives nullopt.
  if (!nlohmann::json::accept(value_json)) return std::nullopt;
  std::string out(function);
  out += '(';
  out += first;
  out += ',';
  out += value_json;
  out += ')';
  return json::to_ascii_json(out);
}

}  // namespace

std::optional<std::string> event_script(std::string_view name, std::string_view payload_json) {
  std::string quoted_name;
  json::append_quoted(quoted_name, json::is_valid_utf8(name) ? std::string(name) : json::to_text(name));
  return call_script("window.__PELLORA_EVENT__", quoted_name, payload_json);
}

std::optional<std::string> channel_script(std::uint64_t channel, std::string_view message_json) {
  // E.g. channel 7 with {"n":1} gives window.__PELLORA_CHANNEL__(7,{"n":1}).
  return call_script("window.__PELLORA_CHANNEL__", std::to_string(channel), message_json);
}

}  // namespace pellora::shell
