// What the tool must know of how the library reads a file, written once.
// Each rule says which behaviour of the library it mirrors; the tests that
// hold the tool's view against the library's, record by record, keep them
// honest. Nothing else in tools/ restates them.
#ifndef LISTINGS_TOOLS_LIBRARY_RULES_H
#define LISTINGS_TOOLS_LIBRARY_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace listings_cli {

// Mirrors the number conversion: the ASCII digits are the only digits.
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Mirrors the field scanner's trim: the spaces (0x20 only, not TAB) around a
// value are not part of it.
inline std::string_view TrimSpaces(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

// Mirrors the field scanner: a field ends at TAB, CR, LF or NUL.
constexpr bool IsFieldEnd(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == 0;
}

// Mirrors the skip before every record: a run of CR bytes, then a run of LF
// bytes. `text` ends where the library's text ends (a NUL ends it too).
std::size_t RecordStart(std::string_view text, std::size_t offset);

// One field as the field scanner cuts it from `offset`: its value
// [begin, end) without the spaces (0x20 only) around it, and where the next
// field starts: past the delimiter, but at a NUL or the end of the text the
// scanner stays put.
struct FieldCut {
  std::size_t begin, end, next;
};
FieldCut CutField(std::string_view text, std::size_t offset);

// A record's seven fields as the field scanner cuts them from `start` (the
// record's first byte, past the line breaks): each value [begin, end)
// without the spaces around it, where the scanner stops (`next`), and
// whether a byte before there is above 0x7F. `one_line`: the record is the
// rest of its line, its first six delimiters TABs, the seventh (at next - 1)
// a CR or LF, no NUL before.
struct FieldSpan {
  std::size_t begin, end;
};
struct RecordCut {
  FieldSpan fields[7];
  std::size_t next;
  bool high_bytes;
  bool one_line;
};
RecordCut CutRecord(std::string_view text, std::size_t start);
// The same cut, record after record through one text: the delimiters'
// masks of the block of 64 bytes a record ends in are kept for the next
// record, which mostly starts in it, so that a byte is marked once. The
// text's bytes that were marked must not change; Forget() when they move.
class RecordCutter {
 public:
  RecordCut Cut(std::string_view text, std::size_t start);
  void Forget() { marks_.valid = false; }

  struct Marks {
    const char* data = nullptr;  // the text they are of
    std::size_t at = 0;          // the block's first byte
    std::uint64_t delimiters = 0, highs = 0;
    bool valid = false;
  };

 private:
  Marks marks_;
};

// Mirrors the record format's line ends: LF, CR LF and a lone CR each end a
// line (the library reads both CR and LF as delimiters).
enum class LineEnd : std::uint8_t { kNone, kLf, kCrLf, kCr };
const char* LineEndName(LineEnd end);  // "LF", "CR LF", "CR" or "no line end"

// A physical line: [begin, end) and its line end. Twelve bytes, one for
// every line of a file held whole: offsets fit in 32 bits, since the
// library reads no file of 2 GiB or more.
struct LineSpan {
  LineSpan() = default;
  LineSpan(std::size_t line_begin, std::size_t line_end, LineEnd line_ending)
      : begin(static_cast<std::uint32_t>(line_begin)),
        end(static_cast<std::uint32_t>(line_end)),
        ending(line_ending) {}
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  // offset of the line end (or of the end of the text)
  LineEnd ending = LineEnd::kNone;
};
// The one line splitter: from `from`, the first line end of `text` (LF,
// CR LF or a lone CR; a CR that is the text's last byte is a lone CR) and
// where the line after it starts. A NUL byte ends no line: it is reported in
// `nul`, and `tabs` counts the TABs before it.
struct LineCut {
  std::size_t end;   // offset of the line end, or text.size() without one
  std::size_t next;  // past the line end (text.size() without one)
  LineEnd ending;
  std::size_t tabs;  // TAB bytes in [from, min(nul, end))
  std::size_t nul;   // offset of the first NUL in [from, end); `end` when none
};
LineCut CutLine(std::string_view text, std::size_t from);
// The line end that ends the whole line [begin, end) of `text`, from its
// last bytes only, as CutLine ends it; *content_end gets where it starts.
LineEnd TrailingLineEnd(std::string_view text, std::size_t begin, std::size_t end,
                        std::size_t* content_end);
// How many lines end in [from, to) of `text` (a CR LF counts where its LF is).
std::size_t CountLineEnds(std::string_view text, std::size_t from, std::size_t to);

// The physical lines of `bytes`, NUL bytes and all; a last line without a
// line end counts; an empty text is one empty line.
std::vector<LineSpan> SplitLines(std::string_view bytes);
// The same lines, each handed to `sink` in order: no table of them is made.
template <typename Sink>
void ForEachLine(std::string_view bytes, Sink&& sink) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t begin = 0, i = 0;
  bool any = false;
  // The line end at `at` (CR or LF): the line before it, and past it.
  const auto end_at = [&](std::size_t at) {
    if (at < begin) return;  // the LF of a CR LF handed out already
    any = true;
    if (data[at] == '\n') {
      sink(LineSpan(begin, at, LineEnd::kLf));
      begin = at + 1;
    } else if (at + 1 < size && data[at + 1] == '\n') {
      sink(LineSpan(begin, at, LineEnd::kCrLf));
      begin = at + 2;
    } else {
      sink(LineSpan(begin, at, LineEnd::kCr));
      begin = at + 1;
    }
  };
#if defined(__SSE2__) && defined(__GNUC__)
  // The line ends of sixteen bytes at a time as a mask (a line is mostly
  // looked at only here, so this is most of a line table's cost).
  const auto ends = [data](std::size_t at) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(b, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\r')))));
  };
  for (; i + 16 <= size; i += 16)
    for (unsigned mask = ends(i); mask != 0; mask &= mask - 1)
      end_at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
#endif
  for (; i < size; ++i)
    if (data[i] == '\n' || data[i] == '\r') end_at(i);
  if (begin < size || !any) sink(LineSpan(begin, size, LineEnd::kNone));
}

