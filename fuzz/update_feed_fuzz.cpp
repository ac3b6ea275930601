// The update feed as the check reads it: the description, the offer, and the
// record handed to the page (a copy and a print of the whole description).
#include "check.hpp"
#include "json/outside_json.hpp"
#include "shell/updater/release.hpp"
#include "shell/updater/update_service.hpp"

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::bytes_of(data, size);
  for (const bool allow_http : {false, true}) {
    const auto offer = shell::updater::evaluate_feed(200, body, "1.1.3", "linux-x86_64", {allow_http});
    if (!offer || !*offer) continue;
    // Only a whole, bounded JSON text is an offer.
    fuzz::require(body.find('\0') == std::string_view::npos);
    const shell::updater::Offer kept = **offer;
    const std::string record = shell::updater::offer_record_json(kept, "1.1.3", 1);
    // The record wraps the description one level deeper.
    const auto read_back = json::parse_outside_ordered(
        record, {.max_bytes = record.size(), .max_depth = json::OutsideLimits{}.max_depth + 1});
    fuzz::require(read_back.has_value() && read_back->at("version") == kept.version);
  }
  return 0;
}
