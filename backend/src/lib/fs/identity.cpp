/*
 * Keys an open descriptor's mount through statx on the descriptor itself.
 */
#include "fs/identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace pellora::fs {

std::optional<std::uint64_t> mount_key(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &st) != 0) return std::nullopt;
  if ((st.stx_mask & STATX_MNT_ID) != 0) return st.stx_mnt_id;
  // Major in the high 32 bits, minor in the low: device 8:1 becomes 0x800000001.
  return (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
}

}  // namespace pellora::fs
