#include "utils/checksum.h"

#include <nettle/md5.h>
#include <nettle/sha2.h>

namespace utils {

namespace {

template <size_t N>
std::string Hex(const uint8_t (&digest)[N]) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace

std::string Sha256Hex(const std::vector<std::string_view>& pieces) {
  sha256_ctx context;
  sha256_init(&context);
  for (std::string_view piece : pieces) {
    sha256_update(&context, piece.size(), reinterpret_cast<const uint8_t*>(piece.data()));
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return Hex(digest);
}

std::string Md5Hex(const std::vector<std::string_view>& pieces) {
  md5_ctx context;
  md5_init(&context);
  for (std::string_view piece : pieces) md5_update(&context, piece.size(), reinterpret_cast<const uint8_t*>(piece.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  return Hex(digest);
}

}  // namespace utils
