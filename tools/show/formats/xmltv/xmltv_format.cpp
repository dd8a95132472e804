#include "formats/xmltv/xmltv_format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "diagnostic_renderer.h"
#include "input_file.h"
#include "listings.h"
#include "message_words.h"
#include "progress_bar.h"
#include "text_encoding.h"
#include "version.h"
#include "schedule.h"
#include "show_options.h"
#include "xmltv_channels.h"
#include "xmltv_document.h"
#include "xmltv_text.h"
#include "xmltv_time.h"
#include "xmltv_zone.h"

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

// `instant` in the zone's offset then, `offset` minutes, into `out` by
// `times`; its length.
std::size_t ZoneTime(XmltvTimeFormatter& times, int offset, std::int64_t instant, char* out) {
  times.SetOffset(offset);
  return times.Format(instant + std::int64_t{offset} * 60, out);
}

// "2019-03-31 02:30 +0100": a time of the export's real clock in the zone.
std::string ZoneTime(const TimeZone& zone, std::int64_t instant) {
  const int offset = zone.OffsetAt(instant);
  char xmltv[32];
  FormatXmltvTime(instant + std::int64_t{offset} * 60, FormatUtcOffset(offset), xmltv);
  return std::string(xmltv, 4) + "-" + std::string(xmltv + 4, 2) + "-" + std::string(xmltv + 6, 2) +
         " " + std::string(xmltv + 8, 2) + ":" + std::string(xmltv + 10, 2) +
         (xmltv[12] != '0' || xmltv[13] != '0' ? ":" + std::string(xmltv + 12, 2) : std::string()) +
         " " + FormatUtcOffset(offset);
}

// "01:30 +0000"
std::string ClockWithOffset(std::int64_t local, int offset) {
  char xmltv[32];
  FormatXmltvTime(local, FormatUtcOffset(offset), xmltv);
  return std::string(xmltv + 8, 2) + ":" + std::string(xmltv + 10, 2) + " " +
         FormatUtcOffset(offset);
}

// The warning for a local time the zone skips or repeats, naming the reading
// chosen; empty for one it has once.
std::string ZoneWarning(const TimeZone& zone, std::int64_t local, const TimeZone::Reading& r) {
  if (r.kind == TimeZone::Kind::kUnique) return "";
  char xmltv[32];
  FormatXmltvTime(local, "", xmltv);
  const std::string when = std::string(xmltv, 4) + "-" + std::string(xmltv + 4, 2) + "-" +
                           std::string(xmltv + 6, 2) + " " + std::string(xmltv + 8, 2) + ":" +
                           std::string(xmltv + 10, 2);
  if (r.kind == TimeZone::Kind::kSkipped)
    return "local time " + when + " does not exist in " + zone.name() +
           ": the clocks go forward over it; read with the offset before the change, " +
           ClockWithOffset(local, r.offset) + ", that is " + ZoneTime(zone, r.instant);
  return "local time " + when + " happens twice in " + zone.name() +
         ": the clocks go back over it; read as the first, " + ClockWithOffset(local, r.offset) +
         " (the second is " + ClockWithOffset(local, r.other_offset) + ")";
}

}  // namespace

namespace {

// Whether a column before the fourth, which the library hands out no text
// for, is exported.
bool NeedsFirstColumns(const XmltvOptions& xmltv) {
  for (int column : {xmltv.channel_column, xmltv.title_column, xmltv.sub_title_column,
                     xmltv.desc_column, xmltv.category_column})
    if (column != 0 && column < 4) return true;
  return false;
}

// One export of every file: the DTD puts every channel first, so a quiet
// pass over the files finds the channels, and a second writes the
// programmes and tells every message.
class XmltvSink : public ShowSink {
 public:
  XmltvSink(const ShowSettings& settings, Io& io)
      : ShowSink(settings, io),
        xmltv_(settings.Of<XmltvSettings>(kXmltvFormat).xmltv),
        zone_(settings.Of<XmltvSettings>(kXmltvFormat).zone.get()),
        reader_(xmltv_, settings.encoding),
        channels_(xmltv_.channel_id_suffix, settings.encoding),
        need_fields_(NeedsFirstColumns(xmltv_)),
        // -q silences diagnostics only: the document is the output.
        document_(&io.out, settings.encoding),
        times_(xmltv_.utc_offset_minutes),
        // The schedule's clock is the real one with a zone, the files' own
        // without.
        schedule_(xmltv_.duration_in_seconds ? 1 : 60,
                  static_cast<std::int64_t>(settings.max_gap_minutes) * 60) {
    if (zone_ != nullptr)
      schedule_.SetTimeText([this](std::int64_t t) { return ZoneTime(*zone_, t); });
  }

