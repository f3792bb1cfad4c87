// The dry run's write guard, installed in a forked child: every call that
// writes to the file system fails with its error and leaves the folder as it
// was, while reading, pipes, terminals, /proc, loading a library and writing
// to descriptors already open go on; and a guard the system refuses stops the
// dry run before its first statement.
#include <gtest/gtest.h>

#include "dryrun/write_guard.h"

#if defined(__linux__)
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace tresk::check {
namespace {

const std::string check_binary = std::string(TRESK_BINARY) + "-check";

// What a child tells its parent: one line per broken promise, nothing when
// all held.
struct Report {
  int fd;
  void say(const std::string& line) const {
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) _exit(9);
  }
};

std::string read_all(int fd) {
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  return text;
}

// Runs `body` in a forked child and returns what it reported and how it ended.
std::string in_child(const std::function<void(const Report&)>& body, int& status) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    body(Report{ends[1]});
    _exit(0);
  }
  ::close(ends[1]);
  const std::string text = read_all(ends[0]);
  ::close(ends[0]);
  ::waitpid(pid, &status, 0);
  return text;
}

// A library the process has not loaded, found where the system keeps it.
bool loads_unguarded(const char* library) {
  int status = 0;
  in_child([library](const Report&) { _exit(::dlopen(library, RTLD_NOW) != nullptr ? 0 : 1); },
           status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A call that the guard refuses, and the error it must fail with.
struct Refused {
  const char* what;
  int error;
  std::function<long()> call;
};

// The calls refused, on the files of the folder: old.bin (bytes "old"),
// folder/, and descriptors opened before the guard, one for reading and one
// for writing.
std::vector<Refused> refused_calls(int reading, int writing) {
  std::vector<Refused> rows = {
      {"openat for writing", EACCES, [] { return ::openat(AT_FDCWD, "old.bin", O_WRONLY); }},
      {"openat for reading and writing", EACCES,
       [] { return ::openat(AT_FDCWD, "old.bin", O_RDWR | O_CLOEXEC); }},
      {"openat creating", EACCES,
       [] { return ::openat(AT_FDCWD, "new.bin", O_RDONLY | O_CREAT, 0666); }},
      {"openat truncating", EACCES,
       [] { return ::openat(AT_FDCWD, "old.bin", O_RDONLY | O_TRUNC); }},
      {"openat appending", EACCES,
       [] { return ::openat(AT_FDCWD, "old.bin", O_RDONLY | O_APPEND); }},
      {"openat of a nameless file", EACCES,
       [] { return ::openat(AT_FDCWD, ".", O_TMPFILE, 0666); }},
      {"openat2 whatever its flags", ENOSYS,
       [] {
         struct {
           uint64_t flags, mode, resolve;
         } how{O_RDONLY, 0, 0};
         return syscall(SYS_openat2, AT_FDCWD, "old.bin", &how, sizeof how);
       }},
      {"open_by_handle_at", EPERM,
       [] { return syscall(SYS_open_by_handle_at, AT_FDCWD, nullptr, O_RDONLY); }},
      {"truncate", EPERM, [] { return syscall(SYS_truncate, "old.bin", 0); }},
      {"ftruncate of a file open for writing", EPERM,
       [writing] { return syscall(SYS_ftruncate, writing, 0); }},
      {"fallocate", EPERM, [writing] { return syscall(SYS_fallocate, writing, 0, 0, 4096); }},
      {"unlinkat", EPERM, [] { return syscall(SYS_unlinkat, AT_FDCWD, "old.bin", 0); }},
      {"unlinkat of a folder", EPERM,
       [] { return syscall(SYS_unlinkat, AT_FDCWD, "folder", AT_REMOVEDIR); }},
      {"renameat2", EPERM,
       [] { return syscall(SYS_renameat2, AT_FDCWD, "old.bin", AT_FDCWD, "moved.bin", 0); }},
      {"linkat", EPERM,
       [] { return syscall(SYS_linkat, AT_FDCWD, "old.bin", AT_FDCWD, "linked.bin", 0); }},
      {"symlinkat", EPERM,
       [] { return syscall(SYS_symlinkat, "old.bin", AT_FDCWD, "symbolic.bin"); }},
      {"mkdirat", EPERM, [] { return syscall(SYS_mkdirat, AT_FDCWD, "made", 0777); }},
      {"mknodat of a pipe", EPERM,
       [] { return syscall(SYS_mknodat, AT_FDCWD, "fifo", S_IFIFO | 0666, 0); }},
      {"fchmod", EPERM, [reading] { return syscall(SYS_fchmod, reading, 0444); }},
      {"fchmodat", EPERM, [] { return syscall(SYS_fchmodat, AT_FDCWD, "old.bin", 0444); }},
      {"fchmodat2", EPERM, [] { return syscall(452, AT_FDCWD, "old.bin", 0444, 0); }},
      {"fchown", EPERM, [reading] { return syscall(SYS_fchown, reading, ::getuid(), ::getgid()); }},
      {"fchownat", EPERM,
       [] { return syscall(SYS_fchownat, AT_FDCWD, "old.bin", ::getuid(), ::getgid(), 0); }},
      {"utimensat", EPERM, [] { return syscall(SYS_utimensat, AT_FDCWD, "old.bin", nullptr, 0); }},
      {"setxattr", EPERM, [] { return syscall(SYS_setxattr, "old.bin", "user.tresk", "x", 1, 0); }},
      {"lsetxattr", EPERM,
       [] { return syscall(SYS_lsetxattr, "old.bin", "user.tresk", "x", 1, 0); }},
      {"fsetxattr", EPERM,
       [reading] { return syscall(SYS_fsetxattr, reading, "user.tresk", "x", 1, 0); }},
      {"removexattr", EPERM, [] { return syscall(SYS_removexattr, "old.bin", "user.tresk"); }},
      {"lremovexattr", EPERM, [] { return syscall(SYS_lremovexattr, "old.bin", "user.tresk"); }},
      {"fremovexattr", EPERM,
       [reading] { return syscall(SYS_fremovexattr, reading, "user.tresk"); }},
      {"io_uring_setup", EPERM,
       [] {
         char parameters[120] = {};
         return syscall(SYS_io_uring_setup, 1, parameters);
       }},
      {"execve", EPERM,
       [] {
         char* const arguments[] = {const_cast<char*>("true"), nullptr};
         return syscall(SYS_execve, "/bin/true", arguments, nullptr);
       }},
      {"execveat", EPERM,
       [] {
         char* const arguments[] = {const_cast<char*>("true"), nullptr};
         return syscall(SYS_execveat, AT_FDCWD, "/bin/true", arguments, nullptr, 0);
       }},
  };
#if defined(SYS_open)
  // The calls of the older numbering, where the architecture still has them.
  const std::vector<Refused> older = {
      {"open for writing", EACCES, [] { return syscall(SYS_open, "old.bin", O_WRONLY); }},
      {"open creating", EACCES,
       [] { return syscall(SYS_open, "new.bin", O_RDONLY | O_CREAT, 0666); }},
      {"creat", EPERM, [] { return syscall(SYS_creat, "new.bin", 0666); }},
      {"unlink", EPERM, [] { return syscall(SYS_unlink, "old.bin"); }},
      {"rename", EPERM, [] { return syscall(SYS_rename, "old.bin", "moved.bin"); }},
      {"renameat", EPERM,
       [] { return syscall(SYS_renameat, AT_FDCWD, "old.bin", AT_FDCWD, "moved.bin"); }},
      {"link", EPERM, [] { return syscall(SYS_link, "old.bin", "linked.bin"); }},
      {"symlink", EPERM, [] { return syscall(SYS_symlink, "old.bin", "symbolic.bin"); }},
      {"mkdir", EPERM, [] { return syscall(SYS_mkdir, "made", 0777); }},
      {"rmdir", EPERM, [] { return syscall(SYS_rmdir, "folder"); }},
      {"mknod", EPERM, [] { return syscall(SYS_mknod, "fifo", S_IFIFO | 0666, 0); }},
      {"chmod", EPERM, [] { return syscall(SYS_chmod, "old.bin", 0444); }},
      {"chown", EPERM, [] { return syscall(SYS_chown, "old.bin", ::getuid(), ::getgid()); }},
      {"lchown", EPERM, [] { return syscall(SYS_lchown, "old.bin", ::getuid(), ::getgid()); }},
      {"utime", EPERM, [] { return syscall(SYS_utime, "old.bin", nullptr); }},
      {"utimes", EPERM, [] { return syscall(SYS_utimes, "old.bin", nullptr); }},
      {"futimesat", EPERM, [] { return syscall(SYS_futimesat, AT_FDCWD, "old.bin", nullptr); }},
  };
  rows.insert(rows.end(), older.begin(), older.end());
#endif
#if defined(__x86_64__)
  // Calls of another numbering: x32's, and the 32-bit one of int 0x80.
  rows.push_back(
      {"getpid by its x32 number", EPERM, [] { return syscall(0x40000000 | SYS_getpid); }});
  rows.push_back({"getpid through int 0x80", EPERM, [] {
                    long result = 20;  // getpid in the 32-bit numbering
                    asm volatile("int $0x80" : "+a"(result) : : "memory");
                    if (result < 0 && result > -4096) {
                      errno = static_cast<int>(-result);
                      return -1L;
                    }
                    return result;
                  }});
#endif
  return rows;
}

// The promises that hold under the guard, each a line when it breaks.
void check_what_keeps_working(const Report& report, int terminal, const char* library) {
  const int file = ::open("old.bin", O_RDONLY | O_CLOEXEC);
  char bytes[8] = {};
  if (file < 0 || ::read(file, bytes, sizeof bytes) != 3 || std::memcmp(bytes, "old", 3) != 0)
    report.say("a file opened for reading cannot be read");
  if (file >= 0) ::close(file);
  struct stat info;
  if (::stat("old.bin", &info) != 0 || info.st_size != 3) report.say("stat fails");
  if (::faccessat(AT_FDCWD, "old.bin", R_OK, AT_EACCESS) != 0) report.say("faccessat fails");
  if (::openat(AT_FDCWD, "folder", O_RDONLY | O_DIRECTORY | O_CLOEXEC) < 0)
    report.say("a folder cannot be opened for reading");
  int ends[2];
  char piped[3] = {};
  if (::pipe(ends) != 0 || ::write(ends[1], "abc", 3) != 3 || ::read(ends[0], piped, 3) != 3 ||
      std::memcmp(piped, "abc", 3) != 0)
    report.say("a pipe does not carry bytes");
  winsize size{};
  if (::ioctl(terminal, TIOCGWINSZ, &size) != 0) report.say("TIOCGWINSZ fails");
  const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  char text[8192] = {};
  const ssize_t got = status < 0 ? -1 : ::read(status, text, sizeof text - 1);
  if (got <= 0) report.say("/proc cannot be read");
  if (got > 0 && std::strstr(text, "Seccomp:\t2") == nullptr) report.say("no filter in force");
  if (library != nullptr && ::dlopen(library, RTLD_NOW) == nullptr)
    report.say(std::string("dlopen fails: ") + ::dlerror());
}

class WriteGuardTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    put_file("old.bin", "old");
    ASSERT_EQ(::mkdir("folder", 0777), 0);
  }

  void expect_folder_as_it_was() {
    EXPECT_EQ(file_bytes("old.bin"), "old");
    for (const char* made :
         {"new.bin", "moved.bin", "linked.bin", "symbolic.bin", "made", "fifo", "socket"})
      EXPECT_FALSE(file_exists(made)) << made;
    struct stat info;
    ASSERT_EQ(::stat("old.bin", &info), 0);
    EXPECT_NE(info.st_mode & 0222, 0u) << "the mode changed";
    EXPECT_EQ(::stat("folder", &info), 0);
  }
};

