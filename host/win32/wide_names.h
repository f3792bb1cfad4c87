// How the Windows build hands names and command texts to the system. They
// stay bytes everywhere else, exactly as the script wrote them; only at the
// system's door are they turned into UTF-16, by one rule: bytes that are
// valid UTF-8 and hold at least one byte of 0x80 or more are read as UTF-8,
// any others in the ANSI code page. A path too long for the system's plain
// form goes in its "\\?\" form.
#pragma once

#include <stddef.h>

namespace tresk {

// UTF-16 units of the longest path the system's wide calls take, with the
// closing 0.
constexpr int wide_path_capacity = 32768;

// True when the bytes are valid UTF-8 (no overlong form, no surrogate,
// nothing beyond U+10FFFF) and at least one of them is 0x80 or more.
bool reads_as_utf8(const char* bytes, size_t length);

// The bytes as UTF-16 and a closing 0, read by the rule above. Returns the
// units in front of the 0, or -1 when they do not fit into `capacity`
// units with it.
int widen(const char* bytes, size_t length, wchar_t* out, int capacity);

// The name as the system's calls take it: the name itself when its full
// path has at most 259 characters (and a device's name, such as "con",
// always); otherwise its full path, as GetFullPathNameW makes it absolute,
// in the "\\?\" form: "\\?\C:\folder\name", or "\\?\UNC\server\share\name"
// for a UNC path, every '/' turned into '\'. A name already in the "\\?\"
// form stays as it is. Returns the units in front of the closing 0, or -1.
int system_path(const wchar_t* name, wchar_t* out, int capacity);

// A name of the script's bytes as the system's calls take it: widen, then
// system_path. `out` holds wide_path_capacity units.
int system_name(const char* name, wchar_t* out);

// UTF-16 text as UTF-8 and a closing 0 (the wide command-line arguments as
// bytes). Returns the bytes in front of the 0, or -1 when they do not fit.
int utf8_of(const wchar_t* text, char* out, int capacity);

// The program's arguments, taken in their wide form from the C runtime
// (without wildcard expansion) and turned into UTF-8, so that a name comes
// through whatever the code page. The strings live to the end of the
// process. False, and nothing changed, when the runtime gives none.
bool utf8_arguments(int& argc, char**& argv);

}  // namespace tresk
