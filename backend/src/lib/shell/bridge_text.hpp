// The texts that cross the page <-> window bridge: the call message the page
// posts, the reply envelope it gets back, and the script that delivers an
// event. Everything sent to the page is pure ASCII JSON, so no file name can
// end a string or the script early.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellora::shell {

struct BridgeMessage {
  std::string cmd;
  nlohmann::json args;  // always an object
};

// Reads {"cmd": "...", "args": {...}} as the page posts it.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

// {"ok":<reply>} for a reply that is JSON text.
std::string ok_envelope(std::string_view reply_json);
// {"err":"<text>"}; the text may carry file-system bytes, so it is made valid
// UTF-8 first.
std::string err_envelope(std::string_view text);

// {"handover":"<token>"}: the reply comes to the page as a memory file with
// that token (handover_file.hpp). The token is the window's own ASCII text.
std::string handover_envelope(std::string_view token);

// window.__PELLORA_EVENT__("<name>", <payload>); nullopt when the payload is not
// one JSON value (it would otherwise run as script).
std::optional<std::string> event_script(std::string_view name, std::string_view payload_json);

// window.__PELLORA_CHANNEL__(<id>, <message>): one message for the channel the
// page passed with a call; nullopt when the message is not one JSON value.
std::optional<std::string> channel_script(std::uint64_t channel, std::string_view message_json);

}  // namespace pellora::shell
