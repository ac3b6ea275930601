// pellora-embed-assets DIST_DIR OUT.cpp: turns the web build into the asset
// table compiled into pellora-disk.
#include <cstdio>
#include <fstream>
#include <string>

#include "shell/asset_encode.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pellora-embed-assets DIST_DIR OUT.cpp\n", stderr);
    return 2;
  }
  auto encoded = pellora::shell::encode_directory(argv[1]);
  if (!encoded) {
    std::fprintf(stderr, "pellora-embed-assets: %s\n", encoded.error().c_str());
    return 1;
  }
  const std::string source = pellora::shell::generate_source(*encoded);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  return out.good() ? 0 : 1;
}
