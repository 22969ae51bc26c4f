#pragma once
// The encryption algorithms a database can name: each a block cipher with
// the hash that turns the password into its key.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/VDRCipher.h"

enum TVDRCryptoAlgorithm : uint8_t {
  craRijndael_128 = 0,
  craRijndael_256 = 1,
  craDES_Single = 2,
  craDES_Triple = 3,
  craBlowfish = 4,
  craTwofish_128 = 5,
  craTwofish_256 = 6,
  craSquare = 7
};

inline constexpr std::array<std::string_view, 8> VDRCryptoAlgorithmNames = {
    "Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple", "Blowfish", "Twofish_128", "Twofish_256", "Square"};

struct TVDRCryptoAlgorithmInfo {
  // A new cipher of the algorithm's class, without a key.
  std::unique_ptr<TCipher> (*CreateCipher)();
  THashClass (*HashClass)();
};

// The cipher class and hash class of a valid algorithm value (0 to 7).
const TVDRCryptoAlgorithmInfo& VDRCryptoAlgorithmInfo(TVDRCryptoAlgorithm algorithm);

// The password of an encrypted database with its algorithm. The text is
// wiped wherever a copy is dropped.
class TVDRPassword {
 public:
  TVDRPassword() = default;
  TVDRPassword(std::string password, TVDRCryptoAlgorithm algorithm);
  TVDRPassword(const TVDRPassword& other);
  TVDRPassword(TVDRPassword&& other) noexcept;
  TVDRPassword& operator=(const TVDRPassword& other);
  TVDRPassword& operator=(TVDRPassword&& other) noexcept;
  ~TVDRPassword();

  std::string Password;
  TVDRCryptoAlgorithm CryptoAlgorithm = craRijndael_128;
};

namespace vdr {
// Overwrites every byte the string holds, also beyond its length, and empties it.
void wipe_string(std::string& text) noexcept;
}  // namespace vdr
