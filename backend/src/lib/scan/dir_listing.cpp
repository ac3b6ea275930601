#include "scan/dir_listing.hpp"

#include <linux/magic.h>

namespace pellora::scan {

bool short_read_ends_listing(std::int64_t fs_type) {
  // ext2/3/4 (one magic, one driver): both of its readers emit entries until
  // the buffer is full or the folder ends.
  return fs_type == EXT4_SUPER_MAGIC;
}

}  // namespace pellora::scan
