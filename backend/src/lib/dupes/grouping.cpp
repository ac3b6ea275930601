// Grouping by (size, digest) with a hash map that remembers first-seen order.
#include "dupes/grouping.hpp"

#include <algorithm>
#include <unordered_map>

#include "dupes/passes.hpp"

namespace pellora::dupes {
namespace {

struct Key {
  std::uint64_t size;
  Digest digest;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const { return DigestHash{}(k.digest) ^ (k.size * 0x9e3779b97f4a7c15ULL); }
};

std::vector<FileGroup> group(std::vector<HashedCandidate> hashed) {
  std::unordered_map<Key, std::size_t, KeyHash> index;
  std::vector<FileGroup> groups;
  for (HashedCandidate& h : hashed) {
    const auto [it, added] = index.try_emplace(Key{h.file.size, h.digest}, groups.size());
    if (added) groups.push_back({h.file.size, h.digest, {}});
    groups[it->second].files.push_back(std::move(h.file));
  }
  return groups;
}

DupGroup to_record(FileGroup& g) {
  DupGroup out;
  out.hash = to_hex(g.digest);
  out.size = g.size;
  out.wasted = g.size * (g.files.size() - 1);
  out.files.reserve(g.files.size());
  for (DupCandidate& f : g.files) {
    std::string name(f.name());
    out.files.push_back({std::move(name), std::move(f.path)});
  }
  return out;
}

}  // namespace

PrefixOutcome split_prefix_groups(std::vector<HashedCandidate> hashed) {
  PrefixOutcome out;
  for (FileGroup& g : group(std::move(hashed))) {
    if (g.files.size() < 2) continue;
    if (g.size <= kPrefixBytes) {
      out.complete.push_back(std::move(g));
    } else {
      for (DupCandidate& f : g.files) out.full_queue.push_back(std::move(f));
    }
  }
  return out;
}

std::vector<DupGroup> final_groups(std::vector<FileGroup> complete, std::vector<HashedCandidate> full_results) {
  std::vector<DupGroup> out;
  // Small-file groups have sizes of at most 64 KiB and full-pass groups larger
  // ones, so the two sets never share a key and can be grouped apart.
  for (FileGroup& g : complete) out.push_back(to_record(g));
  for (FileGroup& g : group(std::move(full_results))) {
    if (g.files.size() >= 2) out.push_back(to_record(g));
  }
  std::ranges::stable_sort(out, [](const DupGroup& a, const DupGroup& b) { return a.wasted > b.wasted; });
  return out;
}

}  // namespace pellora::dupes
