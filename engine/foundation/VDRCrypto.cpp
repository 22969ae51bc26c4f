/*
 * Turns an algorithm value into its cipher factory and hash class through a fixed table, and holds
 * passwords so that their text is overwritten when it is replaced, moved from or destroyed.
 */
#include "engine/foundation/VDRCrypto.h"

#include <crypto++/misc.h>

#include "engine/foundation/VDRCipherAlgorithms.h"

namespace {

// Gives each cipher class a plain function of the same signature, which the table can store as a
// pointer.
template <class C>
std::unique_ptr<TCipher> create_cipher() {
  return std::make_unique<C>();
}

// Indexed by the enum value, so the order must match TVDRCryptoAlgorithm: craTwofish_256 is 6 and
// finds Twofish with RipeMD256.
const TVDRCryptoAlgorithmInfo kAlgorithms[] = {
    {create_cipher<TCipher_Rijndael>, THash_RipeMD128::Class}, {create_cipher<TCipher_Rijndael>, THash_RipeMD256::Class},
    {create_cipher<TCipher_1DES>, THash_RipeMD128::Class},     {create_cipher<TCipher_3TDES>, THash_RipeMD128::Class},
    {create_cipher<TCipher_Blowfish>, THash_RipeMD256::Class}, {create_cipher<TCipher_Twofish>, THash_RipeMD128::Class},
    {create_cipher<TCipher_Twofish>, THash_RipeMD256::Class},  {create_cipher<TCipher_Square>, THash_RipeMD128::Class}};

}  // namespace

const TVDRCryptoAlgorithmInfo& VDRCryptoAlgorithmInfo(TVDRCryptoAlgorithm algorithm) { return kAlgorithms[algorithm]; }

namespace vdr {
void wipe_string(std::string& text) noexcept {
  CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(text.data()), text.capacity());
  text.clear();
}
}  // namespace vdr

TVDRPassword::TVDRPassword(std::string password, TVDRCryptoAlgorithm algorithm)
    : Password(std::move(password)), CryptoAlgorithm(algorithm) {
  // Moving a short string may copy its characters and leave them in the source, so the parameter
  // is wiped too.
  vdr::wipe_string(password);
}

TVDRPassword::TVDRPassword(const TVDRPassword& other) = default;

TVDRPassword::TVDRPassword(TVDRPassword&& other) noexcept
    : Password(std::move(other.Password)), CryptoAlgorithm(other.CryptoAlgorithm) {
  vdr::wipe_string(other.Password);
}

TVDRPassword& TVDRPassword::operator=(const TVDRPassword& other) {
  if (this != &other) {
    // Wiped before the assignment, which may release the old buffer with the text still in it.
    vdr::wipe_string(Password);
    Password = other.Password;
    CryptoAlgorithm = other.CryptoAlgorithm;
  }
  return *this;
}

TVDRPassword& TVDRPassword::operator=(TVDRPassword&& other) noexcept {
  // Without this test a self-move would wipe the password it should keep.
  if (this != &other) {
    vdr::wipe_string(Password);
    Password = std::move(other.Password);
    CryptoAlgorithm = other.CryptoAlgorithm;
    vdr::wipe_string(other.Password);
  }
  return *this;
}

TVDRPassword::~TVDRPassword() { vdr::wipe_string(Password); }
