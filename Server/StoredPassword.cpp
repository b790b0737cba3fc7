/*
 * Stores a password text as a salted PBKDF2-HMAC-SHA256 key in the form
 * pbkdf2-sha256$<iterations>$<salt hex>$<key hex>, and checks a text against such a string by
 * deriving the key again with its salt and count. Split is the one parser of the stored form,
 * shared by matching and by IsStoredPassword.
 */
#include "StoredPassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr const char* SCHEME = "pbkdf2-sha256";
constexpr int ITERATIONS = 100000;
constexpr int SALT_BYTES = 16;
constexpr int KEY_BYTES = 32;
// A stored count above this is refused, so one stored string cannot demand unbounded work per
// check.
constexpr int MAX_ITERATIONS = 10000000;

std::string Hex(const std::vector<unsigned char>& ABytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : ABytes) {
    text += DIGITS[b >> 4];
    text += DIGITS[b & 15];
  }
  return text;
}

std::vector<unsigned char> Unhex(const std::string& AText) {
  // Only lowercase, even-length, non-empty hex is read; anything else gives an empty vector, which
  // Split refuses.
  if (AText.empty() || AText.size() % 2 != 0 || AText.find_first_not_of("0123456789abcdef") != std::string::npos)
    return {};
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < AText.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(AText.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<unsigned char> Derive(const std::string& ADigest, const std::vector<unsigned char>& ASalt, int AIterations,
                                  size_t AKeyBytes) {
  std::vector<unsigned char> key(AKeyBytes);
  if (PKCS5_PBKDF2_HMAC(ADigest.data(), static_cast<int>(ADigest.size()), ASalt.data(), static_cast<int>(ASalt.size()),
                        AIterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return key;
}

struct TStoredParts {
  int Iterations = 0;
  std::vector<unsigned char> Salt;
  std::vector<unsigned char> Key;
};

// False when AText is not in the stored form.
bool Split(const std::string& AText, TStoredParts& AParts) {
  const std::string prefix = std::string(SCHEME) + "$";
  if (AText.rfind(prefix, 0) != 0) return false;
  size_t a = prefix.size(), b = AText.find('$', a), c = b == std::string::npos ? b : AText.find('$', b + 1);
  if (c == std::string::npos) return false;
  const std::string count = AText.substr(a, b - a);
  // At most 8 digits keep stoi within int (99999999 at most), ahead of the range test below.
  if (count.empty() || count.size() > 8 || count.find_first_not_of("0123456789") != std::string::npos) return false;
  AParts.Iterations = std::stoi(count);
  AParts.Salt = Unhex(AText.substr(b + 1, c - b - 1));
  AParts.Key = Unhex(AText.substr(c + 1));
  return AParts.Iterations > 0 && AParts.Iterations <= MAX_ITERATIONS && !AParts.Salt.empty() && !AParts.Key.empty();
}

}  // namespace

std::string StoredPasswordOf(const std::string& ADigest) {
  std::vector<unsigned char> salt(SALT_BYTES);
  if (RAND_bytes(salt.data(), SALT_BYTES) != 1) throw std::runtime_error("no random numbers for a password salt");
  // 16 salt bytes and a 32-byte key give 32 and 64 hex digits.
  return std::string(SCHEME) + "$" + std::to_string(ITERATIONS) + "$" + Hex(salt) + "$" +
         Hex(Derive(ADigest, salt, ITERATIONS, KEY_BYTES));
}

bool StoredPasswordMatches(const std::string& AStored, const std::string& ADigest) {
  TStoredParts parts;
  if (!Split(AStored, parts)) return false;
  // Deriving as many bytes as the stored key holds makes both buffers equal in length for the
  // compare.
  std::vector<unsigned char> key = Derive(ADigest, parts.Salt, parts.Iterations, parts.Key.size());
  // CRYPTO_memcmp takes the same time wherever the bytes first differ.
  return CRYPTO_memcmp(key.data(), parts.Key.data(), key.size()) == 0;
}

bool IsStoredPassword(const std::string& AText) {
  TStoredParts parts;
  return Split(AText, parts);
}
