#include "shell/bridge_text.hpp"

#include "json/json_writer.hpp"
#include "json/utf8.hpp"

namespace pellora::shell {

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
  auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::unexpected(std::string("malformed bridge message"));
  const auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return std::unexpected(std::string("malformed bridge message: no command name"));
  }
  BridgeMessage message{cmd->get<std::string>(), nlohmann::json::object()};
  if (const auto args = value.find("args"); args != value.end() && args->is_object()) message.args = *args;
  return message;
}

std::string ok_envelope(std::string_view reply_json) {
  std::string out = "{\"ok\":";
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
  return out;
}

std::optional<std::string> event_script(std::string_view name, std::string_view payload_json) {
  if (!nlohmann::json::accept(payload_json)) return std::nullopt;
  std::string out = "window.__PELLORA_EVENT__(";
  json::append_quoted(out, json::is_valid_utf8(name) ? std::string(name) : json::to_text(name));
  out += ',';
  out += payload_json;
  out += ')';
  return json::to_ascii_json(out);
}

std::optional<std::string> channel_script(std::uint64_t channel, std::string_view message_json) {
  if (!nlohmann::json::accept(message_json)) return std::nullopt;
  std::string out = "window.__PELLORA_CHANNEL__(";
  out += std::to_string(channel);
  out += ',';
  out += message_json;
  out += ')';
  return json::to_ascii_json(out);
}

}  // namespace pellora::shell
