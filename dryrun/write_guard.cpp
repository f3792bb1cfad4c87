// The write guard on Linux: Landlock where the kernel has it, then a seccomp
// filter in classic BPF. Elsewhere (POSIX systems without either) there is no
// guard, and the dry run does not start.
#include "dryrun/write_guard.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/posix/posix_host.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace tresk::check {
namespace {

char reason[160];  // why the guard failed, for the one line that says so

const char* failed(const char* step) {
  std::snprintf(reason, sizeof reason, "%s: %s", step, std::strerror(errno));
  return reason;
}

#if defined(__linux__)

#if defined(__x86_64__)
constexpr std::uint32_t own_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t own_architecture = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t own_architecture = AUDIT_ARCH_I386;
#elif defined(__arm__) && defined(__ARMEL__)
constexpr std::uint32_t own_architecture = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t own_architecture = AUDIT_ARCH_RISCV64;
#else
#define TRESK_NO_FILTER_ARCHITECTURE
#endif

// The calls numbered after io_uring_setup share one numbering on every
// architecture (with its offset where it has one); older headers lack these.
#if !defined(__NR_fchmodat2)
#define __NR_fchmodat2 (__NR_io_uring_setup - 425 + 452)
#endif
#if !defined(__NR_setxattrat)
#define __NR_setxattrat (__NR_io_uring_setup - 425 + 463)
#endif
#if !defined(__NR_removexattrat)
#define __NR_removexattrat (__NR_io_uring_setup - 425 + 466)
#endif
#if !defined(__NR_openat2)
#define __NR_openat2 (__NR_io_uring_setup - 425 + 437)
#endif

// Calls refused whatever their arguments: each writes to the file system (or
// lets another program do so) by name or through a descriptor.
constexpr int refused_calls[] = {
#if defined(__NR_creat)
    __NR_creat,
#endif
    __NR_open_by_handle_at,
    __NR_truncate,
    __NR_ftruncate,
    __NR_fallocate,
#if defined(__NR_truncate64)
    __NR_truncate64,
    __NR_ftruncate64,
#endif
#if defined(__NR_unlink)
    __NR_unlink,
    __NR_rmdir,
    __NR_rename,
    __NR_link,
    __NR_symlink,
    __NR_mkdir,
    __NR_mknod,
#endif
    __NR_unlinkat,
    __NR_renameat2,
    __NR_linkat,
    __NR_symlinkat,
    __NR_mkdirat,
    __NR_mknodat,
#if defined(__NR_renameat)
    __NR_renameat,
#endif
#if defined(__NR_chmod)
    __NR_chmod,
    __NR_chown,
    __NR_lchown,
#endif
    __NR_fchmod,
    __NR_fchmodat,
    __NR_fchmodat2,
    __NR_fchown,
    __NR_fchownat,
#if defined(__NR_chown32)
    __NR_chown32,
    __NR_fchown32,
    __NR_lchown32,
#endif
#if defined(__NR_utime)
    __NR_utime,
    __NR_utimes,
    __NR_futimesat,
#endif
    __NR_utimensat,
#if defined(__NR_utimensat_time64)
    __NR_utimensat_time64,
#endif
    __NR_setxattr,
    __NR_lsetxattr,
    __NR_fsetxattr,
    __NR_setxattrat,
    __NR_removexattr,
    __NR_lremovexattr,
    __NR_fremovexattr,
    __NR_removexattrat,
    __NR_io_uring_setup,
    __NR_execve,
    __NR_execveat,
};

// The open flags that write, create, truncate or append. O_TMPFILE is
// O_DIRECTORY plus a bit of its own; O_DIRECTORY alone only reads.
constexpr std::uint32_t writing_open_flags =
    O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);

constexpr std::uint32_t refuse(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
}

