// The guard of the dry run: shuts the process off from writing to the file
// system below the code, so that no fault of the dry run's own code can make
// it write. Installed once, before the job's first statement; it lasts until
// the process ends and passes to every child (a dry run starts none).
#pragma once

namespace tresk::check {

// Installs the guard. On Linux: a seccomp filter that refuses, with an
// error, opening a file for writing, creating, truncating or appending
// (openat2, whose flags the filter cannot see, with ENOSYS), truncating,
// allocating, removing, renaming, linking, making folders, links and special
// files, changing modes, owners, times and extended attributes, io_uring and
// starting a program, and every call of another architecture or of the x32
// numbers; and where the kernel has Landlock, a ruleset that takes away every
// write right on the file system and no read right. Reads, stat, access
// tests, ioctl, /proc, loading a shared library, and writes to descriptors
// already open (standard output and error, pipes) keep working.
// Descriptors 0 to 2 are made open first (on /dev/null), since opening them
// afterwards would be refused.
// Returns nullptr when the guard holds, else why it could not be installed
// (a part of it may be in force already: the caller must not go on).
const char* guard_against_writing();

}  // namespace tresk::check
