#include "library_rules.h"

#include <algorithm>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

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

namespace {

#if defined(__SSE2__) && defined(__GNUC__)
// The delimiters (TAB, CR, LF, NUL) among the 64 bytes at `p`, and the bytes
// above 0x7F, one bit a byte.
struct BlockMarks {
  std::uint64_t delimiters, highs;
};
BlockMarks MarkBlock(const char* p) {
  std::uint64_t delimiters = 0, highs = 0;
  for (std::size_t b = 0; b < 4; ++b) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
    // TAB and CR are the only bytes that give CR with bit 2 set.
    const __m128i tab_or_cr =
        _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x04)), _mm_set1_epi8('\r'));
    const __m128i lf_or_nul = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                           _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    delimiters |= static_cast<std::uint64_t>(
                      static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(tab_or_cr, lf_or_nul))))
                  << (16 * b);
    highs |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(bytes)))
             << (16 * b);
  }
  return {delimiters, highs};
}
#endif

// The cut from the delimiters' masks where the record lies 64 bytes or more
// before the text's end and no NUL is among its seven; else false, having
// cut nothing. `kept` (may be null): the masks of the block of 64 bytes at
// kept->at, of this text, made by an earlier cut; on success, those of the
// block the record ends in.
bool CutFromMasks(std::string_view text, std::size_t start, RecordCutter::Marks* kept,
                  RecordCut* cut) {
#if defined(__SSE2__) && defined(__GNUC__)
  const char* data = text.data();
  std::size_t ends[7] = {};
  int found = 0;
  std::uint64_t high = 0;
  // The block being taken: its start and marks; `from`: the first of its
  // bytes that is the record's.
  std::size_t block, from = start;
  BlockMarks marks;
  if (kept != nullptr && kept->valid && kept->data == data && start >= kept->at &&
      start < kept->at + 64 && kept->at + 64 <= text.size()) {
    block = kept->at;
    marks = {kept->delimiters, kept->highs};
  } else if (start + 64 <= text.size()) {
    block = start;
    marks = MarkBlock(data + block);
  } else {
    return false;
  }
  for (;;) {
    const unsigned skip = static_cast<unsigned>(from - block);
    std::uint64_t delimiters = marks.delimiters >> skip;
    for (; delimiters != 0 && found < 7; delimiters &= delimiters - 1)
      ends[found++] = from + static_cast<std::size_t>(__builtin_ctzll(delimiters));
    // The record's bytes in this block: up to its seventh delimiter.
    const std::size_t last = found == 7 ? ends[6] - from : 63 - skip;
    high |=
        (marks.highs >> skip) & (last == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1);
    if (found == 7) break;
    block += 64;
    from = block;
    if (block + 64 > text.size()) return false;
    marks = MarkBlock(data + block);
  }
  // A NUL among the seven stops the field scanner there: byte by byte.
  unsigned tabs = 0;
  for (int k = 0; k < 7; ++k) {
    if (data[ends[k]] == '\0') return false;
    tabs += data[ends[k]] == '\t';
  }
  std::size_t begin = start;
  for (int k = 0; k < 7; ++k) {
    const std::size_t end = ends[k];
    // Mostly no space at either end: one test, without a branch on an
    // empty field (its first byte is the delimiter, and so is the last
    // byte looked at).
    const bool spaced = (data[begin] == ' ') | (data[end - (end > begin)] == ' ');
    if (spaced) {
      const std::string_view value = TrimSpaces(text.substr(begin, end - begin));
      const auto value_begin = static_cast<std::size_t>(value.data() - data);
      cut->fields[k] = {value_begin, value_begin + value.size()};
    } else {
      cut->fields[k] = {begin, end};
    }
    begin = end + 1;
  }
  cut->next = ends[6] + 1;
  cut->high_bytes = high != 0;
  // Six TABs, so the seventh delimiter (no NUL) is a CR or LF.
  cut->one_line = tabs == 7 - 1 && data[ends[6]] != '\t';
  if (kept != nullptr) *kept = {data, block, marks.delimiters, marks.highs, true};
  return true;
#else
  (void)text, (void)start, (void)kept, (void)cut;
  return false;
#endif
}

