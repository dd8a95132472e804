// The tool's view of a file moves in steps of 64 KiB; records, lines and
// line ends that straddle a chunk's end must come out as in a small file,
// from the memory map and from the chunked reads alike.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "input_file.h"
#include "listings_file.h"

namespace {

using listings_cli::InputFile;
using listings_cli::Line;
using listings_cli::ListingsFile;
using listings_cli::RecordRead;

struct Seen {
  std::vector<std::size_t> record_lines;
  std::vector<std::size_t> error_lines;
  std::vector<Line> lines;
  bool changed;
};

Seen ReadAll(const std::string& path, bool map) {
  InputFile input;
  std::string error;
  EXPECT_TRUE(input.Prepare(path, &error)) << error;
  ListingsFile file;
  EXPECT_TRUE(file.Open(input, true, &error, map)) << error;
  Seen seen;
  RecordRead read;
  Line line;
  while (file.Next(&read)) {
    (read.is_record ? seen.record_lines : seen.error_lines).push_back(read.line);
    while (file.NextLine(static_cast<std::size_t>(-1), &line)) seen.lines.push_back(line);
  }
  while (file.NextLine(static_cast<std::size_t>(-1), &line)) seen.lines.push_back(line);
  seen.changed = file.changed();
  return seen;
}

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// Named for this process: runs of the suite side by side in one temporary
// directory must not cut each other's files short while they are mapped.
std::string WriteFile(const std::string& name, const std::string& bytes) {
  std::string path =
      testing::TempDir() + "/listings-file-test-" + std::to_string(ProcessId()) + "-" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Lines of growing length, so that every offset of a line end meets a
// chunk's end somewhere; one line end each of LF, CR LF and CR in turn
// would break the records, so each file keeps one kind.
TEST(ListingsFileWindow, RecordsAcrossChunks) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string bytes;
    std::size_t expected_lines = 0;
    for (int i = 0; bytes.size() < (std::size_t{5} << 20); ++i) {
      bytes += "1/2/2001\t0930\t30\tChannel\t" + std::string(1 + i % 97, 'x') + "\tC\tD" + end;
      ++expected_lines;
    }
    std::string path = WriteFile("window.tsv", bytes);
    for (bool map : {true, false}) {
      Seen seen = ReadAll(path, map);
      EXPECT_FALSE(seen.changed) << map;
      ASSERT_EQ(seen.record_lines.size(), expected_lines) << map;
      EXPECT_TRUE(seen.error_lines.empty());
      for (std::size_t i = 0; i < expected_lines; ++i)
        ASSERT_EQ(seen.record_lines[i], i + 1) << "record " << i << " map " << map;
      ASSERT_EQ(seen.lines.size(), expected_lines);
      for (const Line& line : seen.lines) {
        ASSERT_EQ(line.fields, 7u) << line.number;
        ASSERT_TRUE(line.inside_record) << line.number;
      }
    }
    std::remove(path.c_str());
  }
}

// A CR LF line end split by a chunk's end is one line end, not two.
TEST(ListingsFileWindow, CrLfSplitAtChunkEnd) {
  const std::string record = "1/2/2001\t0930\t30\tA\tB\tC\tD";
  std::string bytes = record + std::string((std::size_t{1} << 20) - record.size() - 1, 'x');
  bytes += "\r\n" + record + "\r\n";
  std::string path = WriteFile("split.tsv", bytes);
  for (bool map : {true, false}) {
    Seen seen = ReadAll(path, map);
    EXPECT_FALSE(seen.changed);
    ASSERT_EQ(seen.lines.size(), 2u) << map;
    EXPECT_EQ(seen.lines[0].ending, listings_cli::LineEnd::kCrLf);
    EXPECT_EQ(seen.lines[0].end, (std::size_t{1} << 20) - 1);
    EXPECT_EQ(seen.lines[1].number, 2u);
  }
  std::remove(path.c_str());
}

// The whole text at once, after the first bytes were looked at, as check
// takes a file it converts: every byte, mapped or read in chunks.
TEST(ListingsFileWindow, WholeTextAfterFirstBytes) {
  std::string bytes;
  for (int i = 0; bytes.size() < (std::size_t{3} << 20) / 2; ++i)
    bytes += "2019-03-04,06:00,45,BBC One," + std::to_string(i) + ",,\n";
  const std::string path = WriteFile("whole.csv", bytes);
  for (bool map : {true, false}) {
    InputFile input;
    std::string error;
    ASSERT_TRUE(input.Prepare(path, &error)) << error;
    ListingsFile file;
    ASSERT_TRUE(file.Open(input, true, &error, map)) << error;
    EXPECT_EQ(file.Byte(70000), bytes[70000]) << map;
    EXPECT_EQ(file.WholeText(), bytes) << map;
    EXPECT_FALSE(file.changed()) << map;
    file.CloseLibrary();
  }
  std::remove(path.c_str());
}

