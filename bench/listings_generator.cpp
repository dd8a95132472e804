#include "listings_generator.h"

#include <cstdio>

#include "random.h"

namespace listings_bench {

namespace {

using listings_test::Random;

const char* const kChannels[] = {"Channel One", "Channel Two",    "Northern TV",  "Film Four+1",
                                 "News 24",     "Kids Channel",   "History HD",   "Sports Live",
                                 "Drama Plus",  "Comedy Central", "Nature World", "Music Box"};
const char* const kTitleWords[] = {
    "The",      "Evening", "News",     "Great",    "British", "Garden",  "Hour",   "Detectives",
    "Country",  "Escape",  "Kitchen",  "Weather",  "Live",    "Quiz",    "Night",  "Antiques",
    "Road",     "Show",    "Wildlife", "Special",  "Homes",   "Auction", "Street", "Doctors",
    "Football", "Review",  "Morning",  "Magazine", "Mystery", "Files",   "Island", "Journey"};
const char* const kNotes[] = {"",           "",          "Subtitled", "Signed", "Repeat",
                              "New series", "Subtitled", "",          "Live",   "Audio described"};
const char* const kTags[] = {"", "", "[S]", "[HD]", "[S,AD]", "[S,HD]", "[R]", "[SL]", ""};

void AppendNumber(std::string& out, std::uint32_t value, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*u", width, value);
  out += digits;
}

// One line of a listing: a programme on `day`/`month`/`year` at `minuteOfDay`,
// on a channel of the `pass`th run over the years.
void AppendLine(std::string& out, Random& random, std::uint32_t day, std::uint32_t month,
                std::uint32_t year, std::uint32_t minuteOfDay, std::uint32_t duration,
                std::uint32_t pass, bool crlf) {
  // Most files write the date plainly, a few pad it with zeros.
  bool padded = random.Below(8) == 0;
  AppendNumber(out, day, padded ? 2 : 1);
  out += '/';
  AppendNumber(out, month, padded ? 2 : 1);
  out += '/';
  AppendNumber(out, year, 4);
  out += '\t';
  AppendNumber(out, minuteOfDay / 60 * 100 + minuteOfDay % 60, 4);
  out += '\t';
  AppendNumber(out, duration, 1);
  out += '\t';
  out += random.Pick(kChannels);
  if (pass != 0) {
    out += ' ';
    AppendNumber(out, pass, 1);
  }
  out += '\t';
  std::uint32_t words = 2 + random.Below(5);
  for (std::uint32_t i = 0; i < words; ++i) {
    if (i != 0) out += ' ';
    out += random.Pick(kTitleWords);
  }
  // Now and then a field carries stray spaces, which the reader trims.
  if (random.Below(16) == 0) out += "  ";
  out += '\t';
  out += random.Pick(kNotes);
  out += '\t';
  out += random.Pick(kTags);
  out += crlf ? "\r\n" : "\n";
}

}  // namespace

bool GenerateListingsFile(const std::string& path, std::uint64_t targetBytes, bool crlf,
                          std::uint32_t seed, GeneratedFile* result) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  Random random(seed);
  std::string chunk;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint32_t day = 1, month = 1, year = 2001, minute = 6 * 60, pass = 0;
  bool ok = true;
  while (ok && bytes < targetBytes) {
    chunk.clear();
    while (chunk.size() < (1u << 20) && bytes + chunk.size() < targetBytes) {
      std::uint32_t duration = 5 * (1 + random.Below(36));
      AppendLine(chunk, random, day, month, year, minute, duration, pass, crlf);
      ++lines;
      // A schedule runs through the day and on to the next, over 2001-2020;
      // each run over the years is on channels of its own, so that the
      // file is a clean schedule, as a real one is.
      minute += duration;
      if (minute >= 24 * 60) {
        minute = 6 * 60;
        if (++day > 28) {
          day = 1;
          if (++month > 12) {
            month = 1;
            if (year == 2020) ++pass;
            year = year == 2020 ? 2001 : year + 1;
          }
        }
      }
    }
    ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
    bytes += chunk.size();
  }
  ok = std::fclose(file) == 0 && ok;
  if (result != nullptr) *result = GeneratedFile{bytes, lines};
  return ok;
}

}  // namespace listings_bench
