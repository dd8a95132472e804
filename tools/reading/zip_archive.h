// A zip archive read from bytes in memory: its central directory, and one
// member's bytes at a time, inflated with zlib's raw inflate (zlib has no
// zip container of its own). Every offset and size read from the archive is
// checked against the bytes, and a member is never inflated past the size
// its directory entry declares nor past a fixed multiple of its compressed
// size, so a damaged or hostile archive is an error, not a crash or a bomb.
// No platform calls: bytes in, bytes out.
#ifndef LISTINGS_TOOLS_ZIP_ARCHIVE_H
#define LISTINGS_TOOLS_ZIP_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace listings_cli {

// A member may inflate to at most this many times its compressed size (plus
// kZipSlack): deflate's best is about 1030, a sheet's XML rarely passes 100.
constexpr std::uint64_t kZipRatio = 256;
constexpr std::uint64_t kZipSlack = std::uint64_t{1} << 20;
// And never to 2 GiB or more, the most the tool reads of any file.
constexpr std::uint64_t kZipMaxMember = (std::uint64_t{1} << 31) - 1;

// Whether `bytes` start as a zip archive does (a local file header, or the
// end record of an empty archive).
bool LooksLikeZip(std::string_view bytes);

struct ZipMember {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t header = 0;  // offset of its local header
};

class ZipArchive {
 public:
  // Reads the central directory of `bytes`, which must outlive the archive.
  // False with the reason ("the zip archive is damaged: ...").
  bool Open(std::string_view bytes, std::string* error);
  const std::vector<ZipMember>& members() const { return members_; }
  // The member named `name` exactly, or null.
  const ZipMember* Find(std::string_view name) const;
  // The member's bytes, checked against its size and CRC-32. False with the
  // reason: encrypted, an unknown method, too large, damaged.
  bool Extract(const ZipMember& member, std::string* out, std::string* error) const;
  // Whether an extraction failed for want of memory.
  bool short_of_memory() const { return short_of_memory_; }

 private:
  std::string_view bytes_;
  std::vector<ZipMember> members_;
  mutable bool short_of_memory_ = false;  // a fact of the reading, not of the archive
};

}  // namespace listings_cli

#endif
