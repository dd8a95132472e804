#include "xmltv_export.h"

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
#include "progress_bar.h"
#include "text_encoding.h"
#include "version.h"
#include "schedule.h"
#include "xmltv_channels.h"
#include "xmltv_document.h"
#include "xmltv_source.h"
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
class XmltvExport {
 public:
  XmltvExport(const ShowSettings& options, Io& io)
      : files_(options.files),
        sheet_(options.sheet),
        xmltv_(options.xmltv),
        quiet_(options.quiet),
        strict_(options.strict),
        io_(io),
        reader_(options.xmltv, options.encoding),
        channels_(options.xmltv.channel_id_suffix, options.encoding),
        need_fields_(NeedsFirstColumns(options.xmltv)),
        count_(options.files.size()),
        inputs_(new InputFile[options.files.size()]),
        failures_(options.files.size()),
        names_(options.files.size()),
        given_names_(options.files.size()),
        diagnostics_(io.err, DiagnosticFormat::kText, io.err_color),
        // -q silences diagnostics only: the document is the output.
        document_(&io.out, options.encoding),
        times_(options.xmltv.utc_offset_minutes),
        zoned_(!options.xmltv.time_zone.empty()),
        // The schedule's clock is the real one with a zone, the files' own
        // without.
        schedule_(options.xmltv.duration_in_seconds ? 1 : 60,
                  static_cast<std::int64_t>(options.max_gap_minutes) * 60) {}

  int Run() {
    PrepareInputs();
    CollectChannels();
    WriteChannels();
    // The zone was loaded once when the option was read; it is there still.
    std::string zone_error;
    if (zoned_ && !zone_.Load(xmltv_.time_zone, &zone_error)) {
      io_.err.Write("listings: " + zone_error + "\n");
      return kExitTrouble;
    }
    if (zoned_) schedule_.SetTimeText([this](std::int64_t t) { return ZoneTime(zone_, t); });
    for (std::size_t i = 0; i < count_ && document_.ok(); ++i) ExportFile(i);
    for (std::size_t i = 0; i < count_; ++i) inputs_[i].Close();
    document_.End();
    if (channels_.channels().empty()) {
      warned_ = true;
      if (!quiet_) {
        // Of the whole document: named by the program.
        diagnostics_.SetFile("listings");
        diagnostics_.Emit({0, Severity::kWarning, "no-programme-exported",
                           "no programme exported; guide readers may refuse an empty document", "",
                           ""});
      }
    }
    if (strict_ && warned_ && status_ == kExitClean) status_ = kExitErrors;
    return status_;
  }

 private:
  using Report = std::function<void(Severity severity, const char* code, const std::string& text)>;

  // Each operand is prepared once for both passes: a copy of standard input
  // is read twice.
  void PrepareInputs() {
    for (std::size_t i = 0; i < count_; ++i) {
      if (!inputs_[i].Prepare(files_[i], &failures_[i], sheet_) && failures_[i].empty())
        failures_[i] = "Couldn't open file";
      given_names_[i] = inputs_[i].name().empty() ? files_[i] : inputs_[i].name();
      names_[i] = EscapeForTerminal(given_names_[i]);
    }
  }

  // A bar for each file in each pass; drawn every so many records, as it
  // costs a call and a clock reading.
  void Update(ProgressBar& bar, const XmltvSource& source) {
    if (io_.progress && ++reads_ % 1024 == 0) bar.Update(source.position(), source.size(), reads_);
  }

  // The first pass, quiet: the channels of the programmes that will be
  // exported.
  void CollectChannels() {
    for (std::size_t i = 0; i < count_; ++i) {
      if (!failures_[i].empty()) continue;
      XmltvSource source(inputs_[i], false, need_fields_);
      std::string failure;
      if (!source.Open(&failure)) continue;  // told in the second pass
      ProgressBar bar(io_.err, io_.progress, io_.width, names_[i], static_cast<int>(i) + 1, Bars());
      while (source.Next()) {
        if (!source.is_record()) continue;
        reader_.Read(RecordTexts{&source.record(), source.first_columns()}, true, &p_);
        if (p_.skip.empty()) channels_.Add(p_.channel);
        Update(bar, source);
      }
    }
  }

  void WriteChannels() {
    std::string escaped_generator;
    AppendXmlText(escaped_generator, "listings/" LISTINGS_VERSION, Encoding::kUtf8);
    document_.Begin(escaped_generator);
    for (const Channel& channel : channels_.channels())
      document_.Channel(channel.id, channel.display_name);
  }

