/*
 * Exports listings files as one XMLTV document in two passes over the same files. The first pass
 * runs each record through ProgrammeReader and collects the channels of those that can be
 * exported; the channels are then written, and the second pass reads the records again, reports
 * problems and writes the programmes. Both passes must judge a record alike, or a programme could
 * name a channel that was not written. Each channel entry also carries its last programme between
 * records and files, for the overlap warning.
 */
#include "xmltv_export.h"

#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <cstring>

#include "commands.h"
#include "listings_file.h"
#include "progress_bar.h"
#include "xmltv_channels.h"
#include "xmltv_document.h"
#include "xmltv_text.h"
#include "xmltv_time.h"

namespace listings_cli {

namespace {

constexpr int kProgressWidth = 60;

const char* const kNotExported = "; the programme is not exported";

// A record as a programme, or why it cannot be one.
struct Programme {
  std::string skip;  // empty when the record can be exported
  std::string channel;
  std::string channel_display;
  ProgrammeTexts texts;
  // Both times are seconds from 1970 on the files' own clock, with no UTC offset applied.
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::vector<std::string> notes;  // characters dropped, one note a column
};

// The text of column 1 to 7 of a record: the library's text for columns 4
// to 7, the field as it stands in the file for the others.
std::string ColumnText(const ReadResult& read, const std::string& bytes, int column) {
  const ListingsRecord& r = read.record;
  const char* text = nullptr;
  switch (column) {
    case 4:
      text = r.column4Text;
      break;
    case 5:
      text = r.column5Text;
      break;
    case 6:
      text = r.column6Text;
      break;
    case 7:
      text = r.column7Text;
      break;
    default:
      // A column beyond the end of a short record counts as empty, which makes Text skip the
      // programme when the column is required. The spans index into `bytes`, so it must be the
      // buffer this record was read from.
      if (column >= 1 && static_cast<std::size_t>(column) <= read.fields.size()) {
        const FieldSpan& field = read.fields[static_cast<std::size_t>(column - 1)];
        return bytes.substr(field.begin, field.end - field.begin);
      }
      return std::string();
  }
  // A std::string must not be built from a null pointer.
  return text != nullptr ? text : "";
}

#if defined(__GNUC__)
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
// The result is cut at 255 characters, so longer texts such as paths are put together elsewhere.
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Checks one record and turns it into escaped texts and times. It keeps no state between records,
// so both passes get the same answer for the same record. The options are held by reference and
// must outlive it.
class ProgrammeReader {
 public:
  ProgrammeReader(const XmltvOptions& options, Encoding encoding)
      : options_(options), encoding_(encoding) {}

  // Fills *p from a record the library accepted.
  void Read(const ReadResult& read, const std::string& bytes, Programme* p) const {
    // The caller reuses *p for each record. After an early return the other members may still hold
    // the previous record, so `skip` has to be looked at first.
    p->skip.clear();
    p->notes.clear();
    const ListingsRecord& r = read.record;
    const unsigned hour = r.start.wHour, minute = r.start.wMinute;
    const unsigned day = r.start.wDay, month = r.start.wMonth, year = r.start.wYear;
    // The fields are unsigned, so a negative time fails this test as a large number: 65535 is
    // reported as -1.
    if (hour > 23 || minute > 59) {
      // A negative time is stored as its low 16 bits: shown with its sign.
      p->skip = Format("time read as hour %d, minute %d is outside 00:00-23:59%s",
                       static_cast<int>(static_cast<std::int16_t>(r.start.wHour)),
                       static_cast<int>(static_cast<std::int16_t>(r.start.wMinute)), kNotExported);
      return;
    }
    // LocalSeconds does not check its date, so an impossible one has to be stopped here.
    if (!IsCalendarDate(day, month, year)) {
      p->skip = Format("date %u/%u/%u is not in the calendar%s", day, month, year, kNotExported);
      return;
    }
    // From here on stop is later than start, which the overlap test in RunShowXmltv relies on.
    if (r.duration <= 0) {
      p->skip = Format("duration %" PRId32 " is not positive%s", r.duration, kNotExported);
      return;
    }
    // Adding the duration to a count of seconds carries it over midnight: 23:30 plus 60 minutes is
    // 00:30 on the next day. The duration is widened before the multiplication so that the product
    // cannot overflow 32 bits.
    p->start = LocalSeconds(year, month, day, hour, minute);
    p->stop =
        p->start + static_cast<std::int64_t>(r.duration) * (options_.duration_in_seconds ? 1 : 60);

    p->channel = ColumnText(read, bytes, options_.channel_column);
    // What is dropped from a channel's name is told once, with its first
    // programme, not with every one.
    if (!Text("channel", options_.channel_column, p->channel, &p->channel_display, p)) return;
    // RunShowXmltv reports these from the channel's own `dropped` count instead.
    p->notes.clear();
    p->texts.title.clear();
    if (!Text("title", options_.title_column, ColumnText(read, bytes, options_.title_column),
              &p->texts.title, p))
      return;
    Optional("sub-title", options_.sub_title_column, read, bytes, &p->texts.sub_title, p);
    Optional("desc", options_.desc_column, read, bytes, &p->texts.desc, p);
    Optional("category", options_.category_column, read, bytes, &p->texts.category, p);
  }

