/*
 * Models a read call from start to finish on two copies of the file: one stays unchanged and is
 * searched, the other collects the NULs the library is expected to write into its buffer. Opening
 * resets both copies, the position and the call count. Each read of a loaded file skips line
 * breaks, takes seven fields and then checks them in a fixed order, recording what has been
 * written by the time a check fails.
 */
#include "reference_reader.h"

#include <cstdio>
#include <vector>

namespace reference {

namespace {

std::int32_t AsSigned(std::uint32_t v) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(v) -
                                   (v >= 0x80000000u ? 0x100000000LL : 0));
}

// Keeps the low 16 bits, so 65537 becomes 1 and passes as a day or month.
std::uint16_t Low16(std::int32_t v) {
  return static_cast<std::uint16_t>(v & 0xFFFF);
}

std::string LineMessage(const char* format, std::int32_t line) {
  char text[128];
  std::snprintf(text, sizeof text, format, static_cast<int>(line));
  return text;
}

// A date piece: a maximal run of bytes other than '/', and the offset in the
// date just past it.
struct Piece {
  std::string text;
  std::size_t end;
};

// Empty pieces are dropped: "1//2/2001" gives 1, 2 and 2001, ending at offsets 1, 4 and 9.
std::vector<Piece> DatePieces(const std::string& date) {
  std::vector<Piece> pieces;
  std::string piece;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (date[i] != '/') {
      piece += date[i];
    } else if (!piece.empty()) {
      pieces.push_back({piece, i});
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back({piece, date.size()});
  return pieces;
}

}  // namespace

std::int32_t Number(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::string(" \t\n\v\f\r").find(text[i]) != std::string::npos) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  // Reducing at each digit keeps the product within 64 bits however long the number is; 4294967297
  // gives 1.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<std::uint64_t>(text[i] - '0')) % 0x100000000ULL;
  if (negative) value = (0x100000000ULL - value) % 0x100000000ULL;
  return AsSigned(static_cast<std::uint32_t>(value));
}

void Reader::Open(const std::string& fileBytes) {
  text_ = fileBytes.substr(0, fileBytes.find('\0'));
  bytes_ = fileBytes + '\0';
  loaded_ = true;
  pos_ = 0;
  calls_ = 0;
}

void Reader::Close() {
  loaded_ = false;
}

// Skips one run of CR and then one of LF, not any mixture: at CR LF CR LF it stops before the
// second CR.
bool Reader::SkipLineBreaks() {
  while (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
  while (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  return pos_ < text_.size();
}

// A line break ends a field just as a tab does, so a line with too few columns takes the rest from
// the text after it.
Field Reader::NextField() {
  // The field runs to its delimiter, or to the end of the text.
  std::size_t end = text_.find_first_of("\t\r\n", pos_);
  if (end == std::string::npos) end = text_.size();
  std::string raw = text_.substr(pos_, end - pos_);
  std::size_t first = raw.find_first_not_of(' ');
  Field field;
  if (first == std::string::npos) {
    field.start = end;  // spaces only: the value starts, empty, at the delimiter
  } else {
    field.start = pos_ + first;
    field.value = raw.substr(first, raw.find_last_not_of(' ') - first + 1);
  }
  // The delimiter and the byte after the value become NUL; the end of the
  // text is not passed.
  bytes_[end] = '\0';
  bytes_[field.start + field.value.size()] = '\0';
  pos_ = end < text_.size() ? end + 1 : end;
  return field;
}

Outcome Reader::Read(std::uint32_t recordSize) {
  Outcome out;
  // Counts read calls since the open, failed ones included, so the number in messages is not a
  // count of line breaks.
  std::int32_t line = AsSigned(++calls_);
  if (!loaded_) {
    out.error = "File wasn't open";
    return out;
  }
  bool textLeft = SkipLineBreaks();
  out.position = pos_;
  if (!textLeft) return out;
  if (recordSize > 64) {
    out.wroteLineNumber = true;
    out.lineNumber = line;
  }
  Field fields[7];
  // All seven fields are consumed before any check, so a rejected record is passed over and the
  // next call starts after it.
  for (Field& field : fields) field = NextField();
  std::string column[7];
  for (int i = 0; i < 7; ++i) column[i] = fields[i].value;
  out.position = pos_;

  for (int i = 0; i < 5; ++i) {
    if (column[i].empty()) {
      out.error = LineMessage("One or more fields are missing on line %d", line);
      return out;
    }
  }
  if (column[1].size() < 3) {
    out.error = LineMessage("Error on line %d, time needs to be four characters wide", line);
    return out;
  }
  std::vector<Piece> pieces = DatePieces(column[0]);
  // The '/' after each of the first three pieces becomes NUL.
  for (std::size_t i = 0; i < pieces.size() && i < 3; ++i)
    if (pieces[i].end < column[0].size()) bytes_[fields[0].start + pieces[i].end] = '\0';
  if (pieces.size() < 3) {
    out.error = LineMessage("Date was incorrectly formatted on line %d", line);
    return out;
  }
  // The date counts as written before its ranges are checked, so a rejected month, year or day
  // still reaches the record.
  out.wroteDate = true;
  out.day = Low16(Number(pieces[0].text));
  out.month = Low16(Number(pieces[1].text));
  out.year = Low16(Number(pieces[2].text));
  if (out.month < 1 || out.month > 12) {
    out.error = LineMessage("Invalid month on line %d", line);
    return out;
  }
  if (out.year < 2001 || out.year > 2020) {
    out.error = LineMessage("Invalid year on line %d", line);
    return out;
  }
  if (out.day < 1 || out.day > 31) {
    out.error = LineMessage("Invalid day on line %d", line);
    return out;
  }
  // 930 splits into hour 9 and minute 30; a text without digits, such as "abc", gives 0 and 0.
  std::int64_t time = Number(column[1]);
  out.wroteTime = true;
  out.hour = Low16(static_cast<std::int32_t>(time / 100));
  out.minute = Low16(static_cast<std::int32_t>(time % 100));
  out.duration = Number(column[2]);
  if (out.duration == 0) {
    out.error = LineMessage("Zero duration for a programme on line %d", line);
    return out;
  }
  out.wroteTexts = true;
  out.column4 = column[3];
  out.column5 = column[4];
  out.column6 = column[5];
  out.column7 = column[6];
  out.result = 1;
  return out;
}

}  // namespace reference
