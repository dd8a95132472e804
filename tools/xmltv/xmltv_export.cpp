#include "xmltv/xmltv_export.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"
#include "reading/input_file.h"
#include "listings.h"
#include "core/progress_bar.h"
#include "core/text_encoding.h"
#include "xmltv/xmltv_channels.h"
#include "xmltv/xmltv_document.h"
#include "xmltv/xmltv_source.h"
#include "xmltv/xmltv_text.h"
#include "xmltv/xmltv_time.h"

namespace listings_cli {

namespace {

const char* const kNotExported = "; the programme is not exported";

// A record as a programme, or why it cannot be one.
struct Programme {
  std::string skip;          // empty when the record can be exported
  std::string_view channel;  // the bytes, valid until the next read
  ProgrammeTexts texts;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::vector<std::string> notes;  // characters dropped, one note a column
};

// A record the library accepted, and where its texts are.
struct RecordTexts {
  const ListingsRecord* record;
  // Columns 1 to 3 as the file has them; null when no column among them is
  // asked for.
  const std::string* first_columns = nullptr;

  // Column 1 to 7, NUL-terminated: the library's text for columns 4 to 7,
  // the field as it stands in the file for the others.
  const char* Column(int column) const {
    const char* text = nullptr;
    switch (column) {
      case 4:
        text = record->column4Text;
        break;
      case 5:
        text = record->column5Text;
        break;
      case 6:
        text = record->column6Text;
        break;
      case 7:
        text = record->column7Text;
        break;
      default:
        if (first_columns != nullptr && column >= 1 && column <= 3)
          text = first_columns[column - 1].c_str();
    }
    return text != nullptr ? text : "";
  }
};

#if defined(__GNUC__)
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
// printf-style, as the messages are: variadic on purpose.
std::string Format(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  char text[256];
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

class ProgrammeReader {
 public:
  ProgrammeReader(const XmltvOptions& options, Encoding encoding)
      : options_(options), encoding_(encoding) {}

  // Fills *p from a record the library accepted; with `channel_only`, only
  // the channel and whether the record is exported.
  void Read(const RecordTexts& read, bool channel_only, Programme* p) const {
    p->skip.clear();
    p->notes.clear();
    const ListingsRecord& r = *read.record;
    const unsigned hour = r.start.wHour, minute = r.start.wMinute;
    const unsigned day = r.start.wDay, month = r.start.wMonth, year = r.start.wYear;
    if (hour > 23 || minute > 59) {
      // A negative time is stored as its low 16 bits: shown with its sign.
      p->skip = Format("time read as hour %d, minute %d is outside 00:00-23:59%s",
                       static_cast<int>(static_cast<std::int16_t>(r.start.wHour)),
                       static_cast<int>(static_cast<std::int16_t>(r.start.wMinute)), kNotExported);
      return;
    }
    if (!IsCalendarDate(day, month, year)) {
      p->skip = Format("date %u/%u/%u is not in the calendar%s", day, month, year, kNotExported);
      return;
    }
    if (r.duration <= 0) {
      p->skip = Format("duration %" PRId32 " is not positive%s", r.duration, kNotExported);
      return;
    }
    // The channel's name is escaped once, in the channel table, and what is
    // dropped from it told once, with its first programme.
    const char* channel = read.Column(options_.channel_column);
    if (!Expressible("channel", options_.channel_column, channel, p)) return;
    p->channel = channel;
    const char* title = read.Column(options_.title_column);
    if (!Expressible("title", options_.title_column, title, p) || channel_only) return;
    p->start = LocalSeconds(year, month, day, hour, minute);
    p->stop =
        p->start + static_cast<std::int64_t>(r.duration) * (options_.duration_in_seconds ? 1 : 60);
    p->texts.title = title;
    p->texts.sub_title = Optional(options_.sub_title_column, read);
    p->texts.desc = Optional(options_.desc_column, read);
    p->texts.category = Optional(options_.category_column, read);
  }

  // Notes of what the document left out of the texts.
  void Dropped(const ProgrammeDropped& dropped, Programme* p) const {
    Dropped("title", options_.title_column, dropped.title, p);
    Dropped("sub-title", options_.sub_title_column, dropped.sub_title, p);
    Dropped("desc", options_.desc_column, dropped.desc, p);
    Dropped("category", options_.category_column, dropped.category, p);
  }

 private:
  // Whether a required text has something XML can hold; else false, with
  // the reason in p->skip.
  bool Expressible(const char* what, int column, const char* text, Programme* p) const {
    if (*text == '\0') {
      p->skip = Format("the %s (column %d) is empty%s", what, column, kNotExported);
      return false;
    }
    if (!HasXmlText(text, encoding_)) {
      p->skip = Format("the %s (column %d) has only characters XML cannot hold%s", what, column,
                       kNotExported);
      return false;
    }
    return true;
  }

  static const char* Optional(int column, const RecordTexts& read) {
    return column == 0 ? "" : read.Column(column);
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
  return std::string(xmltv, 4) + "-" + std::string(xmltv + 4, 2) + "-" + std::string(xmltv + 6, 2) +
         " " + std::string(xmltv + 8, 2) + ":" + std::string(xmltv + 10, 2) +
         (xmltv[12] != '0' || xmltv[13] != '0' ? ":" + std::string(xmltv + 12, 2) : std::string());
}

// The warning for a programme that overlaps the channel's one before it,
// which lies in `path` (read by `source`) or in an earlier file.
std::string OverlapText(const Programme& p, const Channel& channel, const std::string& path,
                        XmltvSource& source) {
  const std::size_t line =
      channel.last_file == &path ? source.LineAt(channel.last_read) : channel.last_line;
  return "programme from " + ReadableTime(p.start) + " to " + ReadableTime(p.stop) +
         " overlaps the one before it on its channel, from " + ReadableTime(channel.last_start) +
         " to " + ReadableTime(channel.last_stop) +
         (channel.last_file == &path ? "" : " in " + *channel.last_name) + " on line " +
         std::to_string(line);
}

#ifndef LISTINGS_VERSION
#define LISTINGS_VERSION "unknown"
#endif

}  // namespace

int RunShowXmltv(const Options& options, Io& io) {
  const std::vector<std::string>& files = options.files;
  const XmltvOptions& xmltv = options.xmltv;
  const Encoding encoding = options.encoding;
  ProgrammeReader reader(xmltv, encoding);
  ChannelTable channels(xmltv.channel_id_suffix, encoding);
  Programme p;
  const bool need_fields = xmltv.channel_column < 4 || xmltv.title_column < 4 ||
                           (xmltv.sub_title_column != 0 && xmltv.sub_title_column < 4) ||
                           (xmltv.desc_column != 0 && xmltv.desc_column < 4) ||
                           (xmltv.category_column != 0 && xmltv.category_column < 4);

  // Each operand is prepared once for both passes: a copy of standard input
  // is read twice.
  const std::size_t count = files.size();
  std::unique_ptr<InputFile[]> inputs(new InputFile[count]);
  std::vector<std::string> failures(count);
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!inputs[i].Prepare(files[i], &failures[i]) && failures[i].empty())
      failures[i] = "Couldn't open file";
    names[i] = EscapeForTerminal(inputs[i].name().empty() ? files[i] : inputs[i].name());
  }
  // A bar for each file in each pass; drawn every so many records, as it
  // costs a call and a clock reading.
  const int bars = static_cast<int>(count * 2);
  unsigned long reads = 0;
  auto update = [&](ProgressBar& bar, const XmltvSource& source) {
    if (io.progress && ++reads % 1024 == 0) bar.Update(source.position(), source.size(), reads);
  };

