#include "utf16_evidence.h"

#include <cstddef>
#include <cstdint>

namespace listings_cli {

namespace {

// A line of listings: at least five fields (a spreadsheet drops empty
// cells at the end), so at least four TABs.
constexpr std::size_t kListingTabs = 4;

}  // namespace

bool ReadsAsUtf16(std::string_view after_mark, bool big_endian, bool whole) {
  const std::size_t units = after_mark.size() / 2;
  if (whole && after_mark.size() % 2 != 0) return false;  // an odd last byte
  if (units == 0) return true;
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(after_mark[2 * i]);
    const auto b = static_cast<unsigned char>(after_mark[2 * i + 1]);
    return static_cast<std::uint32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  if (HostReadsListingLine(after_mark)) return false;
  std::size_t structure = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one next (the prefix may cut the pair).
      if (i + 1 == units) break;
      const std::uint32_t low = unit(++i);
      if (low < 0xDC00 || low > 0xDFFF) return false;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      ++structure;
    } else if ((c >= 0xDC00 && c <= 0xDFFF) || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
               c == 0xFFFE || c == 0xFFFF) {
      // A low surrogate with no high one before it; or a control character:
      // a NUL code unit is as foreign to a spreadsheet's text as any other.
      return false;
    }
  }
  return structure > 0;
}

bool HostReadsListingLine(std::string_view bytes) {
  std::size_t tabs = 0;
  for (char c : bytes) {
    if (c == '\0') return false;
    if (c == '\t') {
      ++tabs;
    } else if (c == '\n' || c == '\r') {
      if (tabs >= kListingTabs) return true;
      tabs = 0;
    }
  }
  return tabs >= kListingTabs;
}

}  // namespace listings_cli
