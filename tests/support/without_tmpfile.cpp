// Runs a program as on a file system without O_TMPFILE (overlayfs before
// Linux 6.6, NFS, FUSE): every open that asks for a nameless file is refused
// with EOPNOTSUPP, as those file systems answer, in the program and in every
// process it starts. The rest of the system is untouched, so the tests that
// need nameless files can be run against their fallback on any disk.
//
//   without-tmpfile PROGRAM [ARGUMENTS...]
//
// Exits 77 (a skip to CTest) where the system lets no filter be installed.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#ifndef __O_TMPFILE
#define __O_TMPFILE 020000000
#endif

namespace {

constexpr int kCannotFilter = 77;

// Where the low 32 bits of argument i lie (little-endian).
constexpr unsigned arg_low(int i) {
  return static_cast<unsigned>(offsetof(seccomp_data, args) + sizeof(__u64) * static_cast<unsigned>(i));
}

int refuse_nameless_opens() {
  static_assert(sizeof(void*) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "written for x86-64");
  constexpr __u32 kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      // openat2 keeps its flags in memory a filter cannot read; nothing asks
      // it for a nameless file, and it passes.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 3, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // open(path, flags, mode)
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(1)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE, 3, 2),
      // openat(folder, path, flags, mode)
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(2)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) return errno;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: without-tmpfile PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  if (const int error = refuse_nameless_opens(); error != 0) {
    std::fprintf(stderr, "without-tmpfile: cannot install the filter: %s\n", std::strerror(error));
    return kCannotFilter;
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "without-tmpfile: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