TEST_F(WriteGuardTest, EveryCallThatWritesToTheFileSystemFailsWithItsError) {
  int status = 0;
  const std::string broken = in_child(
      [](const Report& report) {
        const int reading = ::open("old.bin", O_RDONLY);
        const int writing = ::open("old.bin", O_RDWR);
        if (const char* refused = guard_against_writing()) return report.say(refused);
        for (const Refused& row : refused_calls(reading, writing)) {
          errno = 0;
          const long result = row.call();
          if (result != -1 || errno != row.error)
            report.say(std::string(row.what) + ": " + std::to_string(result) + ", " +
                       std::strerror(errno));
        }
        // A descriptor opened for writing before the guard still writes.
        if (::pwrite(writing, "o", 1, 0) != 1) report.say("an open descriptor cannot write");
      },
      status);
  EXPECT_EQ(broken, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect_folder_as_it_was();
}

TEST_F(WriteGuardTest, ReadsPipesTerminalsProcAndLibrariesKeepWorking) {
  const char* library = "libcrypto.so.3";
  if (!loads_unguarded(library)) library = nullptr;  // a system without it
  int status = 0;
  const std::string broken = in_child(
      [library](const Report& report) {
        int terminal = -1, other = -1;
        if (::openpty(&terminal, &other, nullptr, nullptr, nullptr) != 0)
          return report.say("no terminal");
        if (const char* refused = guard_against_writing()) return report.say(refused);
        check_what_keeps_working(report, other, library);
      },
      status);
  EXPECT_EQ(broken, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  expect_folder_as_it_was();
}

// Landlock holds what the filter lets through: a socket's name is made in a
// folder by bind, which the filter cannot tell from any other bind.
TEST_F(WriteGuardTest, WhereTheKernelHasLandlockNoSocketIsMadeInAFolder) {
  if (syscall(SYS_landlock_create_ruleset, nullptr, 0, 1 /* the ABI version */) < 0)
    GTEST_SKIP() << "no Landlock in this kernel";
  int status = 0;
  const std::string broken = in_child(
      [](const Report& report) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (const char* refused = guard_against_writing()) return report.say(refused);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "socket");
        errno = 0;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != -1 ||
            errno != EACCES)
          report.say(std::string("bind: ") + std::strerror(errno));
      },
      status);
  EXPECT_EQ(broken, "");
  expect_folder_as_it_was();
}

