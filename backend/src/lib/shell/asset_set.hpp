// The embedded web interface: every file of the web build stored as one Brotli
// stream with its content type, plus the hash sources of its scripts, and how
// one file is served (decompressed) for a request path.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::shell {

struct AssetFile {
  std::string_view path;    // "/index.html", "/assets/index-xxxx.js", ...
  std::string_view mime;    // the content type it is served with
  std::string_view brotli;  // the stored bytes
  std::size_t plain_size = 0;
};

struct AssetSet {
  std::vector<AssetFile> files;
  // "'sha256-<base64>'" of each script file, for script-src.
  std::vector<std::string> script_hashes;
};

// The set compiled into this program (generated at build time from dist/).
AssetSet embedded_asset_set();

struct ServedAsset {
  std::string bytes;
  std::string_view mime;
};

enum class ServeError { NotFound, Corrupt };

// The file for a request path ("/" is the page); query and fragment are not
// part of the path.
std::expected<ServedAsset, ServeError> serve_asset(const AssetSet& set, std::string_view request_path);

// Content type by file extension; module scripts must get a JavaScript type or
// the page's module script does not run.
std::string_view mime_for(std::string_view path);

// The plain bytes of one Brotli stream, or Corrupt when it is damaged.
std::expected<std::string, ServeError> brotli_decompress(std::string_view stream, std::size_t size_hint = 0);

}  // namespace pellora::shell
