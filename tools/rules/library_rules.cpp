#include "library_rules.h"

#include <cstring>

namespace listings_cli {

std::size_t RecordStart(std::string_view text, std::size_t offset) {
  while (offset < text.size() && text[offset] == '\r') ++offset;
  while (offset < text.size() && text[offset] == '\n') ++offset;
  return offset;
}

FieldCut CutField(std::string_view text, std::size_t offset) {
  const std::size_t size = text.size();
  const std::size_t begin = offset < size ? offset : size;
  std::size_t end = begin;
  while (end < size && !IsFieldEnd(static_cast<unsigned char>(text[end]))) ++end;
  const std::size_t next = end < size && text[end] != '\0' ? end + 1 : end;
  const std::string_view value = TrimSpaces(text.substr(begin, end - begin));
  const std::size_t value_begin = static_cast<std::size_t>(value.data() - text.data());
  return {value_begin, value_begin + value.size(), next};
}

const char* LineEndName(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "LF";
    case LineEnd::kCrLf:
      return "CR LF";
    case LineEnd::kCr:
      return "CR";
    case LineEnd::kNone:
      break;
  }
  return "no line end";
}

std::vector<LineSpan> SplitLines(std::string_view bytes) {
  std::vector<LineSpan> lines;
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  // Room for the LF lines (lone CRs, rare, make it grow).
  std::size_t count = 1;
  for (std::size_t at = 0; at < size; ++at, ++count) {
    const void* lf = std::memchr(data + at, '\n', size - at);
    if (lf == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
  }
  lines.reserve(count);
  std::size_t begin = 0;
  while (begin < size) {
    const void* lf = std::memchr(data + begin, '\n', size - begin);
    std::size_t stop =
        lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    // Lone CRs end lines of their own before the LF.
    const void* cr;
    while ((cr = std::memchr(data + begin, '\r', stop - begin)) != nullptr) {
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
      if (at + 1 == stop && lf != nullptr) break;  // the CR of a CR LF
      lines.push_back({begin, at, LineEnd::kCr});
      begin = at + 1;
    }
    if (lf == nullptr) break;
    if (stop > begin && data[stop - 1] == '\r') {
      lines.push_back({begin, stop - 1, LineEnd::kCrLf});
    } else {
      lines.push_back({begin, stop, LineEnd::kLf});
    }
    begin = stop + 1;
  }
  if (begin < size || lines.empty()) lines.push_back({begin, size, LineEnd::kNone});
  return lines;
}

int DatePieceSpans(std::string_view date, std::size_t (*spans)[2], int most) {
  int count = 0;
  std::size_t i = 0;
  const std::size_t n = date.size();
  while (i < n && count < most) {
    while (i < n && date[i] == '/') ++i;
    if (i >= n) break;
    const std::size_t begin = i;
    while (i < n && date[i] != '/') ++i;
    spans[count][0] = begin;
    spans[count][1] = i;
    ++count;
  }
  return count;
}

std::vector<std::string> DatePieces(std::string_view date) {
  std::vector<std::string> pieces;
  std::size_t span[1][2];
  for (std::size_t at = 0; DatePieceSpans(date.substr(at), span, 1) == 1; at += span[0][1])
    pieces.emplace_back(date.substr(at + span[0][0], span[0][1] - span[0][0]));
  return pieces;
}

unsigned DaysInMonth(unsigned month, unsigned year) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > kLastMonth) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsCalendarDate(unsigned day, unsigned month, unsigned year) {
  return day >= 1 && day <= DaysInMonth(month, year);
}

const char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == c) return 0x80 + k;  // c is 0x80 or more: the 0s never match
  return -1;
}

std::size_t Utf8Sequence(std::string_view bytes, std::size_t i, std::size_t* seen, char32_t* code) {
  *seen = 1;
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  int more = 0;
  char32_t c = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k <= more; ++k) {
    *seen = static_cast<std::size_t>(k);
    const std::size_t at = i + static_cast<std::size_t>(k);
    if (at >= bytes.size()) return 0;
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b < low || b > high) return 0;
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (b & 0x3Fu);
  }
  *code = c;
  return static_cast<std::size_t>(more) + 1;
}

}  // namespace listings_cli