// A filter that refuses one call with EPERM, as a stricter sandbox around
// the program may refuse seccomp itself or Landlock.
void refuse_call(long number) {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{sizeof code / sizeof code[0], code};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(8);
}

TEST_F(WriteGuardTest, ASandboxThatRefusesLandlockLeavesTheFilterToGuardAlone) {
  int status = 0;
  const std::string broken = in_child(
      [](const Report& report) {
        refuse_call(SYS_landlock_create_ruleset);
        if (const char* refused = guard_against_writing()) return report.say(refused);
        if (::openat(AT_FDCWD, "new.bin", O_WRONLY | O_CREAT, 0666) != -1 || errno != EACCES)
          report.say("a file was created");
      },
      status);
  EXPECT_EQ(broken, "");
  expect_folder_as_it_was();
}

TEST_F(WriteGuardTest, ADryRunWhoseGuardIsRefusedDoesNotStart) {
  put_file("split.job", ":Read old.bin :Create part.bin :Copy 2\n");
  int status = 0;
  const std::string output = in_child(
      [](const Report& report) {
        refuse_call(SYS_seccomp);
        ::dup2(report.fd, 1);
        ::dup2(report.fd, 2);
        ::execl(check_binary.c_str(), check_binary.c_str(), "--run", "split.job", nullptr);
        _exit(7);
      },
      status);
  EXPECT_EQ(output,
            "tresk-check: the dry run does not start: no guard against writing (seccomp: "
            "Operation not permitted)\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

}  // namespace
}  // namespace tresk::check
#endif  // __linux__
