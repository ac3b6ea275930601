// Build-time side of the embedded asset set: compress every file of the web
// build, hash its scripts, and write the table as C++ source.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/asset_set.hpp"

namespace pellora::shell {

struct EncodedFile {
  std::string path;  // "/assets/x.js"
  std::string mime;
  std::string brotli;
  std::size_t plain_size = 0;
};

struct EncodedAssets {
  std::vector<EncodedFile> files;  // sorted by path
  std::vector<std::string> script_hashes;
};

// "'sha256-<standard base64 with padding>'" of the bytes (53 characters).
std::string sha256_source(std::string_view bytes);

std::string brotli_compress(std::string_view bytes);

// Every regular file below dir (index.html included), or a text saying why not.
std::expected<EncodedAssets, std::string> encode_directory(const std::filesystem::path& dir);

// A view of encoded assets in the served form (borrows from `encoded`).
AssetSet as_asset_set(const EncodedAssets& encoded);

// The C++ source that defines embedded_asset_set() for these assets.
std::string generate_source(const EncodedAssets& encoded);

}  // namespace pellora::shell
