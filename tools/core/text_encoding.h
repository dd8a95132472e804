// Turning the library's 8-bit texts into UTF-8 and into JSON strings, and
// file text into what a terminal may be shown.
#ifndef LISTINGS_TOOLS_TEXT_ENCODING_H
#define LISTINGS_TOOLS_TEXT_ENCODING_H

#include <cstdint>
#include <string>
#include <string_view>

namespace listings_cli {

enum class Encoding { kCp1252, kUtf8 };

// Appends the UTF-8 bytes of code point `c`.
void AppendUtf8(std::string& out, char32_t c);
// Decodes Windows-1252 bytes; the five bytes it leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become U+FFFD.
std::string Cp1252ToUtf8(const std::string& bytes);
// The same, appended to `out`; runs of ASCII bytes are copied whole.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

// Passes valid UTF-8 through and replaces each maximal invalid subsequence
// (stray continuation bytes, truncated or overlong sequences, surrogates,
// values above U+10FFFF) by one U+FFFD.
std::string SanitizeUtf8(const std::string& bytes);

// Reads an encoding name, in any case: cp1252, windows-1252, utf-8, utf8.
bool ParseEncodingName(const std::string& name, Encoding* encoding);

std::string ToUtf8(const std::string& bytes, Encoding encoding);
// The same, appended to `out`.
void AppendAsUtf8(std::string& out, std::string_view bytes, Encoding encoding);

// File text made safe for a terminal, the one rule of every command's
// messages: valid UTF-8 passes, except the C1 controls (U+0080 to U+009F);
// those, C0 controls, DEL and bytes that are not UTF-8 (the 8-bit C1 bytes
// among them) become \xNN (for a C1 control in UTF-8, its two bytes).
std::string EscapeForTerminal(const std::string& bytes);
// The same, appended to *out.
void AppendEscaped(const std::string& bytes, std::string* out);
// Whether the rule changes anything of `bytes`: a byte below 0x20 or from
// 0x7F on (UTF-8 above ASCII, which mostly passes, is looked at closer).
bool NeedsEscape(std::string_view bytes);
// Lines of file text for a terminal by the same rule, but TAB and the line
// ends LF and CR LF pass as they are (a lone CR is escaped).
std::string EscapeLinesForTerminal(const std::string& text);

// `utf8` as a quoted JSON string: escapes '"', '\\', control characters,
// DEL and the C1 controls.
std::string JsonQuote(const std::string& utf8);
// The same, appended to `out`; runs that need no escape are copied whole.
void AppendJsonQuoted(std::string& out, std::string_view utf8);

// The number of bytes below 0x80 at the start of `bytes`.
std::size_t AsciiPrefixLength(std::string_view bytes);

// `value` in decimal, at least `width` digits (zeros in front), appended
// to `out`; written by hand, for the writers of millions of records.
void AppendDecimal(std::string& out, std::uint64_t value, int width = 1);
// The same written at `p`, which has room for 24 bytes; returns its end.
char* WriteDecimal(char* p, std::uint64_t value, int width = 1);
// Whether `text` is ASCII that JSON quotes as it is.
bool IsPlainJsonAscii(std::string_view text);

}  // namespace listings_cli

#endif