// Where the low 32 bits of a call's argument lie in seccomp_data.
constexpr std::uint32_t low_word_of_argument(int index) {
  const std::size_t offset =
      offsetof(seccomp_data, args) + sizeof(std::uint64_t) * static_cast<std::size_t>(index);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<std::uint32_t>(offset + 4);
#else
  return static_cast<std::uint32_t>(offset);
#endif
}

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) {
  return {code, 0, 0, k};
}
constexpr sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t if_true,
                           std::uint8_t if_false) {
  return {code, if_true, if_false, k};
}

// The filter, built once; each test leaves the call's number in the
// accumulator or returns.
struct Filter {
  static constexpr std::size_t capacity = 256;
  sock_filter code[capacity];
  std::size_t length = 0;

  void put(sock_filter instruction) { code[length++] = instruction; }

  void refuse_call(int number, int error) {
    put(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
    put(statement(BPF_RET | BPF_K, refuse(error)));
  }

  // `open` and `openat`: refused when the flags in argument `flags_argument`
  // write; the accumulator then holds the flags, so both ends return.
  void refuse_writing_open(int number, int flags_argument) {
    put(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 4));
    put(statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_argument(flags_argument)));
    put(jump(BPF_JMP | BPF_JSET | BPF_K, writing_open_flags, 0, 1));
    put(statement(BPF_RET | BPF_K, refuse(EACCES)));
    put(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
};

void build_filter(Filter& filter) {
  filter.put(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  filter.put(jump(BPF_JMP | BPF_JEQ | BPF_K, own_architecture, 1, 0));
  filter.put(statement(BPF_RET | BPF_K, refuse(EPERM)));  // a call of another architecture
  filter.put(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
  filter.put(jump(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1));
  filter.put(statement(BPF_RET | BPF_K, refuse(EPERM)));  // the x32 numbers
#endif
  for (const int number : refused_calls) filter.refuse_call(number, EPERM);
  filter.refuse_call(__NR_openat2, ENOSYS);  // its flags lie behind a pointer: callers fall back
#if defined(__NR_open)
  filter.refuse_writing_open(__NR_open, 1);
#endif
  filter.refuse_writing_open(__NR_openat, 2);
  filter.put(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

constexpr std::uint64_t landlock_refer = 1ULL << 13;  // from ABI 2: link or rename across folders
constexpr std::uint64_t landlock_truncate = 1ULL << 14;  // from ABI 3: truncate

// Every write right on the file system that the kernel's Landlock knows, and
// no read right: reading files, folders, devices and streams stays as it was.
// False when it cannot be installed once the kernel told its version; a
// kernel without Landlock, with it off, or a sandbox around the program that
// refuses to tell, is no failure: the filter guards alone.
bool limit_with_landlock() {
  const long abi =
      syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return true;
  landlock_ruleset_attr rules{};
  rules.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                            LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                            LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                            LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                            LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) rules.handled_access_fs |= landlock_refer;
  if (abi >= 3) rules.handled_access_fs |= landlock_truncate;
  // The attribute's first field is all that the first ABI reads.
  const long ruleset =
      syscall(__NR_landlock_create_ruleset, &rules, sizeof rules.handled_access_fs, 0);
  if (ruleset < 0) return false;
  const long restricted = syscall(__NR_landlock_restrict_self, ruleset, 0);
  const int error = errno;
  close(static_cast<int>(ruleset));
  errno = error;
  return restricted == 0;
}

bool install_filter() {
  static Filter filter;
  filter.length = 0;
  build_filter(filter);
  sock_fprog program{static_cast<unsigned short>(filter.length), filter.code};
  if (syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0) return true;
  if (errno != ENOSYS) return false;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

#endif  // __linux__

}  // namespace

const char* guard_against_writing() {
  prepare_posix_process();
#if defined(__linux__) && !defined(TRESK_NO_FILTER_ARCHITECTURE)
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failed("no new privileges");
  if (!limit_with_landlock()) return failed("Landlock");
  if (!install_filter()) return failed("seccomp");
  return nullptr;
#else
  errno = ENOSYS;
  return failed("no write guard on this system");
#endif
}

}  // namespace tresk::check
