// JSON form of DupGroup / DupFile.
#include "dupes/dup_records.hpp"

#include "json/json_writer.hpp"

namespace pellora::dupes {

// Sizes the writer's buffer up front from a rough estimate, then writes the array in one pass. The
// estimate is 2 bytes for the brackets, 120 per group for its keys, numbers and 64-digit hash, and
// per file both strings plus 24.
std::string to_json(const std::vector<DupGroup>& groups) {
  std::size_t reserve = 2;
  for (const DupGroup& g : groups) {
    reserve += 120;
    // For example, a file with a 10-byte name and a 30-byte path adds 64 bytes to the estimate.
    for (const DupFile& f : g.files) reserve += f.name.size() + f.path.size() + 24;
  }
  json::JsonWriter w(reserve);
  w.begin_array();
  for (const DupGroup& g : groups) {
    w.begin_object();
    w.key("hash").string(g.hash);
    w.key("size").u64(g.size);
    w.key("wasted").u64(g.wasted);
    // Each group's files are nested as an array of name/path objects, in the group's own order.
    w.key("files").begin_array();
    for (const DupFile& f : g.files) {
      w.begin_object();
      w.key("name").string(f.name);
      w.key("path").string(f.path);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace pellora::dupes
