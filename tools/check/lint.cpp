/*
 * Finds what is legal but doubtful in a listings file and appends a warning for it to the caller's
 * list. Two paths run side by side. For records, PlainRecord is a cheap test for the common case
 * with nothing to report, and LintRecord runs the date, time, duration and text checks on the
 * fields as written, set against the values the host read from them. For raw lines,
 * LineLint::Check looks at field counts, line ends and stray bytes. Some findings build up over
 * the whole file, in TextTally and in LineLint's counters, so TextTallyWarning and LineLint::Notes
 * belong after the last record and line.
 */
#include "lint.h"

#include <cstdio>
#include <cstring>

#include "format_advice.h"
#include "record_errors.h"
#include "text_encoding.h"
#include "written_values.h"

namespace listings_cli {

namespace {

const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
// Indexed by a piece's place in the date, so the order has to stay day, month, year.
const char* const kPieceNames[3] = {"day", "month", "year"};

// Bit 7 of each byte of `w` set where the byte is '/', and where it is not
// an ASCII digit (no carry crosses a byte).
inline std::uint64_t SlashBytes(std::uint64_t w) {
  // The XOR turns a '/' into a zero byte. Adding 7F to the low seven bits carries into bit 7 for
  // every nonzero value, and OR-ing x covers bytes from 80 up, so after the inversion only slashes
  // keep bit 7. With bit 7 masked off first, a sum is at most FE and cannot spill into the next
  // byte.
  const std::uint64_t x = w ^ 0x2F2F2F2F2F2F2F2Full;
  return ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
}
inline std::uint64_t NonDigitBytes(std::uint64_t w) {
  // The XOR maps '0' to '9' onto 0 to 9. Adding 76 then leaves bit 7 clear up to 9 (09 + 76 = 7F)
  // and sets it from 10 on (0A + 76 = 80); OR-ing v catches bytes from 80 up.
  const std::uint64_t v = w ^ 0x3030303030303030ull;
  return (((v & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | v) & 0x8080808080808080ull;
}

}  // namespace

// Judges the shape alone: three runs of one to four digits with two slashes between them.
// 99/99/9999 passes, so callers must still hold the day against the calendar.
bool PlainDate(std::string_view date) {
  const std::size_t n = date.size();
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Eight bytes is the least both copies can read without leaving the text, and 14 is the longest
  // plain date (4+1+4+1+4). The bit positions below hold only on a little-endian machine;
  // elsewhere, and for dates of five to seven bytes, the loop further down applies the same rule.
  if (n >= 8 && n <= 14) {
    // Two words, the first eight bytes and the last eight (they overlap):
    // digits and slashes only, and where the slashes are.
    std::uint64_t low, high;
    std::memcpy(&low, date.data(), 8);
    std::memcpy(&high, date.data() + n - 8, 8);
    const std::uint64_t low_slashes = SlashBytes(low), high_slashes = SlashBytes(high);
    // A slash is a non-digit too, so the slash bits are taken out before anything left over
    // rejects the date.
    if (((NonDigitBytes(low) & ~low_slashes) | (NonDigitBytes(high) & ~high_slashes)) != 0)
      return false;
    // A bit a slash, by its place in the date (bit 7 of byte k is bit 8k + 7).
    std::uint32_t at = 0;
    for (std::uint64_t m = low_slashes; m != 0; m &= m - 1)
      at |= 1u << (static_cast<unsigned>(__builtin_ctzll(m)) / 8);
    // Byte k of the high word is byte n - 8 + k of the date. A slash in the overlap sets the same
    // bit from both words and so counts once: in 12/03/2024 (n = 10) the high word sees slashes at
    // 0 and 3, which are places 2 and 5 again.
    for (std::uint64_t m = high_slashes; m != 0; m &= m - 1)
      at |= 1u << (n - 8 + static_cast<unsigned>(__builtin_ctzll(m)) / 8);
    // `at & (at - 1)` drops the lowest set bit, so zero here means there was just one slash.
    if (at == 0 || (at & (at - 1)) == 0) return false;
    const std::uint32_t rest = at & (at - 1);
    if ((rest & (rest - 1)) != 0) return false;  // more than two
    const std::size_t first = static_cast<std::size_t>(__builtin_ctz(at));
    const std::size_t second = static_cast<std::size_t>(__builtin_ctz(rest));
    // Each unsigned comparison tests for a run of 1 to 4: an empty run wraps to a huge number and
    // fails. For 12/03/2024, with slashes at 2 and 5, the three values are 1, 1 and 3.
    return first - 1 < 4 && second - first - 2 < 4 && n - second - 2 < 4;
  }
#endif
  if (n < 5 || n > 14) return false;
  std::size_t slash[2] = {0, 0};
  int slashes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = date[i];
    if (c == '/') {
      // Turning away a third slash also keeps the write to `slash` within its two places.
      if (slashes == 2) return false;
      slash[slashes++] = i;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  // Each run one to four digits long.
  return slashes == 2 && slash[0] - 1 < 4 && slash[1] - slash[0] - 2 < 4 && n - slash[1] - 2 < 4;
}

namespace {

// The common time: HHMM of a real time of day.
bool PlainTime(std::string_view t) {
  // The size test comes first because the digit tests index four bytes. 2359 passes; 2400 and 1260
  // do not.
  return t.size() == 4 && IsDigit(t[0]) && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]) &&
         (t[0] - '0') * 10 + (t[1] - '0') <= 23 && (t[2] - '0') * 10 + (t[3] - '0') <= 59;
}

// The common length: up to nine digits, nothing else.
bool PlainDuration(std::string_view dur) {
  // Nine digits make at most 999999999, which fits in a signed 32-bit number, so a plain duration
  // cannot wrap.
  bool plain_duration = !dur.empty() && dur.size() <= 9;
  for (char c : dur) plain_duration = plain_duration && IsDigit(c);
  return plain_duration;
}

// The date's pieces: bytes after the digits, values cut to 16 bits, more
// than three pieces, a day the month does not have.
void LintDate(const RecordRead& read, const std::string_view* f, ListingsFile& file,
              DiagnosticList* out) {
  const ListingsRecord& r = read.record;
  const bool plain_date = PlainDate(f[0]);
  std::size_t spans[4][2];
  // For a plain date `spans` stays unfilled; the loop's `!plain_date` condition keeps it from
  // being read.
  const int pieces = plain_date ? 3 : DatePieceSpans(f[0], spans, 4);
  for (int k = 0; k < 3 && k < pieces && !plain_date; ++k) {
    // Four digits reach 9999 at most, so such a piece can neither be cut to 16 bits nor have
    // trailing characters. An empty piece passes here as well and gets no warning.
    bool plain = spans[k][1] - spans[k][0] <= 4;
    for (std::size_t i = spans[k][0]; plain && i < spans[k][1]; ++i) plain = IsDigit(f[0][i]);
    if (plain) continue;  // the common case: a few digits
    const std::string piece(f[0].substr(spans[k][0], spans[k][1] - spans[k][0]));
    Number n = ConvertNumber(piece);
    // As unsigned, a negative value becomes a very large one and also counts as cut: -1 is
    // reported as 65535. A year of 70000 is reported as 4464 (70000 - 65536). A piece that is cut
    // gets this warning alone, even if other characters follow its digits.
    auto value = static_cast<std::uint32_t>(n.value);
    if (value > 0xFFFFu) {
      out->push_back({file.FieldLine(read, 0), Severity::kWarning, "number-cut-16-bits",
                      std::string(kPieceNames[k]) + " " + Quote(piece) +
                          " is cut to 16 bits and read as " + std::to_string(value & 0xFFFFu),
                      "", piece});
    } else if (n.trailing) {
      out->push_back({file.FieldLine(read, 0), Severity::kWarning, "trailing-characters",
                      std::string(kPieceNames[k]) + " " + Quote(piece) + " is read as " +
                          std::to_string(value) + "; write only digits",
                      "", piece, 1});
    }
  }
  if (pieces > 3) {
    out->push_back({file.FieldLine(read, 0), Severity::kWarning, "date-extra-pieces",
                    "date " + Quote(f[0]) +
                        " has more than three pieces: all after the year are "
                        "ignored",
                    "", std::string(f[0])});
  }
  // This runs for plain dates too, since 31/02/2024 has a good shape but a day too many. The test
  // for zero comes before the month name is looked up by wMonth - 1, so DaysInMonth has to give 0
  // for a month outside 1 to 12.
  unsigned days = DaysInMonth(r.start.wMonth, r.start.wYear);
  if (days != 0 && r.start.wDay > days) {
    out->push_back({file.FieldLine(read, 0), Severity::kWarning, "date-not-in-calendar",
                    "date " + std::to_string(r.start.wDay) + "/" + std::to_string(r.start.wMonth) +
                        "/" + std::to_string(r.start.wYear) +
                        " does not exist: " + kMonthNames[r.start.wMonth - 1] + " " +
                        std::to_string(r.start.wYear) + " has " + std::to_string(days) + " days",
                    "", std::string(f[0])});
  }
}

// A time that is not HHMM of a real time of day.
void LintTime(const RecordRead& read, const std::string_view* f, ListingsFile& file,
              DiagnosticList* out, const ValueConventions& conventions, bool messages,
              ValueMemo<std::string>* memo) {
  const ListingsRecord& r = read.record;
  const std::string_view t = f[1];
  if (!PlainTime(t)) {
    // The entry is added before its message is known, so the warning is counted and carries its
    // value even when `messages` is false.
    Diagnostic& d = out->Add(file.FieldLine(read, 1), Severity::kWarning, "time-not-hhmm");
    d.value.assign(t.data(), t.size());
    if (!messages) return;  // counted, not shown: its text is not needed
    // The advice in the message also depends on `conventions`, so one memo may serve only one set
    // of them; it must be cleared when they change.
    std::string& m = d.message;
    // The text is the time's alone: the host's reading of it and the advice.
    if (memo != nullptr)
      if (const std::string* kept = memo->Find(0, t)) {
        m = *kept;
        return;
      }
    // The fast path writes at most 6 + 16 + 13 + 5 = 40 bytes here. Anyone raising the 16-byte
    // limit below must keep the total within the buffer, as `put` does not check it.
    char text[96];
    char* p = text;
    auto put = [&p](const char* piece, std::size_t size) {
      std::memcpy(p, piece, size);
      p += size;
    };
    // Hour and minute are written as two digits each, so values over 99 have to take the slower
    // path.
    if (t.size() <= 16 && r.start.wHour <= 99 && r.start.wMinute <= 99) {
      // The common case, formatted in place: this runs once a line on some files.
      put("time \"", 6);
      put(t.data(), t.size());
      put("\" is read as ", 13);
      *p++ = static_cast<char>('0' + r.start.wHour / 10);
      *p++ = static_cast<char>('0' + r.start.wHour % 10);
      *p++ = ':';
      *p++ = static_cast<char>('0' + r.start.wMinute / 10);
      *p++ = static_cast<char>('0' + r.start.wMinute % 10);
      m.assign(text, static_cast<std::size_t>(p - text));
    } else {
      m += "time \"";
      m += t;
      m += "\" is read as ";
      m += HourMinute(r.start.wHour, r.start.wMinute);
    }
    // The advice goes from exact to general: the very text to write if the cell's meaning is
    // clear, then advice on a time open to more than one reading, unless the conventions settle
    // that, then the plain HHMM rule.
    WrittenValue written;
    if (ReadCellWritten(ValueColumn::kTime, t, &written, conventions)) {
      m += "; write ";
      m += written.replacement;
    } else if (std::string open = conventions.times_known ? "" : OpenTimeAdvice(t); !open.empty()) {
      m += "; " + open;
    } else {
      m += "; write HHMM: four digits, hour 00-23, minute 00-59";
    }
    if (ConvertNumber(t).overflows) m += " (the number wraps in 32 bits)";
    // Kept only once the advice and the note on wrapping are in, because a later hit copies the
    // message whole and returns at once.
    if (memo != nullptr) memo->Keep(0, t, m);
  }
}

// A duration with bytes after its digits, one that wraps, a negative one.
void LintDuration(const RecordRead& read, const std::string_view* f, ListingsFile& file,
                  DiagnosticList* out, const ValueConventions& conventions) {
  const ListingsRecord& r = read.record;
  const std::string_view dur = f[2];
  if (!PlainDuration(dur)) {
    Number duration = ConvertNumber(dur);
    const std::size_t line = file.FieldLine(read, 2);
    // Wrapping is tested first, so a duration that wraps gets no advice based on its other
    // characters.
    if (duration.overflows) {
      out->push_back({line, Severity::kWarning, "number-wraps",
                      "duration " + Quote(dur) + " wraps in 32 bits and is read as " +
                          std::to_string(r.duration),
                      "", std::string(dur)});
    } else if (WrittenValue written;
               ReadWritten(ValueColumn::kDuration, dur, &written, conventions)) {
      // A clock's H:MM, or a unit after the digits: the minutes to write.
      const bool clock = written.shape != Shape::kMinutesWithUnit;
      // The closing 3 is the column, counted from one. The date check uses the code
      // "trailing-characters" as well, with a 1, so the code alone does not tell which field is
      // meant.
      out->push_back({line, Severity::kWarning, clock ? "duration-clock" : "trailing-characters",
                      WrittenAdvice(ValueColumn::kDuration, dur, written), "", std::string(dur),
                      3});
    } else if (duration.trailing) {
      // "1.5" or "1,5": which number is meant is not for the tool to say.
      out->push_back({line, Severity::kWarning, "trailing-characters",
                      "duration " + Quote(dur) + " is read as " + std::to_string(r.duration) +
                          "; write the length as a whole number",
                      "", std::string(dur), 3});
    }
    // Stands apart from the chain above, so a duration can be reported both for trailing
    // characters and for being negative. One that wrapped is left out, as its sign may come from
    // the wrapping alone.
    if (r.duration < 0 && !duration.overflows) {
      out->push_back({line, Severity::kWarning, "negative-duration",
                      "negative duration " + std::to_string(r.duration), "", std::string(dur)});
    }
  }
}

}  // namespace

// Texts the host, which reads them in the Windows code page, shows wrongly.
void LintTexts(const RecordRead& read, const std::string_view* f, ListingsFile& file,
               DiagnosticList* out, TextTally* tally) {
  // Fields 3 to 6 are the text columns, reported to the user as columns 4 to 7.
  for (int k = 3; k < 7; ++k) {
    const std::string_view text = f[k];
    // OR-ing the bytes together shows in one pass whether any has its high bit set; pure ASCII
    // reads the same in UTF-8 and Windows-1252 and needs no check.
    unsigned char any = 0;
    for (char c : text) any |= static_cast<unsigned char>(c);
    if (any < 0x80) continue;
    const std::size_t line = file.FieldLine(read, k);
    char32_t missing = 0;
    if (IsUtf8Text(text, &missing)) {
      // Decoding the UTF-8 bytes as Windows-1252 reproduces what the host displays: the two bytes
      // C3 A9 of one accented letter come out as two characters.
      const std::string shown = Cp1252ToUtf8(std::string(text));
      if (missing != 0) {
        // No conversion keeps it: the cell must be written another way.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
        out->push_back({line, Severity::kWarning, "utf8-text",
                        "column " + std::to_string(k + 1) + " " + Quote(text) +
                            " is UTF-8 and holds " + code +
                            ", which has no byte in Windows-1252: the host shows " + Quote(shown) +
                            "; write it without that character",
                        "", std::string(text)});
      } else if (tally == nullptr) {
        out->push_back({line, Severity::kWarning, "utf8-text",
                        "column " + std::to_string(k + 1) + " " + Quote(text) +
                            " is UTF-8; the host reads Windows-1252 and shows " + Quote(shown),
                        "", std::string(text)});
      }
      // Only cells that can be converted are tallied, and with a tally they get no warning of
      // their own. A cell with a character Windows-1252 lacks has been reported above and stays
      // out of the count.
      if (tally != nullptr && missing == 0 && tally->utf8_cells++ == 0) {
        tally->first_line = line;
        tally->first_text.assign(text);
      }
      // UTF-8 text skips the byte check below, since its continuation bytes may be ones
      // Windows-1252 leaves undefined, such as 81.
      continue;
    }
    // One such cell is enough to change TextTallyWarning's advice from converting the whole file
    // to converting single lines.
    if (tally != nullptr) tally->not_utf8 = true;
    for (char c : text) {
      auto b = static_cast<unsigned char>(c);
      if (IsUndefinedCp1252(b)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(b));
        out->push_back({line, Severity::kWarning, "undefined-cp1252-byte",
                        "column " + std::to_string(k + 1) + " " + Quote(text) + " holds byte " +
                            hex + ", which has no character in Windows-1252",
                        "", std::string(text)});
        // One warning a cell is enough, however many such bytes it holds.
        break;
      }
    }
  }
}

// Sums up the tallied cells in one warning, with the first as the example. It returns false and
// leaves *warning untouched when none were tallied. The warning's line is 0 because it concerns
// the whole file.
bool TextTallyWarning(const TextTally& tally, Diagnostic* warning) {
  if (tally.utf8_cells == 0) return false;
  const std::string example = "line " + std::to_string(tally.first_line) + " has " +
                              Quote(tally.first_text) + ", which the host shows as " +
                              Quote(Cp1252ToUtf8(tally.first_text));
  const std::string cells = Plural(tally.utf8_cells, "cell is", "cells are");
  if (!tally.not_utf8) {
    *warning = {0,
                Severity::kWarning,
                "utf8-file",
                "the file is UTF-8 (" + cells + " UTF-8; " + example +
                    "); the host reads Windows-1252: listings fix converts it",
                "",
                ""};
  } else {
    *warning = {0,
                Severity::kWarning,
                "utf8-text",
                cells + " UTF-8 in a file that is not UTF-8 throughout (" + example +
                    "): listings fix --to-cp1252 converts their lines",
                "",
                ""};
  }
  return true;
}

// Two overlapping eight-byte words cover every byte of a text of 8 to 16 bytes, so equal sizes and
// equal words mean equal text. With nothing kept, size_ is 0 and no date matches.
bool PlainDateSeen::Same(std::string_view date) const {
  const std::size_t n = date.size();
  if (n != size_ || n < 8) return false;
  std::uint64_t low, high;
  std::memcpy(&low, date.data(), 8);
  std::memcpy(&high, date.data() + n - 8, 8);
  return ((low ^ low_) | (high ^ high_)) == 0;
}

void PlainDateSeen::Keep(std::string_view date) {
  const std::size_t n = date.size();
  // Cleared first, so a date of a size that cannot be held also forgets the one before. Dates such
  // as 1/1/2024 (8 bytes) are held; 1/1/24 is checked afresh each time.
  size_ = 0;
  if (n < 8 || n > 16) return;
  std::memcpy(&low_, date.data(), 8);
  std::memcpy(&high_, date.data() + n - 8, 8);
  size_ = n;
}

// True means LintRecord would add nothing for this record. False only means that the full checks
// are needed, not that something is wrong.
bool PlainRecord(const RecordRead& read, const std::string_view* f, std::int64_t size,
                 PlainDateSeen* seen) {
  // A record that reaches the end of the file is never plain, nor is one with a quoted cell:
  // AdviseCells has warnings about the end-of-file byte and quotes that the tests here do not
  // cover.
  if (read.high_bytes || static_cast<std::int64_t>(read.end) >= size) return false;
  for (int k = 0; k < 7; ++k)
    if (!f[k].empty() && f[k].front() == '"') return false;
  if (!PlainTime(f[1]) || !PlainDuration(f[2])) return false;
  // The date of the record before, cleared already: the library read the
  // same numbers from the same bytes.
  if (seen != nullptr && seen->Same(f[0])) return true;
  const ListingsRecord& r = read.record;
  // The day is checked here because PlainDate looks at shape alone. If DaysInMonth gives 0, any
  // day above 0 fails and the record goes to the full checks.
  if (!PlainDate(f[0]) || r.start.wDay > DaysInMonth(r.start.wMonth, r.start.wYear)) return false;
  // Only a date that passed both tests may be kept, because a match in Same skips the shape and
  // the calendar check together.
  if (seen != nullptr) seen->Keep(f[0]);
  return true;
}

// Warnings come out in field order. `tally` and `memo` may be null: without a tally each UTF-8
// cell is warned about by itself, and without a memo each time message is built anew. `messages`
// affects the time check alone.
void LintRecord(const RecordRead& read, const std::string_view* f, ListingsFile& file,
                DiagnosticList* out, TextTally* tally, const ValueConventions& conventions,
                bool messages, ValueMemo<std::string>* memo) {
  LintDate(read, f, file, out);
  LintTime(read, f, file, out, conventions, messages, memo);
  LintDuration(read, f, file, out, conventions);
  if (read.high_bytes) LintTexts(read, f, file, out, tally);
}

void LineLint::Check(const Line& line, const std::string& first_bytes, std::size_t size,
                     DiagnosticList* out) {
  const std::size_t n = line.number;
  if (n == 1 && first_bytes == "\xEF\xBB\xBF") {
    out->push_back({n, Severity::kWarning, "byte-order-mark",
                    "the file starts with a UTF-8 byte-order mark, which the host reads as part "
                    "of the first date; save the file without it",
                    "", ""});
  }
  // A line cut short by a NUL, or a last line with no line end, says nothing about the file's line
  // ends and is kept out of both checks that use them.
  const bool line_end_counts = !line.has_nul && line.ending != LineEnd::kNone;
  if (line.end == line.begin) {
    // A blank CR LF line is harmless where the library skips it between
    // records; read as fields, its CR and LF become two empty ones.
    if (line_end_counts && line.ending == LineEnd::kCrLf && line.inside_record) {
      if (blank_crlf_lines_++ == 0) first_blank_ = n;
      out->push_back({n, Severity::kWarning, "blank-crlf-line",
                      "blank line in CR LF text: it is read as two empty fields, so the records "
                      "after it come out of step",
                      "", ""});
    }
  } else if (line.fields != 7) {
    // The count goes up only for lines of exactly 5 fields; Notes later uses it to recognise
    // stripped TABs.
    if (line.fields == 5 && five_field_lines_++ == 0) first_five_ = n;
    std::string message = "line has " + Plural(line.fields, "field", "fields") + ", not 7";
    if (line.fields > 7) {
      message += ": the fields after the seventh open the next record";
    } else if (line.fields == 6 && line.ending == LineEnd::kCrLf) {
      // With CR LF, the CR closes the sixth field and the LF then closes an empty seventh, so the
      // record is complete and the next one starts in step.
      message += ": its LF is read as an empty seventh field";
    } else {
      message += ": the record takes its last fields from the next line";
    }
    out->push_back({n, Severity::kWarning, "field-count", message, "", "", 0, line.fields});
  }
  if (line_end_counts) {
    // The first line end found becomes the measure for the whole file and is not replaced, so a
    // file that changes over halfway gets one warning, at the first line that differs.
    if (first_end_ == LineEnd::kNone) {
      first_end_ = line.ending;
    } else if (line.ending != first_end_ && !mixed_reported_) {
      out->push_back({n, Severity::kWarning, "mixed-line-ends",
                      std::string("mixed line ends: this line ends in ") +
                          LineEndName(line.ending) + ", earlier lines in " +
                          LineEndName(first_end_),
                      "", ""});
      mixed_reported_ = true;
    }
  }
  if (line.has_nul) {
    // `line.end` is the offset of the NUL, which is not itself counted: with 100 bytes and a NUL
    // at offset 40, 59 bytes are ignored.
    std::size_t ignored = size - line.end - 1;
    out->push_back({n, Severity::kWarning, "nul-byte",
                    "NUL byte: the text ends here, and the " +
                        Plural(ignored, "byte after it is", "bytes after it are") + " ignored",
                    "", ""});
  }
}

// Gives the likely single cause behind warnings that Check has already made line by line, so it
// must be called after the last line. It takes two such lines to make a pattern; a lone one keeps
// only its own warning.
void LineLint::Notes(DiagnosticList* out) const {
  if (five_field_lines_ >= 2) {
    out->push_back({0, Severity::kNote, "stripped-tabs",
                    std::to_string(five_field_lines_) + " lines (the first is line " +
                        std::to_string(first_five_) +
                        ") have 5 fields: an editor has likely stripped the TABs of their two "
                        "empty last columns; end each such line with two TABs",
                    "", ""});
  }
  if (blank_crlf_lines_ >= 2) {
    out->push_back({0, Severity::kNote, "blank-crlf-lines",
                    std::to_string(blank_crlf_lines_) +
                        " blank lines in CR LF text (the first is "
                        "line " +
                        std::to_string(first_blank_) +
                        ") each shift the records after them: delete the blank lines, or save "
                        "the file with LF line ends",
                    "", ""});
  }
}

}  // namespace listings_cli
