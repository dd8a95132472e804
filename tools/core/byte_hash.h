// A 32-bit hash of a run of bytes, for the tool's tables of names and its
// stand-ins for titles: eight bytes a step, each step a multiply, so that a
// 40-byte title costs six multiplies rather than forty in a chain.
#ifndef LISTINGS_TOOLS_CORE_BYTE_HASH_H
#define LISTINGS_TOOLS_CORE_BYTE_HASH_H

#include <cstdint>
#include <cstring>
#include <string_view>

namespace listings_cli {

inline std::uint32_t HashBytes(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t size = bytes.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  for (; size >= 8; p += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // The last 0 to 7 bytes as one word: the last eight of a longer run (the
  // size is in the hash already), else byte by byte. Every bit is then mixed
  // into the low ones, which a table's slot takes.
  std::uint64_t tail = 0;
  if (size != 0 && bytes.size() >= 8) {
    std::memcpy(&tail, bytes.data() + bytes.size() - 8, 8);
  } else {
    for (std::size_t i = 0; i < size; ++i)
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  h = (h ^ tail) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

}  // namespace listings_cli

#endif
