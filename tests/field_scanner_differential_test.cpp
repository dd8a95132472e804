// The FieldScanner against the reference reader's field by field reading:
// the same fields, the same bytes in the text and the same cursor after
// every call, on texts whose delimiters, spaces and ends fall at every
// offset from the 16-, 32- and 64-byte blocks the scanner loads. Both
// scanners run on every build: the one with one 64-bit mask and the one
// with two 32-bit masks, whichever the build's registers choose.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "field_scanner.h"
#include "random.h"
#include "reference_reader.h"
#include "text_escape.h"

namespace listings {
namespace {

// A text in heap memory of exactly its own size, so that a read past the end
// is caught by the address sanitizer: `lead` filler bytes, then the text,
// then its terminating NUL, which is the last byte.
class TextBuffer {
 public:
  TextBuffer(const std::string& text, std::size_t lead)
      : size_(lead + text.size() + 1), bytes_(new char[size_]) {
    std::memset(bytes_.get(), 'x', lead);
    std::memcpy(bytes_.get() + lead, text.data(), text.size());
    bytes_[size_ - 1] = '\0';
    start_ = bytes_.get() + lead;
  }
  char* start() const { return start_; }
  char* data() const { return bytes_.get(); }
  const char* limit() const { return bytes_.get() + size_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
  char* start_;
};

// How the fast side is driven.
enum class Drive {
  kScannerPerRecord,  // a fresh FieldScanner for every seven fields
  kResumedPerRecord,  // a FieldScanner per record going on with the last one's marks, as the
                      // record reader does
  kOneScanner,        // one FieldScanner over the whole text
  kSingleFields,      // NextField(cursor, limit), a scanner per field
};

// Reads `text` record by record (line breaks skipped, then seven fields)
// with the scanner and the reference, comparing after every call, and on
// past the end.
template <typename Scanner>
void ExpectSameScanWith(const std::string& text, std::size_t lead, Drive drive) {
  SCOPED_TRACE("text \"" + listings_test::Escaped(text) + "\", lead " + std::to_string(lead) +
               ", drive " + std::to_string(static_cast<int>(drive)) + ", masks of " +
               std::to_string(8 * sizeof(Scanner::Marks::delimiters)) + " bits");
  TextBuffer fast(text, lead);
  reference::Reader reference;
  reference.Open(text);
  char* fastCursor = fast.start();
  // The offset of the cursor from the start of the text.
  auto offset = [&fast](const char* p) { return static_cast<std::size_t>(p - fast.start()); };
  auto sameBytes = [&] {
    return std::memcmp(fast.start(), reference.bytes().data(), reference.bytes().size()) == 0;
  };
  Scanner whole(fastCursor, fast.limit());
  typename Scanner::Marks marks;
  bool haveMarks = false;
  // Every field but the empty ones at the end consumes a byte: this is past
  // the end, with calls to spare.
  const std::size_t records = text.size() / 7 + 3;
  for (std::size_t record = 0; record < records; ++record) {
    Scanner scanner = drive == Drive::kResumedPerRecord && haveMarks
                          ? Scanner(fastCursor, fast.limit(), marks)
                          : Scanner(fastCursor, fast.limit());
    Scanner& active = drive == Drive::kOneScanner ? whole : scanner;
    bool referenceLeft = reference.SkipLineBreaks();
    bool fastLeft;
    if (drive == Drive::kSingleFields) {
      Scanner skipper(fastCursor, fast.limit());
      fastLeft = skipper.SkipLineBreaks();
      fastCursor = skipper.cursor();
    } else {
      fastLeft = active.SkipLineBreaks();
      fastCursor = active.cursor();
    }
    ASSERT_EQ(referenceLeft, fastLeft) << "record " << record;
    ASSERT_EQ(reference.position(), offset(fastCursor)) << "record " << record;
    for (int field = 0; field < 7; ++field) {
      reference::Field want = reference.NextField();
      char* fastValue;
      if (drive == Drive::kSingleFields) {
        fastValue = NextField<Scanner>(fastCursor, fast.limit());
      } else {
        // After the first field of a record that had text left, as the record
        // reader does, and wherever the cursor has left the first byte of the
        // memory.
        bool afterText =
            drive == Drive::kResumedPerRecord ? field != 0 && fastLeft : fastCursor != fast.data();
        fastValue = afterText ? active.NextFieldAfterText() : active.NextField();
        fastCursor = active.cursor();
      }
      ASSERT_EQ(want.start, offset(fastValue)) << "record " << record << " field " << field;
      ASSERT_EQ(want.value, fastValue) << "record " << record << " field " << field;
      ASSERT_EQ(reference.position(), offset(fastCursor))
          << "record " << record << " field " << field;
      ASSERT_TRUE(sameBytes()) << "record " << record << " field " << field;
    }
    marks = active.marks();
    haveMarks = true;
  }
  EXPECT_EQ('\0', *fastCursor);
  // The filler before the text is never touched.
  EXPECT_EQ(std::string(lead, 'x'), std::string(fast.data(), lead));
}

void ExpectSameScan(const std::string& text, std::size_t lead, Drive drive) {
  ExpectSameScanWith<BasicFieldScanner<std::uint64_t>>(text, lead, drive);
  ExpectSameScanWith<BasicFieldScanner<std::uint32_t>>(text, lead, drive);
}

void ExpectSameScanEveryWay(const std::string& text, std::size_t lead = 0) {
  for (Drive drive : {Drive::kScannerPerRecord, Drive::kResumedPerRecord, Drive::kOneScanner,
                      Drive::kSingleFields})
    ExpectSameScan(text, lead, drive);
}

std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

TEST(FieldScannerDifferential, TrickyTexts) {
  const std::string nul(1, '\0');
  const std::string cases[] = {
      "",
      "1/2/2001\t930\t30\tA\tB\t\t\n",
      "1/2/2001\t0930\t30\tChannel One\tThe Evening News\tSubtitled\t[S]\r\n"
      "2/2/2001\t1000\t60\tChannel Two\tQuiz Night\t\t\r\n",
      "a\tb\r\nc\td\n",
      "  a  \t   \t a b \t\t  \r\n",
      "\tfirst field empty",
      "\r\r\r\n\n\n",
      "\n\r\n",
      "g\n\n\nh\ti\n",
      "g\r\r\rh\ti\r",
      "g\r\n\r\nh\ti\r\n",
      "one\ttwo\tthree\tfour\tfive\tsix\tseven\teight\tnine\n1\t2\t3\t4\t5\t6\t7\n",
      "before" + nul + "after\tthe\tNUL\n",
      nul + "\tonly after a NUL",
      "ends without a line break",
      "ends in spaces   ",
      "ends in a tab\t",
      Repeat(' ', 200),
      Repeat(' ', 70) + "x" + Repeat(' ', 70) + "\t",
      Repeat('a', 17) + "\t" + Repeat('b', 65) + "\t" + Repeat('c', 129) + "\r\n",
      Repeat('a', 63) + "\t" + Repeat('b', 64) + "\t" + Repeat('c', 15) + "\t" + Repeat('d', 16),
      Repeat('\t', 100),
      Repeat('\n', 100) + "x",
      "a b\tc d\te f\tg h\ti j\tk l\tm n\n" + Repeat('z', 300),
  };
  for (const std::string& text : cases)
    for (std::size_t lead : {0, 1, 7, 15, 16, 33, 63}) ExpectSameScanEveryWay(text, lead);
}

// Each byte that means something, at every offset of a 160-byte text, with
// the text starting at every offset of a 16-byte block.
TEST(FieldScannerDifferential, SpecialByteAtEveryOffset) {
  const char specials[] = {' ', '\t', '\r', '\n', '\0'};
  for (char special : specials) {
    for (std::size_t at = 0; at < 160; ++at) {
      std::string text = Repeat('a', 160);
      text[at] = special;
      for (std::size_t lead = 0; lead < 16; ++lead) ExpectSameScan(text, lead, Drive::kOneScanner);
      ExpectSameScanEveryWay(text);
    }
  }
}

// A run of line breaks between records, and a run of spaces before a field,
// across every offset of the 32- and 64-byte windows: the breaks skipped
// where one window's delimiters are all passed lie in the next, and the
// spaces may reach past every byte marked.
TEST(FieldScannerDifferential, RunsAcrossTheWindows) {
  for (std::size_t length = 0; length < 140; ++length) {
    const std::string record = "a\tb\tc\td\te\tf\t" + Repeat('g', length);
    ExpectSameScanEveryWay(record + "\r\r\n\n\n" + record + "\r\n\r\n" + record);
    ExpectSameScanEveryWay(record + "\t" + Repeat(' ', 70) + "h\t" + record);
  }
}

// Every byte value, at offsets inside and at the edges of the 16-byte
// blocks: only TAB, CR, LF and NUL end a field.
TEST(FieldScannerDifferential, EveryByteValue) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at : {0, 1, 15, 16, 31, 47, 62, 63, 64, 65, 100}) {
      std::string text = Repeat('a', 70) + "\tb\tc\r\n" + Repeat('d', 70);
      text[at] = static_cast<char>(value);
      ExpectSameScan(text, 0, Drive::kOneScanner);
    }
  }
}

