// The SHA-256 of the POSIX and Windows hosts, from a vetted library of the
// system opened at the first digest, so that a run that keeps no sums
// neither loads it nor pays for it at start. Each host has its own source:
// POSIX opens OpenSSL's libcrypto with dlopen, Windows the system's CNG
// from bcrypt.dll with LoadLibrary.
#pragma once

#include <vector>

#include "host/host.h"

namespace tresk {

class Sha256Library {
 public:
  Sha256Library() = default;
  Sha256Library(const Sha256Library&) = delete;
  Sha256Library& operator=(const Sha256Library&) = delete;
  ~Sha256Library();

  // As Host::digest_begin, digest_update and digest_finish.
  native_int begin();
  bool update(native_int digest, const uint8_t* bytes, size_t count);
  bool finish(native_int digest, uint8_t* sum);

 private:
  bool load();
  // The state of a digest that begin handed out, or nullptr for a number
  // it did not hand out or whose digest is finished.
  void* state_of(native_int digest) const {
    if (digest <= 0 || static_cast<size_t>(digest) > states_.size()) return nullptr;
    return states_[static_cast<size_t>(digest) - 1];
  }
  // Keeps a new digest's state in the first free slot; returns its number.
  native_int keep(void* state) {
    for (size_t slot = 0; slot < states_.size(); ++slot) {
      if (states_[slot] == nullptr) {
        states_[slot] = state;
        return static_cast<native_int>(slot + 1);
      }
    }
    states_.push_back(state);
    return static_cast<native_int>(states_.size());
  }

  struct Calls;  // the library's calls, and what it keeps for every digest
  void* library_ = nullptr;
  bool tried_ = false;
  Calls* calls_ = nullptr;
  std::vector<void*> states_;  // digest n is states_[n - 1]; nullptr once finished
};

}  // namespace tresk
