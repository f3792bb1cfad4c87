// The byte routines of the C library that the core uses. Hosted builds take
// them from the library; the freestanding build's host supplies them.
#pragma once

#include <stddef.h>

#if __STDC_HOSTED__
#include <string.h>
#else
extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
int memcmp(const void* left, const void* right, size_t count);
void* memchr(const void* bytes, int value, size_t count);
void* memset(void* destination, int value, size_t count);
size_t strlen(const char* text);
}
#endif
