/*
 * Turns the words of the `fix` command line into a FixOptions. Each row of the table at the end
 * ties an option's name and help to a small setter, which stores the value through SettingsOf, or
 * returns false with *error set when it refuses it. Setters look at no other option, since options
 * may come in any order; Finish judges them together, so it has to run after all of them.
 */
#include "fix_options.h"

namespace listings_cli {

// The tests form one chain: the first that applies gives the only message, and `file` is set only
// when none does. As --dry-run with --diff is refused early, the later branch can name whichever
// of the two is set: --diff with -o gives "--diff writes nothing".
bool FixOptions::Finish(std::string* error) {
  // Must stay first: front() on an empty list is undefined, and later branches call it.
  if (files.size() != 1) {
    *error = "'fix' takes one file, not " + std::to_string(files.size());
  } else if (dry_run && diff) {
    *error = "--dry-run and --diff exclude each other";
  } else if (in_place && !output.empty()) {
    *error = "-o and --in-place exclude each other";
  } else if ((dry_run || diff) && (in_place || !output.empty())) {
    *error = std::string(dry_run ? "--dry-run" : "--diff") +
             " writes nothing: it takes neither -o nor --in-place";
  } else if (!backup.empty() && !in_place) {
    *error = "--backup needs --in-place";
  } else if (in_place && files.front() == "-") {
    *error = "--in-place needs a file, not standard input";
  } else {
    file = files.front();
    return true;
  }
  return false;
}

namespace {

// A flag has no value to refuse, so this and the other flag setters cannot fail.
bool SetDryRun(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<FixOptions>(s).dry_run = true;
  return true;
}
bool SetDiff(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<FixOptions>(s).diff = true;
  return true;
}
bool SetInPlace(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<FixOptions>(s).in_place = true;
  return true;
}
bool SetToCp1252(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<FixOptions>(s).settings.to_cp1252 = true;
  return true;
}
bool SetOutput(const std::string& value, CommandSettings* s, std::string* error) {
  // Finish takes an empty output to mean that -o was not given, so an empty value would slip past
  // its checks.
  if (value.empty()) {
    *error = InvalidArgument(value, "-o", nullptr);
    return false;
  }
  SettingsOf<FixOptions>(s).output = value;
  return true;
}
bool SetBackup(const std::string& value, CommandSettings* s, std::string* error) {
  // The suffix is added to FILE: list.csv with .orig gives list.csv.orig. A separator would lead
  // into another directory, and an empty suffix looks to Finish like no --backup.
  if (value.empty() || value.find_first_of("/\\") != std::string::npos) {
    *error = InvalidArgument(value, "--backup", nullptr) + " (a suffix such as .orig)";
    return false;
  }
  SettingsOf<FixOptions>(s).backup = value;
  return true;
}
bool SetLineEnds(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  LineEndChoice& line_ends = SettingsOf<FixOptions>(s).settings.line_ends;
  if (v == "keep") {
    // Not each line's own end: with 90 CR LF lines and 10 LF ones, the 10 get CR LF too, save in
    // runs the repair copies as they are.
    line_ends = LineEndChoice::kKeep;
  } else if (v == "crlf") {
    line_ends = LineEndChoice::kCrLf;
  } else if (v == "lf") {
    line_ends = LineEndChoice::kLf;
  } else {
    *error = InvalidArgument(value, "--line-ends", "keep, crlf, lf");
    return false;
  }
  return true;
}
bool SetDateOrder(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  DateOrder& date_order = SettingsOf<FixOptions>(s).settings.date_order;
  // Needed because dmy is also the default: the flag lets a named dmy win over the order found in
  // the file (ConventionsOf, HostMonthFirst).
  SettingsOf<FixOptions>(s).settings.date_order_given = true;
  if (v == "dmy") {
    date_order = DateOrder::kDmy;
  } else if (v == "mdy") {
    // RepairDateOrder turns 3/4/2024 into 4/3/2024, moving the digits without padding them.
    date_order = DateOrder::kMdy;
  } else if (v == "ymd") {
    date_order = DateOrder::kYmd;
  } else {
    *error = InvalidArgument(value, "--date-order", "dmy, mdy, ymd");
    return false;
  }
  return true;
}

bool SetDateSystem(const std::string& value, CommandSettings* s, std::string* error) {
  if (value != "1900" && value != "1904") {
    *error = InvalidArgument(value, "--date-system", "1900, 1904");
    return false;
  }
  SettingsOf<FixOptions>(s).settings.date_system_1904 = value == "1904";
  return true;
}

bool SetStrict(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<FixOptions>(s).strict = true;
  return true;
}
bool SetVerbose(const std::string&, CommandSettings* s, std::string*) {
  SettingsOf<FixOptions>(s).verbose = true;
  return true;
}
// --from: the input's format.
bool SetFrom(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  // kAuto has no word of its own: it stays when --from is not given.
  SourceFormat& from = SettingsOf<FixOptions>(s).from;
  if (v == "csv") {
    from = SourceFormat::kCsv;
  } else if (v == "tsv") {
    from = SourceFormat::kTsv;
  } else {
    *error = InvalidArgument(value, "--from", "csv, tsv");
    return false;
  }
  return true;
}
bool SetFormat(const std::string& value, CommandSettings* s, std::string* error) {
  const std::string v = LowerAscii(value);
  if (v != "text" && v != "jsonl") {
    *error = InvalidArgument(v, "--format", "text, jsonl");
    return false;
  }
  // Assigned both ways, so a later text undoes an earlier jsonl.
  SettingsOf<FixOptions>(s).jsonl = v == "jsonl";
  return true;
}

}  // namespace

// The header declares this array without a size, so the row with a null name must stay last to
// mark the end. The words an option accepts stand in its setter, its help and its row's last
// field: change all three together.
const OptionSpec kFixOptions[] = {
    {"strict", 0, Argument::kNone, nullptr, "count what is not fixed as errors for the exit status",
     SetStrict},
    {"dry-run", 0, Argument::kNone, nullptr, "only report what would be repaired", SetDryRun},
    {"diff", 0, Argument::kNone, nullptr,
     "print the change as a unified diff that patch -p1\n"
     "and git apply take; nothing is written",
     SetDiff},
    {"output", 'o', Argument::kRequired, "OUT",
     "write the result to OUT (by rename, flushed to disk)", SetOutput, "@file"},
    {"in-place", 0, Argument::kNone, nullptr,
     "replace FILE by the result (by rename, flushed to disk)", SetInPlace},
    {"backup", 0, Argument::kRequired, "SUFFIX",
     "with --in-place, keep the original as FILE+SUFFIX", SetBackup},
    {"line-ends", 0, Argument::kRequired, "STYLE",
     "keep: the file's most common line end (default);\n"
     "crlf or lf: that one on every line",
     SetLineEnds, "keep crlf lf"},
    {"to-cp1252", 0, Argument::kNone, nullptr,
     "convert UTF-8 text to Windows-1252 where every\n"
     "character of the line has a byte there (a file\n"
     "that is UTF-8 throughout is converted without it)",
     SetToCp1252},
    {"date-order", 0, Argument::kRequired, "ORDER",
     "the order of the file's dates: dmy (default), mdy\n"
     "or ymd; dates are rewritten day/month/year",
     SetDateOrder, "dmy mdy ymd"},
    {"date-system", 0, Argument::kRequired, "SYSTEM",
     "where spreadsheet day numbers count from: 1900\n"
     "(default) or 1904",
     SetDateSystem, "1900 1904"},
    {"from", 0, Argument::kRequired, "FORMAT",
     "csv: FILE is comma-separated; tsv: it is not\n"
     "(default: comma-separated when every line is)",
     SetFrom, "csv tsv"},
    {"format", 0, Argument::kRequired, "FORMAT",
     "text: report lines for people (default)\n"
     "jsonl: one JSON object per report (every one) and\n"
     "for the summary",
     SetFormat, "text jsonl"},
    {"verbose", 0, Argument::kNone, nullptr,
     "report every repair (by default a kind repeated\n"
     "after its first 10 lines is counted on one line)",
     SetVerbose},
    {nullptr, 0, Argument::kNone, nullptr, nullptr, nullptr},
};

}  // namespace listings_cli
