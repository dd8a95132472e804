// The renderer's three forms of one diagnostic.
#include "diagnostic_renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace listings_cli {
namespace {

// The message ends in a raw escape byte, so each format has to show how it makes a control
// character printable. The last two strings come out as "library" and "value" in JSON.
const Diagnostic kError{41,
                        Severity::kError,
                        "invalid-month",
                        "Invalid month on line 41: m\x1b",
                        "Invalid month on line 41",
                        "12/13/2019"};
const Diagnostic kWhole{0, Severity::kWarning, "no-records", "the file has no records", "", ""};

// Emits one diagnostic into a string. The default name carries a control byte, so file names are
// tested for escaping too. End isn't called, which is why the SARIF test builds its own renderer.
std::string Render(DiagnosticFormat format, bool color, const Diagnostic& d,
                   const std::string& name = "wk\x01.tsv", bool reports = false) {
  std::string sink;
  Output out(&sink);
  DiagnosticRenderer renderer(out, format, color, reports);
  renderer.SetFile(name);
  renderer.Emit(d);
  return sink;
}

TEST(DiagnosticRenderer, TextIsTheCompilersForm) {
  EXPECT_EQ(Render(DiagnosticFormat::kText, false, kError),
            "wk\\x01.tsv:41: error: Invalid month on line 41: m\\x1b\n");
  EXPECT_EQ(Render(DiagnosticFormat::kText, false, kWhole),
            "wk\\x01.tsv: warning: the file has no records\n");
  // Colour wraps the location in bold and the label in bold red, or bold magenta for a warning;
  // the message stays plain. The diagnostic's own escape byte is still written as the four
  // characters \x1b.
  EXPECT_EQ(Render(DiagnosticFormat::kText, true, kError),
            "\033[1mwk\\x01.tsv:41:\033[0m \033[1;31merror:\033[0m Invalid month on line 41: "
            "m\\x1b\n");
  // A message with nothing to escape, on a line and of the whole file, with
  // and without colour: the same form.
  const Diagnostic plain{2766127,
                         Severity::kWarning,
                         "time-not-hhmm",
                         "time \"06:00\" is read as 00:06; write 0600",
                         "",
                         "06:00"};
  EXPECT_EQ(Render(DiagnosticFormat::kText, false, plain),
            "wk\\x01.tsv:2766127: warning: time \"06:00\" is read as 00:06; write 0600\n");
  EXPECT_EQ(Render(DiagnosticFormat::kText, true, plain),
            "\033[1mwk\\x01.tsv:2766127:\033[0m \033[1;35mwarning:\033[0m time \"06:00\" is "
            "read as 00:06; write 0600\n");
  // An empty message keeps the space after the label.
  const Diagnostic empty{7, Severity::kNote, "header-row", "", "", ""};
  EXPECT_EQ(Render(DiagnosticFormat::kText, false, empty), "wk\\x01.tsv:7: note: \n");
  // fix's reports are labelled by their code.
  const Diagnostic fixed{3, Severity::kNote, "fixed", "blank line removed", "", ""};
  // The label comes from the code, not the severity: "not-fixed" prints as "not fixed", without
  // "warning".
  const Diagnostic not_fixed{4, Severity::kWarning, "not-fixed", "line has 3 fields", "", ""};
  EXPECT_EQ(Render(DiagnosticFormat::kText, false, fixed),
            "wk\\x01.tsv:3: fixed: blank line removed\n");
  EXPECT_EQ(Render(DiagnosticFormat::kText, false, not_fixed),
            "wk\\x01.tsv:4: not fixed: line has 3 fields\n");
  // With reports on, the object's type is "report" and the code turns into the boolean "fixed";
  // severity and code aren't written.
  EXPECT_EQ(Render(DiagnosticFormat::kJsonl, false, not_fixed, "t\xe9.tsv", true),
            "{\"type\":\"report\",\"file\":\"t\xc3\xa9.tsv\",\"line\":4,\"fixed\":false,"
            "\"text\":\"line has 3 fields\"}\n");
}

TEST(DiagnosticRenderer, JsonLinesDecodeWindows1252) {
  EXPECT_EQ(Render(DiagnosticFormat::kJsonl, true, kError, "caf\xe9.tsv"),
            "{\"type\":\"diagnostic\",\"file\":\"caf\xc3\xa9.tsv\",\"line\":41,\"severity\":"
            "\"error\",\"code\":\"invalid-month\",\"message\":\"Invalid month on line 41: "
            "m\\u001b\",\"library\":\"Invalid month on line 41\",\"value\":\"12/13/2019\"}\n");
}

TEST(DiagnosticRenderer, SarifIsOneDocument) {
  std::string sink;
  Output out(&sink);
  DiagnosticRenderer renderer(out, DiagnosticFormat::kSarif, true);
  renderer.SetFile("/tmp/a b.tsv");
  renderer.Emit(kError);
  renderer.Emit(kWhole);
  // End closes the document, so it comes after the last Emit. Its argument is the exitCode
  // expected at the tail.
  renderer.End(1);
  EXPECT_EQ(sink.compare(0, 10, "{\"$schema\""), 0);
  // The rules are listed in the document itself and ruleIndex counts into them from 0:
  // "fields-missing" is 0 and "invalid-month" is 3. A rule added before the latter changes the
  // number expected below.
  EXPECT_NE(sink.find("\"rules\":[{\"id\":\"fields-missing\""), std::string::npos);
  EXPECT_NE(sink.find("{\"ruleId\":\"invalid-month\",\"ruleIndex\":3,\"level\":\"error\","
                      "\"message\":{\"text\":\"Invalid month on line 41: m\\u001b\"},"
                      "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":"
                      "\"file:///tmp/a%20b.tsv\"},\"region\":{\"startLine\":41}}}],"
                      "\"properties\":{\"value\":\"12/13/2019\"}}"),
            std::string::npos);
  // A diagnostic about the whole file has no region.
  EXPECT_NE(sink.find("{\"uri\":\"file:///tmp/a%20b.tsv\"}}}]}"), std::string::npos);
  const std::string end =
      "\n],\"invocations\":[{\"executionSuccessful\":true,\"exitCode\":1}]}]}\n";
  EXPECT_EQ(sink.substr(sink.size() - end.size()), end);
  // Covers both sources of a raw escape byte: the colour that was switched on and the one inside
  // kError's message.
  EXPECT_EQ(sink.find("\033"), std::string::npos);
}

TEST(DiagnosticRenderer, FileUris) {
  EXPECT_EQ(FileUri("week/a.tsv"), "week/a.tsv");
  EXPECT_EQ(FileUri("/w/#1 %.tsv"), "file:///w/%231%20%25.tsv");
  // The byte is percent-encoded as it stands, not first turned into UTF-8 as in the JSON output.
  EXPECT_EQ(FileUri("caf\xe9"), "caf%E9");
  EXPECT_EQ(FileUri("<stdin>"), "%3Cstdin%3E");
}

}  // namespace
}  // namespace listings_cli