// Field by field, for any record.
RecordCut CutByFields(std::string_view text, std::size_t start) {
  RecordCut cut;
  std::size_t at = start;
  cut.one_line = true;
  for (int k = 0; k < 7; ++k) {
    const FieldCut one = CutField(text, at);
    cut.fields[k] = {one.begin, one.end};
    // Past a delimiter, which a NUL or the text's end is not: the scanner
    // stays put there.
    const bool past = one.next > at && IsFieldEnd(static_cast<unsigned char>(text[one.next - 1]));
    cut.one_line = cut.one_line && past && (text[one.next - 1] == '\t') == (k < 6);
    at = one.next;
  }
  cut.next = at;
  unsigned char any = 0;
  for (std::size_t i = start; i < at; ++i) any |= static_cast<unsigned char>(text[i]);
  cut.high_bytes = any >= 0x80;
  return cut;
}

}  // namespace

RecordCut CutRecord(std::string_view text, std::size_t start) {
  RecordCut cut;
  if (CutFromMasks(text, start, nullptr, &cut)) return cut;
  return CutByFields(text, start);
}

RecordCut RecordCutter::Cut(std::string_view text, std::size_t start) {
  RecordCut cut;
  if (CutFromMasks(text, start, &marks_, &cut)) return cut;
  marks_.valid = false;
  return CutByFields(text, start);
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

#if defined(__SSE2__) && defined(__GNUC__)
namespace {

// Set bits of a mask that has few: no call into the compiler's library
// where the processor has no count of its own.
inline std::size_t FewBits(unsigned bits) {
  std::size_t count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

// The set bits of a mask of line ends, without a branch.
inline std::size_t BitCount(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((bits * 0x0101010101010101ull) >> 56);
}

}  // namespace
#endif

LineEnd TrailingLineEnd(std::string_view text, std::size_t begin, std::size_t end,
                        std::size_t* content_end) {
  LineEnd ending = LineEnd::kNone;
  if (end > begin && text[end - 1] == '\n') {
    ending = end - begin >= 2 && text[end - 2] == '\r' ? LineEnd::kCrLf : LineEnd::kLf;
  } else if (end > begin && text[end - 1] == '\r') {
    ending = LineEnd::kCr;
  }
  *content_end = end - (ending == LineEnd::kCrLf ? 2 : ending == LineEnd::kNone ? 0 : 1);
  return ending;
}

LineCut CutLine(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const std::size_t size = text.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t i = from < size ? from : size;
  std::size_t tabs = 0, nul = kNone;
#if defined(__SSE2__) && defined(__GNUC__)
  // Sixteen bytes at a time: the line ends, the TABs and the NULs of each as masks.
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')))));
    if (nul == kNone) {
      const auto tab =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
      const auto zero =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
      // The bytes before the first line end, and before the first NUL.
      unsigned before = ends != 0 ? (ends & (0u - ends)) - 1u : 0xFFFFu;
      if ((zero & before) != 0) {
        nul = i + static_cast<std::size_t>(__builtin_ctz(zero & before));
        before = (zero & before & (0u - (zero & before))) - 1u;
      }
      tabs += FewBits(tab & before);
    }
    if (ends != 0) {
      i += static_cast<std::size_t>(__builtin_ctz(ends));
      break;
    }
  }
#endif
  for (; i < size; ++i) {
    const char c = data[i];
    if (c == '\n' || c == '\r') break;
    if (nul != kNone) continue;
    if (c == '\t') {
      ++tabs;
    } else if (c == '\0') {
      nul = i;
    }
  }
  LineCut cut{i, i, LineEnd::kNone, tabs, nul == kNone ? i : nul};
  if (i >= size) return cut;
  if (data[i] == '\n') {
    cut.next = i + 1, cut.ending = LineEnd::kLf;
  } else if (i + 1 < size && data[i + 1] == '\n') {
    cut.next = i + 2, cut.ending = LineEnd::kCrLf;
  } else {
    cut.next = i + 1, cut.ending = LineEnd::kCr;
  }
  return cut;
}

std::size_t CountLineEnds(std::string_view text, std::size_t from, std::size_t to) {
  // Every LF, and every CR not followed by an LF (the last byte of the text
  // included): the byte after `to` tells a CR LF from a lone CR, and nothing
  // further is looked at.
  const char* data = text.data();
  const std::size_t size = text.size();
  if (to > size) to = size;
  std::size_t count = 0, i = from;
#if defined(__SSE2__) && defined(__GNUC__)
  // A bit a line end of the 16 bytes at `at` (the test of a CR reads the
  // byte after them), counted 64 bytes to a word; the bytes after the last
  // whole block as the end of the 16 before `to`, masked to those not
  // counted yet, since a record is only a few blocks long.
  const auto ends = [](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i is_lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
    const __m128i is_cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
    const __m128i lone_cr = _mm_andnot_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('\n')), is_cr);
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is_lf, lone_cr))));
  };
  for (; i + 64 <= to && i + 64 < size; i += 64) {
    const char* at = data + i;
    count += BitCount(ends(at) | ends(at + 16) << 16 | ends(at + 32) << 32 | ends(at + 48) << 48);
  }
  for (; i + 16 <= to && i + 16 < size; i += 16) count += BitCount(ends(data + i));
  if (i < to && to >= 16 && to < size) {
    const std::uint64_t uncounted = (0xFFFFu << (16 - (to - i))) & 0xFFFFu;
    count += BitCount(ends(data + to - 16) & uncounted);
    i = to;
  }