 private:
  // Escapes a required text into *xml; false, with the reason in p->skip,
  // when nothing is left of it.
  bool Text(const char* what, int column, const std::string& bytes, std::string* xml,
            Programme* p) const {
    // AppendXmlText only appends, so the previous record's text must go first.
    xml->clear();
    if (bytes.empty()) {
      p->skip = Format("the %s (column %d) is empty%s", what, column, kNotExported);
      return false;
    }
    Dropped(what, column, AppendXmlText(*xml, bytes, encoding_), p);
    // Bytes were there but all of them were dropped, which gets a different reason from an empty
    // column.
    if (xml->empty()) {
      p->skip = Format("the %s (column %d) has only characters XML cannot hold%s", what, column,
                       kNotExported);
      return false;
    }
    return true;
  }

  void Optional(const char* what, int column, const ReadResult& read, const std::string& bytes,
                std::string* xml, Programme* p) const {
    // Cleared before the test for column 0, which means the element is not wanted, so that no text
    // of an earlier record is left.
    xml->clear();
    if (column == 0) return;
    Dropped(what, column, AppendXmlText(*xml, ColumnText(read, bytes, column), encoding_), p);
  }

  static void Dropped(const char* what, int column, std::size_t count, Programme* p) {
    if (count == 0) return;
    p->notes.push_back(Format(
        "%lu %s XML cannot hold dropped from the %s (column %d)", static_cast<unsigned long>(count),
        count == 1 ? "control character" : "control characters", what, column));
  }

