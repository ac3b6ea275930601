// The minisign files of an update: the input read as a signature file, as the
// base64 of a public key file and as base64 at all; a key and a signature
// that both read are checked against the input itself.
#include "check.hpp"
#include "shell/updater/minisign.hpp"

using namespace pellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  shell::updater::decode_base64(text);
  const auto signature = shell::updater::parse_signature(text);
  const auto key = shell::updater::parse_public_key(text);
  if (signature && key) shell::updater::verify(*key, *signature, {data, size});
  return 0;
}
