#include "host/win32/wide_names.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The C runtime's splitter of the wide command line (MSVCRT.DLL); the last
// argument points at the runtime's start-up settings, whose one field is
// the allocation mode, 0 here.
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                      int expand_wildcards, int* startup);

namespace tresk {

namespace {

constexpr DWORD plain_path_limit = MAX_PATH - 1;  // characters of a path in its plain form

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
  return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

int copy_wide(const wchar_t* text, wchar_t* out, int capacity) {
  const size_t length = wcslen(text);
  if (length >= static_cast<size_t>(capacity)) return -1;
  memcpy(out, text, (length + 1) * sizeof(wchar_t));
  return static_cast<int>(length);
}

}  // namespace

bool reads_as_utf8(const char* bytes, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  bool high = false;
  size_t i = 0;
  while (i < length) {
    const unsigned lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    high = true;
    // The bytes that follow a lead byte, and the range of the first of them:
    // narrower behind E0 and F0 (no overlong form), ED (no surrogate) and
    // F4 (nothing beyond U+10FFFF).
    size_t more = 0;
    unsigned lowest = 0x80, highest = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      more = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2;
      if (lead == 0xe0) lowest = 0xa0;
      if (lead == 0xed) highest = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3;
      if (lead == 0xf0) lowest = 0x90;
      if (lead == 0xf4) highest = 0x8f;
    } else {
      return false;
    }
    if (length - i - 1 < more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned next = p[i + k];
      if (next < lowest || next > highest) return false;
      lowest = 0x80;
      highest = 0xbf;
    }
    i += more + 1;
  }
  return high;
}

int widen(const char* bytes, size_t length, wchar_t* out, int capacity) {
  if (capacity < 1 || length > INT_MAX) return -1;
  if (length == 0) {
    out[0] = 0;
    return 0;
  }
  const UINT code_page = reads_as_utf8(bytes, length) ? CP_UTF8 : CP_ACP;
  const int units =
      MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(length), out, capacity - 1);
  if (units <= 0) return -1;
  out[units] = 0;
  return units;
}

int system_path(const wchar_t* name, wchar_t* out, int capacity) {
  if (starts_with(name, L"\\\\?\\")) return copy_wide(name, out, capacity);
  // The full path is made behind room for the longest prefix, "\\?\UNC\".
  constexpr int room = 8;
  if (capacity <= room) return -1;
  wchar_t* full = out + room;
  const DWORD length = GetFullPathNameW(name, static_cast<DWORD>(capacity - room), full, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(capacity - room)) return -1;
  // Short paths and the devices go as the script named them, so that the
  // system reads them as it always has.
  if (length <= plain_path_limit || starts_with(full, L"\\\\.\\"))
    return copy_wide(name, out, capacity);
  // The "\\?\" form is taken as it stands: no '/' may remain in it.
  for (wchar_t* c = full; *c != 0; ++c)
    if (*c == L'/') *c = L'\\';
  if (full[0] == L'\\' &&
      full[1] == L'\\') {  // \\server\share\... becomes \\?\UNC\server\share\...
    memmove(out + room, full + 2, (length - 1) * sizeof(wchar_t));
    memcpy(out, L"\\\\?\\UNC\\", room * sizeof(wchar_t));
    return static_cast<int>(length - 2 + room);
  }
  memmove(out + 4, full, (length + 1) * sizeof(wchar_t));
  memcpy(out, L"\\\\?\\", 4 * sizeof(wchar_t));
  return static_cast<int>(length + 4);
}

int system_name(const char* name, wchar_t* out) {
  wchar_t wide[wide_path_capacity];
  if (widen(name, strlen(name), wide, wide_path_capacity) < 0) return -1;
  return system_path(wide, out, wide_path_capacity);
}

int utf8_of(const wchar_t* text, char* out, int capacity) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr);
  return bytes > 0 ? bytes - 1 : -1;
}

bool utf8_arguments(int& argc, char**& argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  int startup = 0;
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || wide == nullptr || count < 1)
    return false;
  char** arguments = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (arguments == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    arguments[i] = size > 0 ? static_cast<char*>(malloc(static_cast<size_t>(size))) : nullptr;
    if (arguments[i] == nullptr || utf8_of(wide[i], arguments[i], size) < 0) return false;
  }
  argc = count;
  argv = arguments;
  return true;
}

}  // namespace tresk