// A file that grows or shrinks after the library read it is told apart.
TEST(ListingsFileWindow, ChangedFiles) {
  const std::string text = "1/2/2001\t0930\t30\tA\tB\tC\tD\n2/2/2001\t0930\t30\tA\tB\tC\tD\n";
  for (bool map : {true, false}) {
    for (int change = 0; change < 3; ++change) {
      std::string path = WriteFile("changing.tsv", text);
      InputFile input;
      std::string error;
      ASSERT_TRUE(input.Prepare(path, &error));
      ListingsFile file;
      // Open loads the library's copy; the file then changes under the view.
      ASSERT_TRUE(file.Open(input, true, &error, map));
      if (change == 1) WriteFile("changing.tsv", text + "3/2/2001\t0930\t30\tA\tB\tC\tD\n");
      if (change == 2)
        WriteFile("changing.tsv", "1/2/2001\t0930\t30\tA\tB\tC\tD\n2/2/2001\t0930\t30");
      RecordRead read;
      int records = 0;
      while (file.Next(&read)) ++records;
      if (!map || change == 0) {
        EXPECT_EQ(file.changed(), change != 0) << map << " " << change;
      }
      std::remove(path.c_str());
    }
  }
}

// A record's line is counted two ways: from the lines the view keeps (every
// command that shows lines) and by counting line ends up to the record (the
// export, which keeps none, and counts the line ends of a long run of line
// breaks as it passes them, so that their bytes may go). Both give the same
// number over every mix of LF, CR LF, lone CR and blank lines, across blocks
// and chunks, and after runs of line breaks many steps long, with a CR LF
// split at a step's end.
TEST(ListingsFileWindow, RecordLinesCountedAsKept) {
  const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\r\r", "\n\r"};
  std::string mixed;
  unsigned seed = 7;
  while (mixed.size() < (std::size_t{3} << 20)) {
    seed = seed * 1103515245u + 12345u;
    mixed += "1/2/2001\t0930\t30\tChannel\t" + std::string(1 + (seed >> 16) % 61, 'x') + "\tC\tD" +
             ends[(seed >> 8) % 7];
  }
  const std::string record = "1/2/2001\t0930\t30\tA\tB\tC\tD\n";
  const std::string bad = "32/2/2001\t0930\t30\tA\tB\tC\tD\n";
  // Runs of one kind of line break, then a record, then an error; a run
  // with an odd byte first puts a CR LF across every step's end.
  std::vector<std::string> files = {mixed};
  for (const std::string& run :
       {std::string("\n"), std::string("\r\n"), std::string("\r"), std::string("\r\r\n\n")}) {
    for (const std::string& first : {std::string(), std::string("\n")}) {
      std::string bytes = first;
      for (std::size_t i = 0; i < 300001; ++i) bytes += run;
      bytes += record + bad;
      for (std::size_t i = 0; i < 70001; ++i) bytes += run;
      files.push_back(bytes + bad);
    }
  }
  files.push_back(std::string(std::size_t{1} << 20, '\n'));  // line breaks only
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string path = WriteFile("counted-" + std::to_string(k) + ".tsv", files[k]);
    for (bool map : {true, false}) {
      const Seen kept = ReadAll(path, map);
      InputFile input;
      std::string error;
      ASSERT_TRUE(input.Prepare(path, &error)) << error;
      listings_cli::ReadingOptions options;
      options.map = map;
      options.fields = false;
      ListingsFile file;
      ASSERT_TRUE(file.Open(input, options, &error)) << error;
      std::vector<std::size_t> records, errors;
      RecordRead read;
      while (file.Next(&read)) (read.is_record ? records : errors).push_back(read.line);
      EXPECT_FALSE(file.changed()) << "file " << k << " map " << map;
      if (k == 0) {
        EXPECT_GT(records.size(), 10000u);
      } else if (k + 1 != files.size()) {
        EXPECT_GE(errors.size(), 2u) << "file " << k;
      }
      EXPECT_EQ(records, kept.record_lines) << "file " << k << " map " << map;
      EXPECT_EQ(errors, kept.error_lines) << "file " << k << " map " << map;
    }
    std::remove(path.c_str());
  }
}

}  // namespace

