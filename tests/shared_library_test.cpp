// Loads the built shared library as a host would, by its six plain names, and
// reads a file through them. Nothing else of the library is linked in.
#include <dlfcn.h>
#include <elf.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listings.h"
#include "scratch_dir.h"

namespace {

class SharedLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = ::dlopen(LISTINGS_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(handle_, nullptr) << ::dlerror(); }

  template <typename Function>
  static Function* Resolve(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(handle_, name));
  }

  static void* handle_;
};

void* SharedLibrary::handle_ = nullptr;

TEST_F(SharedLibrary, ExportsTheSixFunctions) {
  for (const char* name :
       {"ListingsOpenFileA", "ListingsCloseFile", "ListingsReadRecordA",
        "ListingsGetLastErrorStringA", "ListingsGetMaxSize", "ListingsGetCurrentPosition"})
    EXPECT_NE(::dlsym(handle_, name), nullptr) << name;
}

// The names of the symbols that an ELF file defines in its dynamic symbol
// table (those a host can resolve), read from the file's section headers.
template <typename Ehdr, typename Shdr, typename Sym>
std::set<std::string> DefinedDynamicSymbols(const std::vector<char>& file) {
  std::set<std::string> names;
  auto at = [&file](std::size_t offset, std::size_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  Ehdr header;
  if (!at(0, sizeof header)) return names;
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<Shdr> sections(header.e_shnum);
  if (!at(header.e_shoff, sections.size() * sizeof(Shdr))) return names;
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Shdr));
  for (const Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
    const Shdr& strings = sections[section.sh_link];
    if (!at(section.sh_offset, section.sh_size) || !at(strings.sh_offset, strings.sh_size))
      continue;
    for (std::size_t i = 0; i < section.sh_size / sizeof(Sym); ++i) {
      Sym symbol;
      std::memcpy(&symbol, file.data() + section.sh_offset + i * sizeof(Sym), sizeof symbol);
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
      names.insert(std::string(file.data() + strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

// A host sees the six functions and nothing else of the library: no
// internal function, no state, no part of the C++ runtime.
TEST_F(SharedLibrary, HidesItsInternals) {
  std::ifstream in(LISTINGS_SHARED_LIBRARY, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), static_cast<std::size_t>(EI_NIDENT));
  ASSERT_EQ(std::memcmp(file.data(), ELFMAG, SELFMAG), 0);
  std::set<std::string> defined =
      file[EI_CLASS] == ELFCLASS64 ? DefinedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file)
                                   : DefinedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file);
  const std::set<std::string> exported = {"ListingsOpenFileA",   "ListingsCloseFile",
                                          "ListingsReadRecordA", "ListingsGetLastErrorStringA",
                                          "ListingsGetMaxSize",  "ListingsGetCurrentPosition"};
  EXPECT_EQ(defined, exported);
}

TEST_F(SharedLibrary, ReadsAFile) {
  auto* open = Resolve<decltype(ListingsOpenFileA)>("ListingsOpenFileA");
  auto* close = Resolve<decltype(ListingsCloseFile)>("ListingsCloseFile");
  auto* read = Resolve<decltype(ListingsReadRecordA)>("ListingsReadRecordA");
  auto* error = Resolve<decltype(ListingsGetLastErrorStringA)>("ListingsGetLastErrorStringA");
  auto* maxSize = Resolve<decltype(ListingsGetMaxSize)>("ListingsGetMaxSize");
  auto* position = Resolve<decltype(ListingsGetCurrentPosition)>("ListingsGetCurrentPosition");
  ASSERT_TRUE(open && close && read && error && maxSize && position);

  ASSERT_EQ(open(LISTINGS_FIXTURES "/mixed_errors.tsv"), 1) << error();
  int records = 0, errors = 0;
  ListingsRecord r{};
  for (int call = 0; call < 100; ++call) {  // bounded, should the end never show
    r.size = sizeof r;
    if (read(&r)) {
      ++records;
    } else if (error()[0] != '\0') {
      ++errors;
    } else {
      break;
    }
  }
  EXPECT_EQ(records, 3);
  EXPECT_EQ(errors, 7);
  EXPECT_EQ(r.lineNumber, 10) << "the last record";
  EXPECT_STREQ(r.column5Text, "Loose Women");
  EXPECT_EQ(position(), maxSize());
  EXPECT_EQ(close(), 1);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(read(&r), 0);
  EXPECT_STREQ(error(), "File wasn't open");
  // A second close, with no file loaded, clears the error text.
  EXPECT_EQ(close(), 1);
  EXPECT_STREQ(error(), "");
}

// Bytes the process holds from malloc, in its heap and in blocks mapped on
// their own.
std::size_t HeapInUse() {
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A host that loads the library, opens a file and unloads the library
// without closing it, again and again: the unload releases the text and the
// error copy, so the heap does not grow with the cycles.
TEST(SharedLibraryUnload, ReleasesTheLoadedFile) {
  listings_test::ScratchDir dir("unload");
  const std::string path = dir.Write("megabyte.tsv", std::string(1 << 20, 'x'));
  ASSERT_FALSE(path.empty());
  const int kCycles = 100;
  std::size_t before = 0;
  for (int cycle = 0; cycle <= kCycles; ++cycle) {
    void* handle = ::dlopen(LISTINGS_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto* open =
        reinterpret_cast<decltype(ListingsOpenFileA)*>(::dlsym(handle, "ListingsOpenFileA"));
    auto* read =
        reinterpret_cast<decltype(ListingsReadRecordA)*>(::dlsym(handle, "ListingsReadRecordA"));
    ASSERT_TRUE(open != nullptr && read != nullptr);
    ASSERT_EQ(open(path.c_str()), 1);
    ListingsRecord record{};
    record.size = sizeof record;
    EXPECT_EQ(read(&record), 0) << "one field only: an error copy is held too";
    ASSERT_EQ(::dlclose(handle), 0);
    ASSERT_EQ(::dlopen(LISTINGS_SHARED_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded";
    // The first cycle's own allocations (the loader's, the C library's) are
    // not the library's to give back.
    if (cycle == 0) before = HeapInUse();
  }
  const std::size_t after = HeapInUse();
  EXPECT_LT(after, before + (std::size_t{4} << 20))
      << "the heap grew by " << (after - before) << " bytes over " << kCycles << " cycles";
}

}  // namespace