  int passes() const override { return 2; }

  // The first pass reads the library alone, but for columns 1 to 3; the
  // second the view too, for the line of every message. Fields are cut only
  // where columns 1 to 3 or a message need them.
  ReadingOptions Reading(int pass) const override {
    ReadingOptions options;
    options.view = pass == 1 || need_fields_;
    options.fields = false;
    return options;
  }

  bool BeginPass(int pass) override {
    if (pass == 1) WriteChannels();
    return true;
  }

  void BeginFile(int pass, const InputFile& input) override {
    if (pass == 1) schedule_.BeginFile(EscapeForTerminal(input.name()));
  }

  void Record(int pass, ListingsFile& file, RecordRead& read) override {
    CutFirstColumns(file, read);
    if (pass == 1) {
      ExportRecord(read);
      return;
    }
    // The channels of the programmes that will be exported.
    reader_.Read(RecordTexts{&read.record, first_columns()}, true, &p_);
    if (p_.skip.empty()) channels_.Add(p_.channel);
  }

  // What the file's programmes do to the schedule of the files so far.
  void EndFile(int pass, const InputFile&) override {
    if (pass == 0) return;
    document_.Flush();
    schedule_.EndFile([&](const ScheduleFinding& f) { Emit(schedule_.Describe(f)); });
    if (settings_.quiet) return;
    DiagnosticList notes;
    schedule_.Notes(&notes);
    for (const Diagnostic& d : notes) Emit(d);
  }

  int End(int status) override {
    document_.End();
    ReportChannelsWithoutProgramme();
    if (channels_.channels().empty()) {
      // Of the whole document: named by the program.
      diagnostics().SetFile("listings");
      Emit({0, Severity::kWarning, "no-programme-exported",
            "no programme exported; guide readers may refuse an empty document", "", ""});
    }
    return ShowSink::End(trouble_ ? kExitTrouble : status);
  }

  void Flush() override { document_.Flush(); }
  bool Stopped() const override { return !document_.ok(); }

 private:
  void WriteChannels() {
    std::string escaped_generator;
    AppendXmlText(escaped_generator, "listings/" LISTINGS_VERSION, Encoding::kUtf8);
    document_.Begin(escaped_generator);
    for (const Channel& channel : channels_.channels())
      document_.Channel(channel.id, channel.display_name);
  }

  // Every channel is listed before the first programme, from the first
  // read; a channel none of whose programmes the second read found (the
  // files changed between the two) stands in the document without one.
  void ReportChannelsWithoutProgramme() {
    if (!document_.ok()) return;
    std::size_t missing = 0;
    const Channel* first = nullptr;
    for (const Channel& channel : channels_.channels())
      if (!channel.has_programme && missing++ == 0) first = &channel;
    if (missing == 0) return;
    diagnostics().SetFile("listings");
    Emit({0, Severity::kError, "file-changed",
          "the files changed between the export's two reads: channel " +
              Quote(EscapeForTerminal(first->name)) +
              (missing == 1 ? std::string()
                            : " and " + std::to_string(missing - 1) +
                                  (missing == 2 ? " other" : " others")) +
              " listed in the document without a programme; export again",
          "", ""});
    trouble_ = true;
  }

  // Columns 1 to 3 of a record, which the library hands out no text for,
  // when one of them is exported.
  void CutFirstColumns(ListingsFile& file, RecordRead& read) {
    if (!need_fields_ || !file.Cut(&read)) return;
    for (int k = 0; k < 3; ++k) {
      const std::string_view text = file.View(read.fields[k]);
      columns_[k].assign(text.data(), text.size());
    }
  }
  const std::string* first_columns() const { return need_fields_ ? columns_ : nullptr; }

  void Report(std::size_t line, Severity severity, const char* code, const std::string& text) {
    Emit({line, severity, code, text, "", ""});
  }

