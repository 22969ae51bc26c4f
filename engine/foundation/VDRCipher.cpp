/*
 * Codes byte runs of any length in place, chaining whole blocks through a feedback register and
 * leaving the block primitive to derived classes. InitKey hashes the password and hands the digest
 * to Init, which wipes old state, sets the key and loads both the start vector and the register.
 * EncodeBuffer and DecodeBuffer then advance that register across blocks and calls until Done puts
 * the vector back. Both directions must therefore see the same pieces in the same order, and
 * keying must come first.
 */
#include "engine/foundation/VDRCipher.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <crypto++/misc.h>

namespace {

// Stores that must happen although nothing reads them afterwards.
void overwrite(std::vector<uint8_t>& area, uint8_t value) {
  std::memset(area.data(), value, area.size());
  // The empty assembly statement claims to read the area, so the compiler cannot drop the memset
  // as a dead store.
  asm volatile("" : : "r"(area.data()) : "memory");
}

}  // namespace

int64_t TProtection::CodeBuffer(void* buffer, int64_t size, TPAction action) {
  CodeInit(action);
  CodeBuf(buffer, size, action);
  CodeDone(action);
  return size;
}

ECipherException::ECipherException(int32_t error_code, std::string message)
    : Exception(std::move(message)), FErrorCode(error_code) {}

void XORBuffers(const void* a, const void* b, int64_t size, void* dest) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  auto* pd = static_cast<uint8_t*>(dest);
  for (int64_t i = 0; i < size; ++i) pd[i] = pa[i] ^ pb[i];
}

TCipher::TCipher(const TCipherContext& context)
    : FContext(context),
      FHashClass(THash_RipeMD256::Class()),
      FBuffer(static_cast<size_t>(context.BufSize)),
      FVector(static_cast<size_t>(context.BufSize)),
      FFeedback(static_cast<size_t>(context.BufSize)) {
  WipeBuffers();
}

TCipher::~TCipher() { WipeBuffers(); }

void TCipher::WipeBuffers() {
  FFlags &= ~(kKeyDerived | kInitialized);
  for (uint8_t pass : {0xAA, 0x55}) {
    overwrite(FVector, pass);
    overwrite(FFeedback, pass);
    overwrite(FBuffer, pass);
  }
  // The last fill of the vector matters: without an ivector, InitEnd enciphers exactly these bytes
  // to make the start vector.
  overwrite(FVector, 0xFF);
  overwrite(FFeedback, 0xFF);
  overwrite(FBuffer, 0);
}

void TCipher::Protect() {
  WipeBuffers();
  WipeKey();
}

void TCipher::SetHashClass(THashClass hash_class) {
  if (!hash_class) hash_class = THash_RipeMD256::Class();
  if (hash_class != FHashClass) FHash.reset();
  FHashClass = hash_class;
}

THash& TCipher::HashObject() {
  if (!FHash) FHash = FHashClass->Create();
  return *FHash;
}

void TCipher::InitKey(std::string_view key, const void* ivector) {
  THash& hash = HashObject();
  hash.Init();
  hash.Calc(key.data(), static_cast<int64_t>(key.size()));
  hash.Done();
  const int32_t size = std::min(hash.DigestKeySize(), FContext.KeySize);
  Init(hash.DigestKey(), size, ivector);
  // Enciphering the digest moves the register, so Done must follow; otherwise the first real
  // buffer would not start from the vector.
  EncodeBuffer(hash.DigestKey(), hash.DigestKey(), hash.DigestKeySize());
  Done();
  // Set last, because Init clears this flag through Protect.
  FFlags |= kKeyDerived;
}

void TCipher::Init(const void* key, int32_t size, const void* ivector) {
  FFlags &= ~kInitialized;
  Protect();
  SetKey(static_cast<const uint8_t*>(key), std::clamp(size, 0, FContext.KeySize));
  InitEnd(ivector);
}

void TCipher::InitEnd(const void* ivector) {
  // The ivector may be the vector area itself, hence memmove. Protect has already filled that area
  // with 0xFF by then, so it stays so and is not enciphered.
  if (ivector)
    std::memmove(FVector.data(), ivector, FVector.size());
  else
    Encode(FVector.data());
  FFeedback = FVector;
  FFlags |= kInitialized;
}

void TCipher::CheckInitialized() const {
  if (!(FFlags & kInitialized))
    throw ECipherException(3, std::string(ClassName()) + " is not initialized call Init() or InitKey() before.");
}

void TCipher::EncodeBuffer(const void* source, void* dest, int64_t data_size) {
  CheckInitialized();
  const auto b = static_cast<int64_t>(FContext.BufSize);
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  uint8_t* f = FFeedback.data();
  for (; data_size >= b; data_size -= b, in += b, out += b) {
    XORBuffers(in, f, b, out);
    Encode(out);
    XORBuffers(f, out, b, f);
  }
  // A tail shorter than a block is xored with the enciphered register, so its length is kept. With
  // 16-byte blocks, 20 bytes make one loop pass and a 4-byte tail.
  if (data_size > 0) {
    std::memcpy(FBuffer.data(), f, static_cast<size_t>(b));
    Encode(FBuffer.data());
    XORBuffers(in, FBuffer.data(), data_size, out);
    XORBuffers(f, FBuffer.data(), b, f);
  }
}

void TCipher::DecodeBuffer(const void* source, void* dest, int64_t data_size) {
  CheckInitialized();
  const auto b = static_cast<int64_t>(FContext.BufSize);
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  uint8_t* f = FFeedback.data();
  std::array<uint8_t, 64> block;
  for (; data_size >= b; data_size -= b, in += b, out += b) {
    // When coding in place, writing out destroys the ciphertext that the register still needs, so
    // it is copied first. The block size must not exceed the 64 bytes of this copy.
    std::memcpy(block.data(), in, static_cast<size_t>(b));
    std::memcpy(FBuffer.data(), in, static_cast<size_t>(b));
    Decode(FBuffer.data());
    XORBuffers(FBuffer.data(), f, b, out);
    XORBuffers(f, block.data(), b, f);
  }
  if (data_size > 0) {
    std::memcpy(FBuffer.data(), f, static_cast<size_t>(b));
    // Encode here too: xoring with the same enciphered register undoes the tail.
    Encode(FBuffer.data());
    XORBuffers(in, FBuffer.data(), data_size, out);
    XORBuffers(f, FBuffer.data(), b, f);
  }
  CryptoPP::SecureWipeBuffer(block.data(), block.size());
}

void TCipher::Done() {
  if (FFeedback != FVector) {
    FBuffer = FFeedback;
    FFeedback = FVector;
  }
}

void TCipher::CodeInit(TPAction action) {
  // With paCalc the register runs on from one CodeBuffer call to the next; other actions start
  // each call from the vector.
  if (action != paCalc) Done();
}

void TCipher::CodeDone(TPAction action) {
  if (action != paCalc) Done();
}

void TCipher::CodeBuf(void* buffer, int64_t size, TPAction action) {
  if (action == paDecode)
    DecodeBuffer(buffer, buffer, size);
  else
    EncodeBuffer(buffer, buffer, size);
}
