/*
 * Gives tests a cycle of writing a file, opening it, reading records and cleaning up. LoaderTest
 * makes the directory, MakeFile and OpenText put text there and load it, and ReadOne turns each
 * following read into a line to compare. The loaded file belongs to the library, not to the
 * fixture, so TearDown has to close it.
 */
#include "test_support.h"

#include <cstdio>
#include <random>
#include <sstream>

namespace listings_test {

std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up stay positive for the range test and for indexing kHex.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string Fixture(const char* name) {
  return std::string(LISTINGS_FIXTURES) + "/" + name;
}

// A failed ASSERT leaves only this function: the caller carries on, so MakeFile still returns the
// path.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

ListingsRecord SentinelRecord(std::uint32_t size) {
  ListingsRecord record;
  std::memset(&record, kSentinel, sizeof record);
  // Must follow the memset, which covers this member too.
  record.size = size;
  return record;
}

std::string UnexpectedWrites(const ListingsRecord& record,
                             std::initializer_list<FieldSpan> written) {
  struct Named {
    const char* name;
    FieldSpan span;
  };
  // The members of start are listed singly, so that a read writing only the date can be told from
  // one that also writes the time. A span of the whole start covers all eight.
  const Named fields[] = {
      {"wYear", LISTINGS_FIELD(start.wYear)},
      {"wMonth", LISTINGS_FIELD(start.wMonth)},
      {"wDayOfWeek", LISTINGS_FIELD(start.wDayOfWeek)},
      {"wDay", LISTINGS_FIELD(start.wDay)},
      {"wHour", LISTINGS_FIELD(start.wHour)},
      {"wMinute", LISTINGS_FIELD(start.wMinute)},
      {"wSecond", LISTINGS_FIELD(start.wSecond)},
      {"wMilliseconds", LISTINGS_FIELD(start.wMilliseconds)},
      {"duration", LISTINGS_FIELD(duration)},
      {"column5Text", LISTINGS_FIELD(column5Text)},
      {"column6Text", LISTINGS_FIELD(column6Text)},
      {"column7Text", LISTINGS_FIELD(column7Text)},
      {"column4Text", LISTINGS_FIELD(column4Text)},
      {"reserved", LISTINGS_FIELD(reserved)},
      {"lineNumber", LISTINGS_FIELD(lineNumber)},
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::string result;
  for (const Named& field : fields) {
    bool allowed = false;
    // Spans are not joined: a field has to fit inside a single one. With no spans, every listed
    // field must be untouched.
    for (const FieldSpan& span : written)
      allowed |= field.span.offset >= span.offset &&
                 field.span.offset + field.span.width <= span.offset + span.width;
    if (allowed) continue;
    for (std::size_t i = 0; i < field.span.width; ++i) {
      if (bytes[field.span.offset + i] != kSentinel) {
        result += std::string(result.empty() ? "" : " ") + field.name;
        // One changed byte is enough, and stopping here names the field once.
        break;
      }
    }
  }
  return result;
}

std::string ReadOne() {
  ListingsRecord r = SentinelRecord();
  if (ListingsReadRecordA(&r) == 0) {
    const char* error = ListingsGetLastErrorStringA();
    // A zero result covers both the end of the text and a bad record; only the error string tells
    // them apart.
    return error[0] == '\0' ? "end" : std::string("error: ") + error;
  }
  std::ostringstream out;
  out << r.start.wDay << '/' << r.start.wMonth << '/' << r.start.wYear << ' ' << r.start.wHour
      << ':' << r.start.wMinute << ' ' << r.duration << ' ' << r.column4Text << '|' << r.column5Text
      << '|' << r.column6Text << '|' << r.column7Text << " #" << r.lineNumber;
  return out.str();
}

void LoaderTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("listings-") + info->test_suite_name() + "-" + info->name() + "-" +
                     std::to_string(std::random_device{}());
  // Parameterized tests have slashes in their names, as in "Suite/Case/0", which would otherwise
  // become nested directories.
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(dir_);
}

void LoaderTest::TearDown() {
  ListingsCloseFile();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string LoaderTest::MakeFile(const std::string& bytes, const char* name) {
  // Only unnamed files advance the counter, giving file1.tsv, then file2.tsv; a repeated explicit
  // name overwrites the earlier file.
  std::filesystem::path path =
      dir_ / (name != nullptr ? std::string(name) : "file" + std::to_string(++files_) + ".tsv");
  WriteFile(path, bytes);
  return path.string();
}

void LoaderTest::OpenText(const std::string& bytes) {
  std::string path = MakeFile(bytes);
  // The library's message is added to the failure, to show why the open was refused.
  ASSERT_EQ(ListingsOpenFileA(path.c_str()), 1) << ListingsGetLastErrorStringA();
}

}  // namespace listings_test