  // First pass, quiet: the channels of the programmes that will be exported.
  for (std::size_t i = 0; i < count; ++i) {
    if (!failures[i].empty()) continue;
    XmltvSource source(inputs[i], need_fields);
    std::string failure;
    if (!source.Open(&failure)) continue;  // told in the second pass
    ProgressBar bar(io.err, io.progress, io.width, names[i], static_cast<int>(i) + 1, bars);
    while (source.Next()) {
      if (!source.is_record()) continue;
      reader.Read(RecordTexts{&source.record(), source.first_columns()}, true, &p);
      if (p.skip.empty()) channels.Add(p.channel);
      update(bar, source);
    }
  }

  // -q silences diagnostics only: the document is the output.
  XmltvDocument document(&io.out, encoding);
  std::string escaped_generator;
  AppendXmlText(escaped_generator, "listings/" LISTINGS_VERSION, Encoding::kUtf8);
  document.Begin(escaped_generator);
  for (const Channel& channel : channels.channels())
    document.Channel(channel.id, channel.display_name);

  // Second pass: the programmes, and every message.
  int status = kExitClean;
  bool warned = false;  // for --strict
  XmltvTimeFormatter times(xmltv.utc_offset_minutes);
  char start[32], stop[32];
  for (std::size_t i = 0; i < count && document.ok(); ++i) {
    const std::string& path = files[i];
    const std::string& name = names[i];
    XmltvSource source(inputs[i], need_fields);
    if (failures[i].empty() && !source.Open(&failures[i]) && failures[i].empty())
      failures[i] = "Couldn't open file";
    if (!failures[i].empty()) {
      document.Flush();
      io.err.Write(name + ": error: " + EscapeForTerminal(failures[i]) + "\n");
      status = kExitTrouble;
      continue;
    }
    ProgressBar bar(io.err, io.progress, io.width, name, static_cast<int>(count + i) + 1, bars);
    // One line on stderr in the form of `check`; none with --quiet.
    auto report = [&](const char* severity, const std::string& text) {
      warned = warned || std::strcmp(severity, "warning") == 0;
      if (options.quiet) return;
      bar.Erase();
      io.err.Printf("%s:%lu: %s: %s\n", name.c_str(), static_cast<unsigned long>(source.line()),
                    severity, text.c_str());
    };
    while (source.Next() && document.ok()) {
      update(bar, source);
      if (!source.is_record()) {
        if (status == kExitClean) status = kExitErrors;
        if (!options.quiet) report("error", EscapeForTerminal(source.ExplainedError()));
        continue;
      }
      reader.Read(RecordTexts{&source.record(), source.first_columns()}, false, &p);
      if (!p.skip.empty()) {
        report("warning", p.skip);
        continue;
      }
      const std::size_t index = channels.Find(p.channel);
      if (index == ChannelTable::kNone) {
        report("error", "the file changed while it was read; the programme is not exported");
        status = kExitTrouble;
        continue;
      }
      Channel& channel = channels.channels()[index];
      if (!channel.has_programme && channel.dropped > 0)
        report("warning", Format("%lu %s XML cannot hold dropped from the channel (column %d)",
                                 static_cast<unsigned long>(channel.dropped),
                                 channel.dropped == 1 ? "control character" : "control characters",
                                 xmltv.channel_column));
      if (channel.has_programme && p.start < channel.last_stop && channel.last_start < p.stop)
        report("warning", OverlapText(p, channel, path, source));
      channel.has_programme = true;
      channel.last_start = p.start;
      channel.last_stop = p.stop;
      channel.last_file = &path;
      channel.last_name = &name;
      channel.last_read = source.start();
      const std::size_t start_size = times.Format(p.start, start);
      const std::size_t stop_size = times.Format(p.stop, stop);
      ProgrammeDropped dropped;
      document.Programme(std::string_view(start, start_size), std::string_view(stop, stop_size),
                         channel.id, p.texts, &dropped);
      reader.Dropped(dropped, &p);
      for (const std::string& note : p.notes) report("warning", note);
    }
    bar.Erase();
    if (source.changed()) {
      document.Flush();
      io.err.Write(name + ": error: the file changed while it was read\n");
      status = kExitTrouble;
    }
    // The lines of the programmes the next file may overlap, while this
    // file's lines can still be had.
    if (i + 1 < count)
      for (Channel& channel : channels.channels())
        if (channel.last_file == &path) channel.last_line = source.LineAt(channel.last_read);
  }
  for (std::size_t i = 0; i < count; ++i) inputs[i].Close();
  document.End();
  if (channels.channels().empty()) {
    warned = true;
    if (!options.quiet)
      io.err.Printf(
          "listings: warning: no programme exported; guide readers may refuse an empty "
          "document\n");
  }
  if (options.strict && warned && status == kExitClean) status = kExitErrors;
  return status;
}

}  // namespace listings_cli