#endif
  for (; i < to; ++i)
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'))) ++count;
  return count;
}

std::vector<LineSpan> SplitLines(std::string_view bytes) {
  std::vector<LineSpan> lines;
  ForEachLine(bytes, [&lines](const LineSpan& line) { lines.push_back(line); });
  return lines;
}

namespace {

LineField FieldOf(std::string_view line, std::size_t begin, std::size_t end) {
  const std::string_view value = TrimSpaces(line.substr(begin, end - begin));
  const auto value_begin = static_cast<std::size_t>(value.data() - line.data());
  return {begin, end, value_begin, value_begin + value.size()};
}

}  // namespace

LineFields CutLineFields(std::string_view line) {
  LineFields fields;
  const char* data = line.data();
  const std::size_t size = line.size();
  std::size_t begin = 0;
  const auto tab_at = [&](std::size_t i) {
    if (fields.count < LineFields::kKept) fields.f[fields.count] = FieldOf(line, begin, i);
    ++fields.count;
    begin = i + 1;
  };
  std::size_t i = 0;
#if defined(__SSE2__) && defined(__GNUC__)
  // The TABs of sixteen bytes at a time as a mask; the last bytes as the end
  // of the sixteen before the line's end, masked to those not looked at yet
  // (every line is cut several times: a byte at a time was most of fix's work).
  const auto tabs = [data](std::size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
  };
  for (; i + 16 <= size; i += 16)
    for (unsigned mask = tabs(i); mask != 0; mask &= mask - 1)
      tab_at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
  if (i < size && size >= 16) {
    const std::size_t at = size - 16;
    for (unsigned mask = tabs(at) & (0xFFFFu << (i - at)) & 0xFFFFu; mask != 0; mask &= mask - 1)
      tab_at(at + static_cast<std::size_t>(__builtin_ctz(mask)));
    i = size;
  }
#endif
  for (; i < size; ++i)
    if (data[i] == '\t') tab_at(i);
  if (fields.count < LineFields::kKept) fields.f[fields.count] = FieldOf(line, begin, size);
  ++fields.count;
  return fields;
}

LineFields CutLeadingFields(std::string_view line, std::size_t n) {
  // A byte at a time: the first fields are a few bytes each.
  LineFields fields;
  const std::size_t most = std::min(n, LineFields::kKept);
  for (std::size_t begin = 0; fields.count < most;) {
    std::size_t end = begin;
    while (end < line.size() && line[end] != '\t') ++end;
    fields.f[fields.count++] = FieldOf(line, begin, end);
    if (end == line.size()) break;
    begin = end + 1;
  }
  return fields;
}

CellCut CutCell(std::string_view line, std::size_t offset) {
  const std::size_t tab = line.find('\t', offset);
  const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
  return {FieldOf(line, offset, end), tab == std::string_view::npos ? tab : tab + 1};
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
