/*
 * Wraps three library digests behind THash. A static THashClassInfo per algorithm gives name,
 * digest size and factory, and its address identifies the algorithm. Callers feed data through
 * Calc and finish with Done, which fills the digest and starts afresh.
 */
#include "engine/foundation/VDRHash.h"

// Must precede the md4 header, which offers MD4 only in the Weak namespace.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md4.h>
#include <crypto++/ripemd.h>
#include <crypto++/misc.h>

namespace {

template <class H>
std::unique_ptr<THash> create() {
  return std::make_unique<H>();
}

template <class Library>
std::unique_ptr<CryptoPP::HashTransformation> library_hash() {
  return std::make_unique<Library>();
}

const THashClassInfo md4_class{"THash_MD4", 16, create<THash_MD4>};
const THashClassInfo ripemd128_class{"THash_RipeMD128", 16, create<THash_RipeMD128>};
const THashClassInfo ripemd256_class{"THash_RipeMD256", 32, create<THash_RipeMD256>};

std::unique_ptr<CryptoPP::HashTransformation> library_for(THashClass hash_class) {
  if (hash_class == &md4_class) return library_hash<CryptoPP::Weak::MD4>();
  if (hash_class == &ripemd128_class) return library_hash<CryptoPP::RIPEMD128>();
  return library_hash<CryptoPP::RIPEMD256>();
}

}  // namespace

// The digest buffer is sized from the class record, so DigestKeySize must equal what the library's
// Final writes.
THash::THash(THashClass hash_class) : FClass(hash_class), FDigest(static_cast<size_t>(hash_class->DigestKeySize)) {
  Restart();
}

THash::~THash() { CryptoPP::SecureWipeBuffer(FDigest.data(), FDigest.size()); }

void THash::Restart() { FImpl = library_for(FClass); }

void THash::Init() { Restart(); }

void THash::Calc(const void* data, int64_t data_size) {
  // Zero or negative sizes are ignored, so data may then be null.
  if (data_size > 0) FImpl->Update(static_cast<const CryptoPP::byte*>(data), static_cast<size_t>(data_size));
}

void THash::Done() {
  FImpl->Final(FDigest.data());
  Restart();
}

THash_MD4::THash_MD4() : THash(&md4_class) {}
THashClass THash_MD4::Class() { return &md4_class; }
THash_RipeMD128::THash_RipeMD128() : THash(&ripemd128_class) {}
THashClass THash_RipeMD128::Class() { return &ripemd128_class; }
THash_RipeMD256::THash_RipeMD256() : THash(&ripemd256_class) {}
THashClass THash_RipeMD256::Class() { return &ripemd256_class; }
