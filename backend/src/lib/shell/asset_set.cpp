/*
 * Serves the embedded assets: serve_asset normalizes the request path, finds the file by linear
 * search and decompresses its Brotli stream on every request, with no cache. mime_for picks the
 * content type by file suffix.
 */
#include "shell/asset_set.hpp"

#include <array>

#include <brotli/decode.h>

namespace pellora::shell {

std::string_view mime_for(std::string_view path) {
  struct Kind {
    std::string_view ext;
    std::string_view mime;
  };
  static constexpr std::array<Kind, 13> kinds = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  // The first suffix in table order wins, compared case-sensitively, so "/a.PNG" gets
  // application/octet-stream.
  for (const Kind& k : kinds) {
    if (path.ends_with(k.ext)) return k.mime;
  }
  return "application/octet-stream";
}

std::expected<std::string, ServeError> brotli_decompress(std::string_view stream, std::size_t size_hint) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::unexpected(ServeError::Corrupt);
  std::string out;
  // Without a hint the buffer starts at four times the input plus 64 bytes, e.g. 464 bytes for a
  // 100-byte stream.
  out.resize(size_hint > 0 ? size_hint : stream.size() * 4 + 64);
  std::size_t avail_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t written = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // The decoder asks for more output after filling the buffer, so the buffer doubles and
    // decoding resumes at the written offset.
    if (written == out.size()) out.resize(out.size() * 2);
    std::size_t avail_out = out.size() - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
  }
  BrotliDecoderDestroyInstance(state);
  // A truncated stream asks for more input; trailing bytes are damage too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::unexpected(ServeError::Corrupt);
  // Drops the unused room left by the hint guess or by doubling.
  out.resize(written);
  return out;
}

std::expected<ServedAsset, ServeError> serve_asset(const AssetSet& set, std::string_view request_path) {
  // Cuts at the first ? or #, so "/?x=1" becomes "/" and then "/index.html".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  for (const AssetFile& f : set.files) {
    if (f.path != path) continue;
    // Only the first file with this path is tried; a damaged stream there becomes Corrupt.
    auto bytes = brotli_decompress(f.brotli, f.plain_size);
    if (!bytes) return std::unexpected(bytes.error());
    return ServedAsset{std::move(*bytes), f.mime};
  }
  return std::unexpected(ServeError::NotFound);
}

}  // namespace pellora::shell
