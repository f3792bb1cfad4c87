// The byte routines that the core and the compiler expect of a C library,
// which this build does not have, and the handler of a call to a pure
// virtual function. Built without loop-to-call rewriting, so no routine
// turns into a call of itself.
#include "host/dos/dos_calls.h"
#include "target.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  if (to < from) {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
  } else {
    for (size_t i = count; i > 0; --i) to[i - 1] = from[i - 1];  // overlapping from behind
  }
  return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
  const unsigned char* a = static_cast<const unsigned char*>(left);
  const unsigned char* b = static_cast<const unsigned char*>(right);
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* bytes, int value, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  unsigned char wanted = static_cast<unsigned char>(value);
  for (size_t i = 0; i < count; ++i) {
    if (p[i] == wanted) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

void* memset(void* destination, int value, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(destination);
  unsigned char byte = static_cast<unsigned char>(value);
  for (size_t i = 0; i < count; ++i) to[i] = byte;
  return destination;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Cannot happen in a correct program; ends it with status 255.
void __cxa_pure_virtual() {
  tresk::DosRegisters r = {0x4cff, 0, 0, 0, 0, 0, 0};
  tresk_int21(&r);
}

}  // extern "C"
