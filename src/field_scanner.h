// Cuts loaded text into fields in place: a field ends at TAB, CR, LF or NUL,
// loses its surrounding spaces and is handed on as a pointer into the text.
#ifndef LISTINGS_SRC_FIELD_SCANNER_H
#define LISTINGS_SRC_FIELD_SCANNER_H

namespace listings {

// Moves `cursor` past a run of CR bytes and then a run of LF bytes; returns
// whether text is left (the byte there is not NUL).
bool SkipLineBreaks(char*& cursor);

// Cuts out the field at `cursor`: writes NUL over its delimiter and after its
// value, moves `cursor` past the delimiter (not past a NUL) and returns the
// value, never null, empty once the text is exhausted.
char* NextField(char*& cursor);

}  // namespace listings

#endif
