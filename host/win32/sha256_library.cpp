#include "host/sha256_library.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tresk {

// The calls of CNG that a digest needs, as bcrypt.dll exports them; each
// returns an NTSTATUS, which is no error from 0 up.
struct Sha256Library::Calls {
  LONG(WINAPI* open_algorithm)
  (void** algorithm, const wchar_t* name, const wchar_t* provider, ULONG flags);
  LONG(WINAPI* close_algorithm)(void* algorithm, ULONG flags);
  LONG(WINAPI* create_hash)
  (void* algorithm, void** hash, UCHAR* object, ULONG object_size, UCHAR* secret, ULONG secret_size,
   ULONG flags);
  LONG(WINAPI* hash_data)(void* hash, UCHAR* bytes, ULONG count, ULONG flags);
  LONG(WINAPI* finish_hash)(void* hash, UCHAR* sum, ULONG size, ULONG flags);
  LONG(WINAPI* destroy_hash)(void* hash);
  void* algorithm;  // the SHA-256 provider, open while calls_ is set
};

namespace {

template <typename Call>
bool bind(HMODULE library, const char* name, Call& call) {
  FARPROC address = GetProcAddress(library, name);
  call = reinterpret_cast<Call>(reinterpret_cast<void*>(address));
  return address != nullptr;
}

constexpr ULONG most_per_call = 1u << 30;  // a count of one call is 32 bits wide

}  // namespace

Sha256Library::~Sha256Library() {
  if (calls_ != nullptr) {
    for (void* hash : states_)
      if (hash != nullptr) calls_->destroy_hash(hash);
    calls_->close_algorithm(calls_->algorithm, 0);
    delete calls_;
  }
  if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
}

bool Sha256Library::load() {
  if (tried_) return calls_ != nullptr;
  tried_ = true;
  HMODULE library = LoadLibraryW(L"bcrypt.dll");
  library_ = library;
  if (library == nullptr) return false;
  Calls calls{};
  if (!bind(library, "BCryptOpenAlgorithmProvider", calls.open_algorithm) ||
      !bind(library, "BCryptCloseAlgorithmProvider", calls.close_algorithm) ||
      !bind(library, "BCryptCreateHash", calls.create_hash) ||
      !bind(library, "BCryptHashData", calls.hash_data) ||
      !bind(library, "BCryptFinishHash", calls.finish_hash) ||
      !bind(library, "BCryptDestroyHash", calls.destroy_hash))
    return false;
  if (calls.open_algorithm(&calls.algorithm, L"SHA256", nullptr, 0) < 0) return false;
  calls_ = new Calls(calls);
  return true;
}

native_int Sha256Library::begin() {
  if (!load()) return -1;
  void* hash = nullptr;
  // No object buffer: the system keeps the hash's memory itself.
  if (calls_->create_hash(calls_->algorithm, &hash, nullptr, 0, nullptr, 0, 0) < 0) return -1;
  return keep(hash);
}

bool Sha256Library::update(native_int digest, const uint8_t* bytes, size_t count) {
  void* hash = state_of(digest);
  if (hash == nullptr) return false;
  while (count > 0) {
    const ULONG step = count < most_per_call ? static_cast<ULONG>(count) : most_per_call;
    if (calls_->hash_data(hash, const_cast<UCHAR*>(bytes), step, 0) < 0) return false;
    bytes += step;
    count -= step;
  }
  return true;
}

bool Sha256Library::finish(native_int digest, uint8_t* sum) {
  void* hash = state_of(digest);
  if (hash == nullptr) return false;
  const bool done = calls_->finish_hash(hash, sum, sha256_size, 0) >= 0;
  calls_->destroy_hash(hash);
  states_[static_cast<size_t>(digest) - 1] = nullptr;
  return done;
}

}  // namespace tresk
