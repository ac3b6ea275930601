// Mounts for hostile-tree tests, each undone by its destructor: a bind mount,
// a fresh mount of a file system without a device, and a FUSE file system
// that never answers (a dead network share as the kernel sees it), served
// straight through /dev/fuse with no FUSE library.
// Use them only inside PELLORA_IN_OWN_MOUNT_NAMESPACE().
#pragma once

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace pellora::testing {

// A mount undone when it goes; ok() tells whether it was made.
class Mount {
 public:
  Mount(const char* source, const std::string& to, const char* type, unsigned long flags) : to_(to) {
    ok_ = ::mount(source, to.c_str(), type, flags, nullptr) == 0;
  }
  ~Mount() {
    if (ok_) ::umount2(to_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string to_;
  bool ok_ = false;
};

class BindMount : public Mount {
 public:
  BindMount(const std::string& from, const std::string& to) : Mount(from.c_str(), to, nullptr, MS_BIND) {}
};

// A new mount of a file system that needs no device: a kernel pseudo file
// system (proc, sysfs, cgroup2, devtmpfs, ...) or a tmpfs. Not every type can
// be mounted everywhere (a container may refuse some).
class FreshMount : public Mount {
 public:
  FreshMount(const std::string& type, const std::string& to) : Mount(type.c_str(), to, type.c_str(), 0) {}
};

// Answers the kernel's first request (INIT) and nothing after it: every later
// call on the mount (stat, statvfs, open, ...) waits until release().
class StalledMount {
 public:
  explicit StalledMount(const std::string& point) : point_(point) {
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("stalled", point.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      release();
      return;
    }
    mounted_ = true;
    ok_ = answer_init();
  }
  ~StalledMount() {
    release();
    if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
  }
  StalledMount(const StalledMount&) = delete;
  StalledMount& operator=(const StalledMount&) = delete;

  bool ok() const { return ok_; }

  // True once some call is waiting on the mount (its request is queued).
  bool wait_for_caller(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1 && (p.revents & POLLIN) != 0;
  }

  // Ends the connection: every waiting call returns with an error.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  bool answer_init() {
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 4096);
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    // Older kernels send a shorter fuse_init_in; its first four fields are all we read.
    if (got < static_cast<ssize_t>(sizeof(fuse_in_header) + 16)) return false;
    fuse_in_header in{};
    fuse_init_in init{};
    std::memcpy(&in, buffer.data(), sizeof in);
    std::memcpy(&init, buffer.data() + sizeof in,
                std::min(sizeof init, static_cast<std::size_t>(got) - sizeof in));
    if (in.opcode != FUSE_INIT) return false;
    struct {
      fuse_out_header header;
      fuse_init_out init;
    } reply{};
    reply.header.len = sizeof reply;
    reply.header.unique = in.unique;
    reply.init.major = FUSE_KERNEL_VERSION;
    reply.init.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
    reply.init.max_readahead = init.max_readahead;
    reply.init.max_write = 4096;
    return ::write(fd_, &reply, sizeof reply) == static_cast<ssize_t>(sizeof reply);
  }

  std::string point_;
  int fd_ = -1;
  bool mounted_ = false;
  bool ok_ = false;
};

}  // namespace pellora::testing
