// What the tool hands the library for one FILE operand, and why a file could
// not be opened. Standard input ("-") and other files that are not regular
// (a pipe, a process substitution, a terminal) are copied to a private
// temporary file (core/temp_files.h), which the library then opens by its
// path; the copy is removed as soon as the library has loaded it, and on
// every exit path.
#ifndef LISTINGS_TOOLS_INPUT_FILE_H
#define LISTINGS_TOOLS_INPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "temp_files.h"
#include "workbook.h"

namespace listings_cli {

// Sizes from here up cannot be expressed in the library's 32-bit size.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 31;

// Adds the reason to a failure text of the library's for the file at
// `path`: for "Couldn't open file" the system's answer to opening it; for
// "Couldn't read file" too large, out of memory (*short_of_memory then set,
// when given), or the system's reason the read fails.
std::string ExplainLibraryFailure(const std::string& path, const std::string& library_text,
                                  bool* short_of_memory = nullptr);

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Prepares `operand` for the library: on failure returns false with the
  // library's wording and the reason ("Couldn't open file: Is a directory").
  // A workbook is read into the host's text first (reading/workbook.h), its
  // sheet `sheet` ("" the first), and the library reads that text; without
  // `workbooks` (the tool's own text, read back) every file is text.
  bool Prepare(const std::string& operand, std::string* error, const std::string& sheet = "",
               bool workbooks = true);
  // The workbook the text came from, or null for a text file.
  const WorkbookText* workbook() const {
    return workbook_.kind == WorkbookKind::kNone ? nullptr : &workbook_;
  }
  // The path to give ListingsOpenFileA.
  const std::string& library_path() const { return library_path_; }
  // The name in messages: the operand, or "<stdin>".
  const std::string& name() const { return name_; }

  // After the library has loaded the file: a stream from the start of the
  // same bytes, for the tool's own view. For a copy this is the private
  // temporary file, which is unlinked here; else the file opened anew.
  std::FILE* OpenView();
  // ExplainLibraryFailure for the path the library was given.
  std::string ExplainFailure(const std::string& library_text, bool* short_of_memory) const {
    return ExplainLibraryFailure(library_path_, library_text, short_of_memory);
  }
  // After Prepare failed: whether for want of memory.
  bool short_of_memory() const { return short_of_memory_; }
  // Removes the temporary copy, if any, and closes the view.
  void Close();

 private:
  std::string operand_;
  std::string name_;
  std::string library_path_;
  TempFile copy_;  // the copy, open for reading back
  std::FILE* view_ = nullptr;
  WorkbookText workbook_;  // without its text, which is in copy_
  bool short_of_memory_ = false;

  bool PrepareBytes(const std::string& operand, std::string* error);
  bool ReadWorkbookFile(const std::string& sheet, std::string* error);
};

// "sheet \"Listings\" (1 of 3)", for the note that says which was read.
std::string SheetRead(const WorkbookText& workbook);

}  // namespace listings_cli

#endif
