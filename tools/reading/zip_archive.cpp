/*
 * Reads a zip archive from its end backwards: Open finds the end record, checks the central
 * directory it points to and turns each directory entry into a ZipMember. Extract goes from such a
 * member to its local header and on to the data, which it copies or inflates and then checks. Both
 * use the same view of the caller's bytes, so Open has to come first. Failures return false with a
 * reason in *error, and a failed Extract may leave part of the member in *out.
 */
#include "zip_archive.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace listings_cli {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;

// Little-endian on any machine; the caller has checked that the bytes are there. Without the cast
// to unsigned char, a byte such as 0x80 could be sign-extended and spoil the higher bits.
std::uint32_t Read16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t Read32(std::string_view b, std::size_t at) {
  return Read16(b, at) | Read16(b, at + 2) << 16;
}

bool Damaged(const std::string& why, std::string* error) {
  *error = "the zip archive is damaged: " + why;
  return false;
}

}  // namespace

bool LooksLikeZip(std::string_view bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

bool ZipArchive::Open(std::string_view bytes, std::string* error) {
  bytes_ = bytes;
  members_.clear();
  if (bytes.size() < kEndSize) return Damaged("it is too short to hold a zip directory", error);
  // The end record: the last one whose comment reaches no further than the
  // end of the bytes.
  std::size_t end = std::string::npos;
  // The comment's length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
  // the end.
  const std::size_t lowest =
      bytes.size() > kEndSize + 0xFFFF ? bytes.size() - kEndSize - 0xFFFF : 0;
  // The decrement is in the test, so offset 0 is still tried and the body never sees a wrapped
  // index: for 22 bytes, at starts as 1 and the body runs once, with 0.
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
    if (Read32(bytes, at) == kEndSignature &&
        at + kEndSize + Read16(bytes, at + 20) <= bytes.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos)
    return Damaged("its directory's end record is missing (is it cut short?)", error);
  const std::uint32_t disk = Read16(bytes, end + 4), directory_disk = Read16(bytes, end + 6);
  const std::uint32_t on_disk = Read16(bytes, end + 8), entries = Read16(bytes, end + 10);
  const std::uint32_t directory_size = Read32(bytes, end + 12);
  const std::uint32_t directory = Read32(bytes, end + 16);
  // All bits set means that the real value is in a ZIP64 record, so this comes before the fields
  // are used as counts or offsets.
  if (entries == 0xFFFF || directory_size == 0xFFFFFFFF || directory == 0xFFFFFFFF) {
    *error =
        "the zip archive is in the ZIP64 form, which is made only for archives of 4 GiB and more";
    return false;
  }
  if (disk != 0 || directory_disk != 0 || on_disk != entries) {
    *error = "the zip archive is split over several files";
    return false;
  }
  // The subtraction cannot wrap once directory <= end is known.
  if (directory > end || directory_size > end - directory)
    return Damaged("its directory lies outside the file", error);
  // An entry takes at least 46 bytes, so a directory of 100 bytes holds no more than 2. This also
  // bounds the reserve below.
  if (entries > directory_size / kCentralSize)
    return Damaged("its directory is shorter than its entries", error);
  members_.reserve(entries);
  std::size_t at = directory;
  const std::size_t stop = directory + directory_size;
  for (std::uint32_t k = 0; k < entries; ++k) {
    if (stop - at < kCentralSize || Read32(bytes, at) != kCentralSignature)
      return Damaged("directory entry " + std::to_string(k + 1) + " is broken", error);
    const std::size_t name = Read16(bytes, at + 28), extra = Read16(bytes, at + 30),
                      comment = Read16(bytes, at + 32);
    // Keeps at <= stop after the step that ends the loop, which the subtractions from stop rely
    // on.
    if (stop - at - kCentralSize < name + extra + comment)
      return Damaged("directory entry " + std::to_string(k + 1) + " runs past the directory",
                     error);
    ZipMember m;
    m.flags = static_cast<std::uint16_t>(Read16(bytes, at + 8));
    m.method = static_cast<std::uint16_t>(Read16(bytes, at + 10));
    m.crc = Read32(bytes, at + 16);
    m.compressed = Read32(bytes, at + 20);
    m.size = Read32(bytes, at + 24);
    m.header = Read32(bytes, at + 42);
    m.name.assign(bytes.substr(at + kCentralSize, name));
    if (m.compressed == 0xFFFFFFFF || m.size == 0xFFFFFFFF || m.header == 0xFFFFFFFF) {
      *error =
          "the zip archive is in the ZIP64 form, which is made only for archives of 4 GiB and more";
      return false;
    }
    if (m.header >= directory) return Damaged("member " + m.name + " lies outside the file", error);
    members_.push_back(std::move(m));
    at += kCentralSize + name + extra + comment;
  }
  return true;
}

// Where names repeat, the first in directory order wins. The pointer is good until the next Open,
// which clears members_.
const ZipMember* ZipArchive::Find(std::string_view name) const {
  for (const ZipMember& m : members_)
    if (m.name == name) return &m;
  return nullptr;
}

bool ZipArchive::Extract(const ZipMember& m, std::string* out, std::string* error) const {
  out->clear();
  const std::string_view b = bytes_;
  if (m.flags & 1) {
    *error = "the workbook is encrypted (" + m.name + " is); save it without a password";
    return false;
  }
  if (m.header > b.size() || b.size() - m.header < kLocalSize ||
      Read32(b, m.header) != kLocalSignature)
    return Damaged("member " + m.name + " has no local header", error);
  // The local header has its own name and extra lengths, which may differ from the directory's, so
  // the data's start is worked out from these.
  const std::size_t data =
      m.header + kLocalSize + Read16(b, m.header + 26) + Read16(b, m.header + 28);
  if (data > b.size() || b.size() - data < m.compressed)
    return Damaged("member " + m.name + " runs past the end of the file", error);
  // For 1000 compressed bytes the limit is 1000 * 256 + 1048576 = 1304576. It is tested before
  // *out is given any room.
  const std::uint64_t most = std::min(kZipMaxMember, m.compressed * kZipRatio + kZipSlack);
  if (m.size > most) {
    *error = "member " + m.name + " of the zip archive would inflate to " + std::to_string(m.size) +
             " bytes from " + std::to_string(m.compressed) +
             ", more than a workbook's part can hold (a zip bomb?)";
    return false;
  }
  const std::string_view packed = b.substr(data, static_cast<std::size_t>(m.compressed));
  if (m.method == 0) {
    if (m.compressed != m.size) return Damaged("stored member " + m.name + " has two sizes", error);
    out->assign(packed);
  } else if (m.method == 8) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // Negative window bits ask zlib for raw deflate data, with no zlib header or trailer, which is
    // how a zip member is stored.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
      *error = "zlib could not start inflating";
      return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    // Grown as it fills, so that a size declared falsely large costs nothing.
    out->resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(m.size, packed.size() * 4 + 4096)));
    int status = Z_OK;
    for (;;) {
      // The buffer is full before the stream has ended, so it doubles, up to m.size: 1000 packed
      // bytes start with 8096, then get 16192. A member of size 0 goes straight to the probe.
      if (z.total_out == out->size()) {
        if (out->size() == m.size) {
          // Full: the stream must end here, with no byte more.
          char probe;
          z.next_out = reinterpret_cast<Bytef*>(&probe);
          z.avail_out = 1;
          status = inflate(&z, Z_FINISH);
          // A byte written to probe means that the stream is longer than declared; this status
          // makes the check after the loop fail.
          if (status != Z_STREAM_END || z.avail_out != 1) status = Z_BUF_ERROR;
          break;
        }
        out->resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(m.size, out->size() * std::uint64_t{2})));
      }
      z.next_out = reinterpret_cast<Bytef*>(&(*out)[z.total_out]);
      z.avail_out = static_cast<uInt>(out->size() - z.total_out);
      status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) break;
      if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    }
    const std::uint64_t made = z.total_out;
    inflateEnd(&z);
    if (status == Z_MEM_ERROR) {
      short_of_memory_ = true;
      *error = "out of memory inflating " + m.name;
      return false;
    }
    if (status != Z_STREAM_END || made != m.size)
      return Damaged("member " + m.name + " does not inflate to its declared " +
                         std::to_string(m.size) + " bytes",
                     error);
    out->resize(static_cast<std::size_t>(made));
  } else {
    *error = "member " + m.name + " of the zip archive is compressed with method " +
             std::to_string(m.method) + ", which only deflate (8) and stored (0) are read";
    return false;
  }
  // Covers stored and inflated members alike. The size fits uInt, since it is at most
  // kZipMaxMember here.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out->data()),
                          static_cast<uInt>(out->size()));
  if (static_cast<std::uint32_t>(crc) != m.crc)
    return Damaged("member " + m.name + " fails its CRC-32 check", error);
  return true;
}

}  // namespace listings_cli