  // A record the library accepted: a programme, or a warning why not.
  void ExportRecord(const RecordRead& read) {
    Programme& p = p_;
    reader_.Read(RecordTexts{&read.record, first_columns()}, false, &p);
    if (!p.skip.empty()) {
      Report(read.line, Severity::kWarning, "not-exported", p.skip);
      return;
    }
    const std::size_t index = channels_.Find(p.channel);
    if (index == ChannelTable::kNone) {
      Report(read.line, Severity::kError, "file-changed",
             "the file changed while it was read; the programme is not exported");
      trouble_ = true;
      return;
    }
    Channel& channel = channels_.channels()[index];
    if (!channel.has_programme && channel.dropped > 0)
      Report(read.line, Severity::kWarning, "xml-dropped",
             Format("%lu %s XML cannot hold dropped from the channel (column %d)",
                    static_cast<unsigned long>(channel.dropped),
                    channel.dropped == 1 ? "control character" : "control characters",
                    xmltv_.channel_column));
    channel.has_programme = true;
    char start[32], stop[32];
    std::size_t start_size, stop_size;
    std::int64_t clock = p.start;
    if (zone_ != nullptr) {
      // The start in the offset in force then; the stop its length later in
      // real time, in the offset in force at that instant.
      const TimeZone::Reading r = zone_->FromLocal(p.start);
      if (r.kind != TimeZone::Kind::kUnique)
        Report(read.line, Severity::kWarning,
               r.kind == TimeZone::Kind::kSkipped ? "local-time-skipped" : "local-time-repeated",
               ZoneWarning(*zone_, p.start, r));
      clock = r.instant;
      const std::int64_t end = r.instant + (p.stop - p.start);
      const int start_offset = zone_->OffsetAt(r.instant), stop_offset = zone_->OffsetAt(end);
      start_size = ZoneTime(zone_starts_, start_offset, r.instant, start);
      stop_size = ZoneTime(zone_stops_, stop_offset, end, stop);
    } else {
      start_size = times_.Format(p.start, start);
      stop_size = times_.Format(p.stop, stop);
    }
    // The schedule's index of the channel, found once: a programme costs
    // one look-up of its channel's name, in the table above.
    if (index >= schedule_channels_.size()) schedule_channels_.resize(index + 1, kNoChannel);
    std::uint32_t& in_schedule = schedule_channels_[index];
    if (in_schedule == kNoChannel) in_schedule = schedule_.ChannelIndex(p.channel);
    schedule_.AddToChannel(read.line, in_schedule, p.texts.title, clock, read.record.duration);
    ProgrammeDropped dropped;
    document_.Programme(std::string_view(start, start_size), std::string_view(stop, stop_size),
                        channel.id, p.texts, &dropped);
    reader_.Dropped(dropped, &p);
    for (const std::string& note : p.notes)
      Report(read.line, Severity::kWarning, "xml-dropped", note);
  }

  const XmltvOptions& xmltv_;
  const TimeZone* zone_;  // loaded once, when --timezone was read; null without
  ProgrammeReader reader_;
  ChannelTable channels_;
  const bool need_fields_;
  std::string columns_[3];
  XmltvDocument document_;
  XmltvTimeFormatter times_;
  XmltvTimeFormatter zone_starts_{0}, zone_stops_{0};  // with --timezone
  Schedule schedule_;
  static constexpr std::uint32_t kNoChannel = UINT32_MAX;
  std::vector<std::uint32_t> schedule_channels_;  // by the table's index; kNoChannel: not yet
  Programme p_;
  bool trouble_ = false;  // a file changed between the passes
};

}  // namespace

