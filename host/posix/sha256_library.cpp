#include "host/sha256_library.h"

#include <dlfcn.h>

namespace tresk {

// The few calls of libcrypto that a digest needs, declared here so that the
// build needs no OpenSSL headers; their types are opaque. Its plain SHA-256
// calls are used where it has them: they load none of its providers, which
// keeps some 2 MiB less resident than its EVP calls.
struct Sha256Library::Calls {
  int (*plain_init)(void* state);
  int (*plain_update)(void* state, const void* bytes, size_t count);
  int (*plain_final)(unsigned char* sum, void* state);
  void* (*context_new)();
  void (*context_free)(void* context);
  const void* (*sha256)();
  int (*init)(void* context, const void* kind, void* engine);
  int (*update)(void* context, const void* bytes, size_t count);
  int (*final)(void* context, unsigned char* sum, unsigned int* size);
};

namespace {

// Room for OpenSSL's SHA256_CTX (112 bytes), with some to spare.
struct PlainState {
  alignas(16) unsigned char bytes[256];
};

template <typename Call>
bool bind(void* library, const char* name, Call& call) {
  void* address = dlsym(library, name);
  call = reinterpret_cast<Call>(address);
  return address != nullptr;
}

}  // namespace

Sha256Library::~Sha256Library() {
  if (calls_ != nullptr) {
    for (void* context : states_) {
      if (context == nullptr) continue;
      if (calls_->plain_init != nullptr)
        delete static_cast<PlainState*>(context);
      else
        calls_->context_free(context);
    }
    delete calls_;
  }
  if (library_ != nullptr) dlclose(library_);
}

bool Sha256Library::load() {
  if (tried_) return calls_ != nullptr;
  tried_ = true;
  library_ = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) return false;
  Calls calls{};
  if (!bind(library_, "SHA256_Init", calls.plain_init) ||
      !bind(library_, "SHA256_Update", calls.plain_update) ||
      !bind(library_, "SHA256_Final", calls.plain_final))
    calls.plain_init = nullptr;
  if (calls.plain_init != nullptr) {
    calls_ = new Calls(calls);
    return true;
  }
  if (!bind(library_, "EVP_MD_CTX_new", calls.context_new) ||
      !bind(library_, "EVP_MD_CTX_free", calls.context_free) ||
      !bind(library_, "EVP_sha256", calls.sha256) ||
      !bind(library_, "EVP_DigestInit_ex", calls.init) ||
      !bind(library_, "EVP_DigestUpdate", calls.update) ||
      !bind(library_, "EVP_DigestFinal_ex", calls.final))
    return false;
  calls_ = new Calls(calls);
  return true;
}

native_int Sha256Library::begin() {
  if (!load()) return -1;
  if (calls_->plain_init != nullptr) {
    auto* state = new PlainState;
    if (calls_->plain_init(state->bytes) != 1) {
      delete state;
      return -1;
    }
    return keep(state);
  }
  void* context = calls_->context_new();
  if (context == nullptr) return -1;
  if (calls_->init(context, calls_->sha256(), nullptr) != 1) {
    calls_->context_free(context);
    return -1;
  }
  return keep(context);
}

bool Sha256Library::update(native_int digest, const uint8_t* bytes, size_t count) {
  void* context = state_of(digest);
  if (context == nullptr) return false;
  if (calls_->plain_init != nullptr)
    return calls_->plain_update(static_cast<PlainState*>(context)->bytes, bytes, count) == 1;
  return calls_->update(context, bytes, count) == 1;
}

bool Sha256Library::finish(native_int digest, uint8_t* sum) {
  void* context = state_of(digest);
  if (context == nullptr) return false;
  bool done = false;
  if (calls_->plain_init != nullptr) {
    done = calls_->plain_final(sum, static_cast<PlainState*>(context)->bytes) == 1;
    delete static_cast<PlainState*>(context);
  } else {
    unsigned int size = 0;
    done = calls_->final(context, sum, &size) == 1 && size == sha256_size;
    calls_->context_free(context);
  }
  states_[static_cast<size_t>(digest) - 1] = nullptr;
  return done;
}

}  // namespace tresk