// The one field cut of a line (a physical line without its line end): its
// cells are the bytes between TABs, each one's value without the spaces
// around it, as the field scanner trims. NUL bytes are the caller's: fix
// takes them out first, and no record reaches past one.
struct LineField {
  std::size_t cell_begin, cell_end;  // between the TABs
  std::size_t begin, end;            // the value: without the spaces around it
};
struct LineFields {
  static constexpr std::size_t kKept = 8;
  std::size_t count = 0;  // every field of the line: its TABs plus one
  LineField f[kKept];     // the first kKept
  // Field k's value (k < kKept); empty past the line's last field.
  std::string_view Value(std::string_view line, std::size_t k) const {
    return k < count ? line.substr(f[k].begin, f[k].end - f[k].begin) : std::string_view();
  }
  std::string_view Cell(std::string_view line, std::size_t k) const {
    return k < count ? line.substr(f[k].cell_begin, f[k].cell_end - f[k].cell_begin)
                     : std::string_view();
  }
};
LineFields CutLineFields(std::string_view line);
// Only the first `n` fields (n at most kKept), cut the same, and nothing
// after them looked at: `count` is n, or the line's fields if fewer.
LineFields CutLeadingFields(std::string_view line, std::size_t n);
// Cell by cell, for a line of any number of them: the cell that starts at
// `offset`; `next` is past its TAB, or npos after the line's last cell.
struct CellCut {
  LineField field;
  std::size_t next;
};
CellCut CutCell(std::string_view line, std::size_t offset);

// Mirrors the number conversion of columns 1 to 3: white space (space, TAB,
// LF, VT, FF, CR), one sign, digits up to the first other byte; the value
// wraps in 32 bits; no digits give 0.
struct Number {
  std::int32_t value;
  bool digits;     // at least one digit
  bool trailing;   // bytes follow the digits
  bool overflows;  // the digits' value does not fit in 32 signed bits
};
// Inline: fix converts the numbers of every line it repairs.
inline Number ConvertNumber(std::string_view text) {
  Number n{0, false, false, false};
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  std::uint64_t exact = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n.digits = true;
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (exact <= 0xFFFFFFFFull) exact = exact * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  n.trailing = n.digits && i < text.size();
  n.overflows = exact > (negative ? 0x80000000ull : 0x7FFFFFFFull);
  if (negative) value = 0u - value;
  n.value = static_cast<std::int32_t>(value);
  return n;
}

// Mirrors the date's split at '/': a piece is a maximal run of other bytes,
// so empty pieces do not count. Up to `most` pieces as [begin, end) spans;
// returns how many were found (at most `most`).
int DatePieceSpans(std::string_view date, std::size_t (*spans)[2], int most);
std::vector<std::string> DatePieces(std::string_view date);

// Mirrors the record reader's limits: the accepted years, months and days
// (each compared after the value is cut to 16 bits), and the shortest time.
constexpr unsigned kFirstYear = 2001, kLastYear = 2020;
#define LISTINGS_ACCEPTED_YEARS "2001 to 2020"  // the same, for texts made at compile time
constexpr const char* kAcceptedYears = LISTINGS_ACCEPTED_YEARS;
constexpr unsigned FourDigitsAt(const char* t) {
  return ((t[0] - '0') * 1000u) + ((t[1] - '0') * 100u) + ((t[2] - '0') * 10u) + (t[3] - '0');
}
static_assert(FourDigitsAt(LISTINGS_ACCEPTED_YEARS) == kFirstYear &&
                  FourDigitsAt(&LISTINGS_ACCEPTED_YEARS[8]) == kLastYear,
              "the text of the accepted years says kFirstYear to kLastYear");
constexpr unsigned kLastMonth = 12, kLastDay = 31;
constexpr std::size_t kMinTimeWidth = 3;

// Not the library's: it takes any day up to 31. Days in `month` (1-12) of
// `year` in the Gregorian calendar, 0 for another month; and whether the
// date exists.
unsigned DaysInMonth(unsigned month, unsigned year);
bool IsCalendarDate(unsigned day, unsigned month, unsigned year);

// What the host shows of the library's 8-bit texts: Windows-1252. Its bytes
// 0x80 to 0x9F (the rest of the upper half is Latin-1); 0 for the five it
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
extern const char32_t kCp1252High[32];
// The Windows-1252 byte of a character; -1 when it has none.
int Cp1252Byte(char32_t c);
constexpr bool IsUndefinedCp1252(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// UTF-8 decoding, for texts the host would show wrongly: the length of the
// valid sequence at `i` (its character in *code), or 0 with *seen set to the
// bytes before the one that breaks it (at least 1). The second byte's range
// rules out overlong forms, surrogates and values above U+10FFFF.
std::size_t Utf8Sequence(std::string_view bytes, std::size_t i, std::size_t* seen, char32_t* code);

}  // namespace listings_cli

#endif