// The rows of the format's options: each stores its value in the format's
// settings, where the sink finds it.
namespace {

XmltvSettings& Settings(CommandSettings* s, const char* option) {
  return SettingsOf<ShowSettings>(s).Of<XmltvSettings>(kXmltvFormat, option);
}

// --channel-column N and the other columns; "none" leaves an optional
// element out.
template <int XmltvOptions::*kColumn, bool kOptional>
bool SetColumn(const char* option, const std::string& value, CommandSettings* s,
               std::string* error) {
  XmltvOptions& xmltv = Settings(s, option).xmltv;
  if (value.size() == 1 && value[0] >= '1' && value[0] <= '7') {
    xmltv.*kColumn = value[0] - '0';
  } else if (kOptional && value == "none") {
    xmltv.*kColumn = 0;
  } else {
    *error = InvalidArgument(value, option,
                             kOptional ? "a column from 1 to 7, or none" : "a column from 1 to 7");
    return false;
  }
  return true;
}
bool SetChannelColumn(const std::string& v, CommandSettings* s, std::string* e) {
  return SetColumn<&XmltvOptions::channel_column, false>("--channel-column", v, s, e);
}
bool SetTitleColumn(const std::string& v, CommandSettings* s, std::string* e) {
  return SetColumn<&XmltvOptions::title_column, false>("--title-column", v, s, e);
}
bool SetSubTitleColumn(const std::string& v, CommandSettings* s, std::string* e) {
  return SetColumn<&XmltvOptions::sub_title_column, true>("--sub-title-column", v, s, e);
}
bool SetDescColumn(const std::string& v, CommandSettings* s, std::string* e) {
  return SetColumn<&XmltvOptions::desc_column, true>("--desc-column", v, s, e);
}
bool SetCategoryColumn(const std::string& v, CommandSettings* s, std::string* e) {
  return SetColumn<&XmltvOptions::category_column, true>("--category-column", v, s, e);
}

const char kExclusive[] = "options '--timezone' and '--utc-offset' exclude each other";

bool SetUtcOffset(const std::string& value, CommandSettings* s, std::string* error) {
  XmltvSettings& settings = Settings(s, "--utc-offset");
  if (!ParseUtcOffset(value, &settings.xmltv.utc_offset_minutes)) {
    *error = InvalidArgument(value, "--utc-offset", "+HHMM or -HHMM, such as +0100 or -0500");
    return false;
  }
  settings.xmltv.utc_offset_given = true;
  if (settings.zone != nullptr) {
    *error = kExclusive;
    return false;
  }
  return true;
}

// The zone is loaded here, once: the export reads times in this one.
bool SetTimezone(const std::string& value, CommandSettings* s, std::string* error) {
  XmltvSettings& settings = Settings(s, "--timezone");
  std::unique_ptr<TimeZone> zone(new TimeZone());
  std::string why;
  if (!zone->Load(value, &why)) {
    *error = "invalid argument '" + value + "' for '--timezone': " + why;
    return false;
  }
  settings.xmltv.time_zone = value;
  settings.zone = std::move(zone);
  if (settings.xmltv.utc_offset_given) {
    *error = kExclusive;
    return false;
  }
  return true;
}

bool SetDurationUnit(const std::string& value, CommandSettings* s, std::string* error) {
  XmltvOptions& xmltv = Settings(s, "--duration-unit").xmltv;
  if (value != "minutes" && value != "seconds") {
    *error = InvalidArgument(value, "--duration-unit", "minutes, seconds");
    return false;
  }
  xmltv.duration_in_seconds = value == "seconds";
  return true;
}

bool SetChannelIdSuffix(const std::string& value, CommandSettings* s, std::string* error) {
  XmltvOptions& xmltv = Settings(s, "--channel-id-suffix").xmltv;
  if (!IsChannelIdSuffix(value)) {
    *error = InvalidArgument(value, "--channel-id-suffix",
                             "a dot and a name of lowercase letters, digits and hyphens, such as "
                             ".listings or .tv.example");
    return false;
  }
  xmltv.channel_id_suffix = value;
  return true;
}

std::unique_ptr<FormatSettings> MakeSettings() {
  return std::unique_ptr<FormatSettings>(new XmltvSettings());
}

const OptionSpec kXmltvOptions[] = {
    {"channel-column", 0, Argument::kRequired, "N",
     "xmltv: the column of the channel's name (default 4)", SetChannelColumn, "1 2 3 4 5 6 7"},
    {"title-column", 0, Argument::kRequired, "N", "xmltv: the column of <title> (default 5)",
     SetTitleColumn, "1 2 3 4 5 6 7"},
    {"sub-title-column", 0, Argument::kRequired, "N",
     "xmltv: the column of <sub-title> (default none)", SetSubTitleColumn, "1 2 3 4 5 6 7 none"},
    {"desc-column", 0, Argument::kRequired, "N", "xmltv: the column of <desc> (default 6)",
     SetDescColumn, "1 2 3 4 5 6 7 none"},
    {"category-column", 0, Argument::kRequired, "N",
     "xmltv: the column of <category> (default none);\n"
     "N is 1 to 7, or none to leave an element out",
     SetCategoryColumn, "1 2 3 4 5 6 7 none"},
    {"utc-offset", 0, Argument::kRequired, "+HHMM",
     "xmltv: the time zone the files' times are in\n"
     "(default +0000, UTC)",
     SetUtcOffset},
    {"timezone", 0, Argument::kRequired, "ZONE",
     "xmltv: the IANA time zone the files' times are in,\n"
     "such as Europe/London, instead of --utc-offset",
     SetTimezone, "@zone"},
    {"duration-unit", 0, Argument::kRequired, "UNIT", "xmltv: minutes (default) or seconds",
     SetDurationUnit, "minutes seconds"},
    {"channel-id-suffix", 0, Argument::kRequired, "SUFFIX",
     "xmltv: what ends every channel id (default\n"
     ".listings)",
     SetChannelIdSuffix},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

}  // namespace

const ShowFormatSpec kXmltvFormat = {
    "xmltv",
    "one XMLTV document of all the files",
    kXmltvOptions,
    MakeSettings,
    MakeSink<XmltvSink>,
};

const XmltvOptions& XmltvOptionsOf(const ShowSettings& settings) {
  return settings.Of<XmltvSettings>(kXmltvFormat).xmltv;
}

}  // namespace listings_cli
