// Whether text after a UTF-16 byte-order mark is UTF-16. The two bytes of
// the mark are also the Windows-1252 text "ÿþ" (or "þÿ"), which a file of the
// host's may well begin with, so they alone decide nothing: the rest must
// read as UTF-16 text of listings better than as the host's bytes.
#ifndef LISTINGS_TOOLS_UTF16_EVIDENCE_H
#define LISTINGS_TOOLS_UTF16_EVIDENCE_H

#include <string_view>

namespace listings_cli {

// `after_mark` is what follows the mark (a prefix of it unless `whole`).
// True when, read as UTF-16 in the mark's byte order, it decodes cleanly
// (no unpaired surrogate, no control characters beyond TAB and line ends,
// an even length), has the TABs or line ends of lines, and the same bytes
// read as the host reads them hold no line of listings fields. Empty text is
// UTF-16: either reading gives nothing.
bool ReadsAsUtf16(std::string_view after_mark, bool big_endian, bool whole);

// Whether `bytes`, read as Windows-1252 up to the first NUL byte (where the
// host stops), hold a line of listings fields. Such a line is never UTF-16
// text, in which a NUL byte stands beside every TAB: the host reads it as it
// is, and a conversion from UTF-16 would turn it into other characters.
bool HostReadsListingLine(std::string_view bytes);

}  // namespace listings_cli

#endif