namespace {

// Everything a command sees of a reading: each read call's record and
// error, where its fields lie and their lines, and every line as NextLine
// gives it.
std::string Reading(const std::string& path, bool map, bool lines_from_cuts) {
  InputFile input;
  std::string error;
  EXPECT_TRUE(input.Prepare(path, &error)) << error;
  listings_cli::ReadingOptions options;
  options.lines = true;
  options.map = map;
  options.lines_from_cuts = lines_from_cuts;
  ListingsFile file;
  EXPECT_TRUE(file.Open(input, options, &error)) << error;
  std::string seen;
  auto put = [&seen](std::size_t n) { seen += std::to_string(n) + " "; };
  auto lines = [&](std::size_t last) {
    Line line;
    while (file.NextLine(last, &line)) {
      seen += "line ";
      for (std::size_t n : {line.number, line.begin, line.end, line.fields}) put(n);
      put(static_cast<std::size_t>(line.ending));
      put(line.has_nul);
      put(line.inside_record);
      seen += "\n";
    }
  };
  RecordRead read;
  while (file.Next(&read)) {
    seen += read.is_record ? "record " : "error " + read.error + " ";
    for (std::size_t n : {read.line, read.start, read.end}) put(n);
    put(read.high_bytes);
    for (const auto& field : read.fields) {
      put(field.begin);
      put(field.end);
      put(file.LineOf(field.begin));
    }
    seen += "\n";
    lines(file.LineOf(read.end > read.start ? read.end - 1 : read.start));
  }
  lines(static_cast<std::size_t>(-1));
  put(file.changed());
  return seen;
}

}  // namespace

// A record that is one whole line gives its line from its cut; every other
// line is found by a scan. Both give the same lines and records, over
// every line end, blank lines, lines of other field counts, spaces, 8-bit
// texts, a byte-order mark, records across the 64 KiB steps, a NUL, and
// the file's end with and without a line end.
TEST(ListingsFileWindow, LinesFromCutsAsScanned) {
  const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\r\r", "\n\r", ""};
  const char* const texts[] = {"x", " padded ", "caf\xC3\xA9", "\x80\x9D",
                               "",  "a\tb",     "\"quoted\"",  "12:30"};
  std::vector<std::string> files;
  unsigned seed = 11;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int kind = 0; kind < 4; ++kind) {
    std::string bytes = kind == 1 ? "\xEF\xBB\xBF" : "";
    while (bytes.size() < (std::size_t{1} << 18) + 4096) {
      // Long lines now and then, so that records meet the steps' ends.
      const std::size_t width = next(50) == 0 ? 70000 : 1 + next(40);
      bytes += std::to_string(1 + next(28)) + "/2/2001\t" + (next(9) == 0 ? "930" : "0930") +
               "\t30\tChannel\t" + std::string(width, 'x') + "\t" + texts[next(8)] + "\tD";
      // A line end of any kind, one of them none (the record takes the next line's fields).
      bytes += kind == 2 ? "\r\n" : ends[next(kind == 0 ? 7 : 8)];
    }
    if (kind == 3) bytes += std::string("1/2/2001\t0930\t30\tA\tB\tC\tD\n") + '\0' + "after\n";
    files.push_back(bytes);
    files.push_back(bytes.substr(0, bytes.size() - 1));  // the last line end gone
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string path = WriteFile("cuts-" + std::to_string(k) + ".tsv", files[k]);
    for (bool map : {true, false}) {
      const std::string scanned = Reading(path, map, false);
      EXPECT_GT(scanned.size(), 10000u);
      EXPECT_EQ(Reading(path, map, true), scanned) << "file " << k << " map " << map;
    }
    std::remove(path.c_str());
  }
}

// Lines and records longer than a chunk, read through a map, are cut a
// chunk at a time; read in steps, at once. Both give the same reading: long
// fields with spaces around them, 8-bit bytes and a NUL far from the start,
// a CR LF and lone CRs at a chunk's end, fields taken from the next lines,
// a line of commas only, one long line with and without its line end.
TEST(ListingsFileWindow, LongLinesMappedAsRead) {
  const std::size_t chunk = std::size_t{1} << 20;
  const std::string record = "1/2/2001\t0930\t30\tA\tB\tC\tD\n";
  const std::string x(2 * chunk + 3, 'x'), spaces(chunk + 5, ' ');
  const std::vector<std::string> files = {
      "1/2/2001\t0930\t30\tA\t" + x + "\t C \tD\n" + record,
      "1/2/2001\t0930\t30\tA\t" + x + "\t C \tD\r\n" + record + x,
      std::string(chunk - 1, 'x') + "\r\n" + std::string(chunk - 1, 'y') + "\r" +
          std::string(chunk, 'z') + "\r\r\n" + record,
      record + "1/2/2001\t0930\t30\t" + spaces + "A" + spaces + "\t" + spaces + "\tC\tD\n" + record,
      "1/2/2001\t0930\t30\tA\t" + x + "caf\xC3\xA9\tC\tD\n" + record,
      record + x + std::string(1, '\0') + x + "\n" + record,
      "1/2/2001\t" + x + "\n30\tA\n" + x + "\tB\n\n" + record,
      std::string(3 * chunk, ','),
      x + "\n",
      x,
  };
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string path = WriteFile("long-" + std::to_string(k) + ".tsv", files[k]);
    for (bool cuts : {true, false}) {
      const std::string read = Reading(path, false, cuts);
      EXPECT_EQ(Reading(path, true, cuts), read) << "file " << k << " cuts " << cuts;
    }
    std::remove(path.c_str());
  }
}