// A field that runs to the end of the text, for every length, so that its
// end falls at every offset of the scanner's blocks and of the text's memory.
TEST(FieldScannerDifferential, FieldEndingAtTheBufferEnd) {
  for (std::size_t length = 0; length < 200; ++length) {
    ExpectSameScanEveryWay(Repeat('a', length));
    ExpectSameScanEveryWay("x\t" + Repeat('a', length));
    ExpectSameScanEveryWay("x\t" + Repeat('a', length) + "  ");
    ExpectSameScanEveryWay(Repeat(' ', length) + "\t");
  }
}

// Texts of the meaningful bytes mixed at random with letters, seeded.
TEST(FieldScannerDifferential, RandomTexts) {
  listings_test::Random random(20010201u);
  const char alphabet[] = {'a', 'b', '7', '/', ' ', ' ', '\t', '\t', '\r', '\n', '\0'};
  for (int round = 0; round < 3000; ++round) {
    std::size_t length = random.Next() % 320;
    // Sparse rounds make long fields, dense ones short fields.
    std::uint32_t density = 2 + random.Next() % 40;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += random.Next() % density == 0 ? alphabet[4 + random.Next() % 7]
                                           : alphabet[random.Next() % 4];
    }
    ExpectSameScanEveryWay(text, random.Next() % 64);
  }
}

}  // namespace
}  // namespace listings
