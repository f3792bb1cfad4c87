// The SHA-256 of the POSIX hosts: OpenSSL's libcrypto, opened with dlopen at
// the first digest, so that a run that keeps no sums neither loads it nor
// pays for it at start.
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
  void* context_of(native_int digest) const;

  struct Calls;
  void* library_ = nullptr;
  bool tried_ = false;
  Calls* calls_ = nullptr;
  std::vector<void*> contexts_;  // digest n is contexts_[n - 1]; nullptr once finished
};

}  // namespace tresk
