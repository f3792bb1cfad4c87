#include "channels/names.h"

#include "formats/chars.h"
#include "target.h"

namespace tresk {

namespace {

bool is_directory_separator(char c) {
  return c == '\\' || c == '/';
}

// Where the base name begins: behind the last directory separator, or, when
// there is none, behind the last ':' (a drive).
size_t base_name_start(const char* name, size_t length) {
  for (size_t i = length; i > 0; --i)
    if (is_directory_separator(name[i - 1])) return i;
  for (size_t i = length; i > 0; --i)
    if (name[i - 1] == ':') return i;
  return 0;
}

// Steps one character of the stem. Returns true when the carry moves on to
// the character on its left; `was_last` tells whether the character stood at
// the last value of its class.
bool step_character(char& c, bool& was_last) {
  unsigned char u = static_cast<unsigned char>(c);
  was_last = false;
  if (!is_digit(u) && !is_upper(u) && !is_lower(u)) {
    c = 'A';  // no class: becomes 'A', and the carry goes on
    return true;
  }
  char first = is_digit(u) ? '0' : is_upper(u) ? 'A' : 'a';
  char last = is_digit(u) ? '9' : is_upper(u) ? 'Z' : 'z';
  if (c != last) {
    c = static_cast<char>(u + 1);
    return false;
  }
  c = first;
  was_last = true;
  return true;
}

}  // namespace

void store_name(Channel& channel, const char* name) {
  size_t length = 0;
  while (length < text_limit && name[length] != 0) {
    channel.name[length] = name[length];
    ++length;
  }
  channel.name[length] = 0;
}

NameStep count_up_name(Channel& channel) {
  char* name = channel.name;
  size_t length = strlen(name);
  size_t base = base_name_start(name, length);
  size_t stem_end = length;
  for (size_t i = length; i > base + 1; --i) {  // a '.' that begins the base name is no extension
    if (name[i - 1] == '.') {
      stem_end = i - 1;
      break;
    }
  }
  if (stem_end == base) return NameStep::fresh;  // no stem: the name names no file anyway
  bool every_one_at_last = true;
  for (size_t i = stem_end; i > base; --i) {
    bool was_last = false;
    bool carries_on = step_character(name[i - 1], was_last);
    every_one_at_last = every_one_at_last && was_last;
    if (!carries_on) return NameStep::fresh;
  }
  return every_one_at_last ? NameStep::exhausted : NameStep::fresh;
}

NameStep set_channel_name(Channel& channel, const char* argument) {
  if (channel.count_mode == CountMode::counting) return count_up_name(channel);
  store_name(channel, argument);
  if (channel.count_mode == CountMode::armed) channel.count_mode = CountMode::counting;
  return NameStep::fresh;
}

}  // namespace tresk
