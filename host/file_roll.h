// The roll of files that a host keeps for a run (Host::roll_file): one
// entry per file, under the first name it was given, in the order they
// came. Host code, outside the core: it takes memory as the roll grows,
// a name and a few words per file.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace tresk {

class FileRoll {
 public:
  int add(const FileIdentity& identity, const char* name) {
    const Key key{identity.volume, identity.index};
    if (!known_.emplace(key, entries_.size()).second) return 0;
    entries_.push_back(Entry{identity, name});
    return 1;
  }

  const char* at(size_t index, FileIdentity& identity) const {
    if (index >= entries_.size()) return nullptr;
    identity = entries_[index].identity;
    return entries_[index].name.c_str();
  }

 private:
  using Key = std::pair<uint64_t, uint64_t>;
  struct Entry {
    FileIdentity identity;
    std::string name;
  };
  std::map<Key, size_t> known_;
  std::vector<Entry> entries_;
};

}  // namespace tresk