  const XmltvOptions& options_;
  Encoding encoding_;
};

// "2019-03-04 06:45" for the overlap warning.
std::string ReadableTime(std::int64_t seconds) {
  char xmltv[32];
  FormatXmltvTime(seconds, "", xmltv);
  // Only the 14 digits are used, so the offset plays no part. Seconds are added when they are not
  // zero, as durations counted in seconds can give: "2019-03-04 06:45:30".
  return std::string(xmltv, 4) + "-" + std::string(xmltv + 4, 2) + "-" + std::string(xmltv + 6, 2) +
         " " + std::string(xmltv + 8, 2) + ":" + std::string(xmltv + 10, 2) +
         (xmltv[12] != '0' || xmltv[13] != '0' ? ":" + std::string(xmltv + 12, 2) : std::string());
}

void Report(std::FILE* err, ProgressBar& bar, const std::string& path, std::size_t line,
            const char* severity, const std::string& text) {
  bar.Erase();
  std::fprintf(err, "%s:%lu: %s: %s\n", path.c_str(), static_cast<unsigned long>(line), severity,
               text.c_str());
}

}  // namespace

int RunShowXmltv(const std::vector<std::string>& files, const XmltvOptions& xmltv,
                 Encoding encoding, const std::string& generator, std::FILE* out, std::FILE* err,
                 bool progress) {
  ProgrammeReader reader(xmltv, encoding);
  ChannelTable channels(xmltv.channel_id_suffix, encoding);
  ProgressBar bar(err, progress, kProgressWidth);
  Programme p;
  ReadResult read;

  // First pass, quiet: the channels of the programmes that will be exported.
  // The bar covers both passes, each file twice.
  const auto steps = static_cast<std::int64_t>(files.size()) * 2;
  std::int64_t step = 0;
  // Each file gets an equal share of the bar whatever its size. With two files there are 4 steps;
  // halfway through a 100-byte file at step 1 the bar stands at 150 of 400. An empty file counts
  // as size 1 to keep the total above zero.
  auto update = [&](const ListingsFile& file) {
    const std::int64_t size = file.size() > 0 ? file.size() : 1;
    bar.Update(step * size + file.position(), steps * size);
  };
  for (const std::string& path : files) {
    ListingsFile file;
    std::string failure;
    // Files that fail to open and rejected records are passed over in silence here, since the
    // second pass reports them.
    if (file.Open(path, &failure)) {
      while (file.Next(&read)) {
        if (!read.is_record) continue;
        reader.Read(read, file.bytes(), &p);
        if (p.skip.empty()) channels.Add(p.channel);
        update(file);
      }
    }
    // Counted for a file that did not open too, so the second pass starts at the halfway mark.
    ++step;
  }

  XmltvDocument document(out);
  std::string escaped_generator;
  // The generator text is UTF-8 whatever the encoding of the files.
  AppendXmlText(escaped_generator, generator, Encoding::kUtf8);
  document.Begin(escaped_generator);
  for (const Channel& channel : channels.channels())
    document.Channel(channel.id, channel.display_name);

  int status = kExitClean;
  const std::string offset = FormatUtcOffset(xmltv.utc_offset_minutes);
  char start[32], stop[32];
  for (const std::string& path : files) {
    ListingsFile file;
    std::string failure;
    if (!file.Open(path, &failure)) {
      bar.Erase();
      std::fprintf(err, "%s: error: %s\n", path.c_str(), failure.c_str());
      // An unreadable file does not end the run; the remaining files are still exported.
      status = kExitTrouble;
      ++step;
      continue;
    }
    while (file.Next(&read) && document.ok()) {
      update(file);
      if (!read.is_record) {
        Report(err, bar, path, read.line, "error", read.error);
        // Raises the status only from clean, so that an earlier kExitTrouble is not lowered.
        if (status == kExitClean) status = kExitErrors;
        continue;
      }
      reader.Read(read, file.bytes(), &p);
      if (!p.skip.empty()) {
        // A skipped programme is only a warning and leaves the status alone.
        Report(err, bar, path, read.line, "warning", p.skip);
        continue;
      }
      const std::size_t index = channels.Find(p.channel);
      // The channel list is already written, so a channel that first turns up now can no longer be
      // added.
      if (index == ChannelTable::kNone) {
        Report(err, bar, path, read.line, "error",
               "the file changed while it was read; the programme is not exported");
        status = kExitTrouble;
        continue;
      }
      Channel& channel = channels.channels()[index];
      // has_programme is still false only at the channel's first exported programme, so this
      // warning comes once. It has to stand before the assignment below.
      if (!channel.has_programme && channel.dropped > 0)
        Report(err, bar, path, read.line, "warning",
               Format("%lu %s XML cannot hold dropped from the channel (column %d)",
                      static_cast<unsigned long>(channel.dropped),
                      channel.dropped == 1 ? "control character" : "control characters",
                      xmltv.channel_column));
      for (const std::string& note : p.notes) Report(err, bar, path, read.line, "warning", note);
      // A programme may start exactly when the last one stops: 06:45 to 07:00 after 06:00 to 06:45
      // gives no warning. The second condition lets through one that lies wholly before the last.
      // Only the channel's previous programme in reading order is compared.
      if (channel.has_programme && p.start < channel.last_stop && channel.last_start < p.stop) {
        Report(err, bar, path, read.line, "warning",
               "programme from " + ReadableTime(p.start) + " to " + ReadableTime(p.stop) +
                   " overlaps the one before it on its channel, from " +
                   ReadableTime(channel.last_start) + " to " + ReadableTime(channel.last_stop) +
                   (channel.last_file == &path ? "" : " in " + *channel.last_file) + " on line " +
                   std::to_string(channel.last_line));
      }
      channel.has_programme = true;
      channel.last_start = p.start;
      channel.last_stop = p.stop;
      // Points into `files`, which must not change during the run. The overlap message compares
      // addresses, so a path given twice counts as two files and is named.
      channel.last_file = &path;
      channel.last_line = read.line;
      FormatXmltvTime(p.start, offset, start);
      FormatXmltvTime(p.stop, offset, stop);
      document.Programme(start, stop, channel.id, p.texts);
    }
    ++step;
    if (!document.ok()) break;
  }
  bar.Erase();
  // Ends the document before ok() is asked, because the last flush can be the write that fails.
  document.End();
  if (document.ok() && channels.channels().empty())
    std::fprintf(err,
                 "listings: warning: no programme exported; guide readers may refuse an "
                 "empty document\n");
  if (!document.ok()) {
    std::fprintf(err, "listings: write error: %s\n", std::strerror(errno));
    // A failed write overrides whatever status the records gave.
    return kExitTrouble;
  }
  return status;
}

}  // namespace listings_cli