  // The second pass over file i: its programmes, and every message.
  void ExportFile(std::size_t i) {
    const std::string& name = names_[i];
    XmltvSource source(inputs_[i], true, need_fields_);
    if (failures_[i].empty() && !source.Open(&failures_[i]) && failures_[i].empty())
      failures_[i] = "Couldn't open file";
    diagnostics_.SetFile(given_names_[i]);
    if (!failures_[i].empty()) {
      document_.Flush();
      diagnostics_.Emit({0, Severity::kError, "unreadable", failures_[i], "", ""});
      status_ = kExitTrouble;
      return;
    }
    ProgressBar bar(io_.err, io_.progress, io_.width, name, static_cast<int>(count_ + i) + 1,
                    Bars());
    // One line on stderr in the form of `check`; none with --quiet.
    auto emit = [&](const Diagnostic& d) {
      if (d.severity == Severity::kWarning) warned_ = true;
      if (quiet_) return;
      bar.Erase();
      diagnostics_.Emit(d);
    };
    const Report report = [&](Severity severity, const char* code, const std::string& text) {
      emit({source.line(), severity, code, text, "", ""});
    };
    schedule_.BeginFile(name);
    while (source.Next() && document_.ok()) {
      Update(bar, source);
      if (!source.is_record()) {
        if (status_ == kExitClean) status_ = kExitErrors;
        if (!quiet_) emit(source.ExplainedError());
        continue;
      }
      ExportRecord(source, report);
    }
    bar.Erase();
    if (source.changed()) {
      document_.Flush();
      diagnostics_.Emit(
          {0, Severity::kError, "file-changed", "the file changed while it was read", "", ""});
      status_ = kExitTrouble;
    }
    // What the file's programmes do to the schedule of the files so far.
    document_.Flush();
    schedule_.EndFile([&](const ScheduleFinding& f) { emit(schedule_.Describe(f)); });
    if (!quiet_) {
      DiagnosticList notes;
      schedule_.Notes(&notes);
      for (const Diagnostic& d : notes) diagnostics_.Emit(d);
    }
  }

  // A record the library accepted: a programme, or a warning why not.
  void ExportRecord(const XmltvSource& source, const Report& report) {
    Programme& p = p_;
    reader_.Read(RecordTexts{&source.record(), source.first_columns()}, false, &p);
    if (!p.skip.empty()) {
      report(Severity::kWarning, "not-exported", p.skip);
      return;
    }
    const std::size_t index = channels_.Find(p.channel);
    if (index == ChannelTable::kNone) {
      report(Severity::kError, "file-changed",
             "the file changed while it was read; the programme is not exported");
      status_ = kExitTrouble;
      return;
    }
    Channel& channel = channels_.channels()[index];
    if (!channel.has_programme && channel.dropped > 0)
      report(Severity::kWarning, "xml-dropped",
             Format("%lu %s XML cannot hold dropped from the channel (column %d)",
                    static_cast<unsigned long>(channel.dropped),
                    channel.dropped == 1 ? "control character" : "control characters",
                    xmltv_.channel_column));
    channel.has_programme = true;
    char start[32], stop[32];
    std::size_t start_size, stop_size;
    std::int64_t clock = p.start;
    if (zoned_) {
      // The start in the offset in force then; the stop its length later in
      // real time, in the offset in force at that instant.
      const TimeZone::Reading r = zone_.FromLocal(p.start);
      if (r.kind != TimeZone::Kind::kUnique)
        report(Severity::kWarning,
               r.kind == TimeZone::Kind::kSkipped ? "local-time-skipped" : "local-time-repeated",
               ZoneWarning(zone_, p.start, r));
      clock = r.instant;
      const std::int64_t end = r.instant + (p.stop - p.start);
      const int start_offset = zone_.OffsetAt(r.instant), stop_offset = zone_.OffsetAt(end);
      zone_starts_.SetOffset(start_offset);
      zone_stops_.SetOffset(stop_offset);
      start_size = zone_starts_.Format(r.instant + std::int64_t{start_offset} * 60, start);
      stop_size = zone_stops_.Format(end + std::int64_t{stop_offset} * 60, stop);
    } else {
      start_size = times_.Format(p.start, start);
      stop_size = times_.Format(p.stop, stop);
    }
    schedule_.Add(source.line(), p.channel, p.texts.title, clock, source.record().duration);
    ProgrammeDropped dropped;
    document_.Programme(std::string_view(start, start_size), std::string_view(stop, stop_size),
                        channel.id, p.texts, &dropped);
    reader_.Dropped(dropped, &p);
    for (const std::string& note : p.notes) report(Severity::kWarning, "xml-dropped", note);
  }

  int Bars() const { return static_cast<int>(count_ * 2); }

  const std::vector<std::string>& files_;
  const std::string& sheet_;
  const XmltvOptions& xmltv_;
  const bool quiet_;
  const bool strict_;
  Io& io_;
  ProgrammeReader reader_;
  ChannelTable channels_;
  const bool need_fields_;
  const std::size_t count_;
  std::unique_ptr<InputFile[]> inputs_;
  std::vector<std::string> failures_;
  std::vector<std::string> names_;        // escaped
  std::vector<std::string> given_names_;  // as given
  DiagnosticRenderer diagnostics_;        // on standard error
  XmltvDocument document_;
  XmltvTimeFormatter times_;
  XmltvTimeFormatter zone_starts_{0}, zone_stops_{0};  // with --timezone
  const bool zoned_;
  TimeZone zone_;
  Schedule schedule_;
  bool warned_ = false;  // for --strict
  Programme p_;
  unsigned long reads_ = 0;
  int status_ = kExitClean;
};

}  // namespace

int RunShowXmltv(const ShowSettings& options, Io& io) {
  return XmltvExport(options, io).Run();
}

}  // namespace listings_cli
