// The library's boundary: the one reading state of the process, the six
// exported functions over it, the load and unload notifications, and the
// record layout shared with hosts.
#include <cstddef>
#include <cstdint>

#include "listings.h"
#include "reader_state.h"
#include "record_reader.h"

// The record is shared byte for byte with hosts.
static_assert(offsetof(ListingsRecord, size) == 0, "record layout");
static_assert(offsetof(ListingsRecord, start) == 4, "record layout");
static_assert(offsetof(ListingsRecord, start.wYear) == 4, "record layout");
static_assert(offsetof(ListingsRecord, start.wMonth) == 6, "record layout");
static_assert(offsetof(ListingsRecord, start.wDayOfWeek) == 8, "record layout");
static_assert(offsetof(ListingsRecord, start.wDay) == 10, "record layout");
static_assert(offsetof(ListingsRecord, start.wHour) == 12, "record layout");
static_assert(offsetof(ListingsRecord, start.wMinute) == 14, "record layout");
static_assert(offsetof(ListingsRecord, start.wSecond) == 16, "record layout");
static_assert(offsetof(ListingsRecord, start.wMilliseconds) == 18, "record layout");
static_assert(offsetof(ListingsRecord, duration) == 20, "record layout");
static_assert(offsetof(ListingsRecord, column5Text) == 24, "record layout");
static_assert(sizeof(((ListingsRecord*)nullptr)->reserved) == 72, "record layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
// 4-byte pointers: the layout hosts of the 32-bit DLL are written for.
static_assert(offsetof(ListingsRecord, column6Text) == 28, "record layout");
static_assert(offsetof(ListingsRecord, column7Text) == 32, "record layout");
static_assert(offsetof(ListingsRecord, column4Text) == 36, "record layout");
static_assert(offsetof(ListingsRecord, reserved) == 40, "record layout");
static_assert(offsetof(ListingsRecord, lineNumber) == 112, "record layout");
static_assert(sizeof(ListingsRecord) == 116, "record layout");
#else
// 8-byte pointers: the same order, each pointer on its own 8 bytes.
static_assert(sizeof(void*) == 8, "4- or 8-byte pointers");
static_assert(offsetof(ListingsRecord, column6Text) == 32, "record layout");
static_assert(offsetof(ListingsRecord, column7Text) == 40, "record layout");
static_assert(offsetof(ListingsRecord, column4Text) == 48, "record layout");
static_assert(offsetof(ListingsRecord, reserved) == 56, "record layout");
static_assert(offsetof(ListingsRecord, lineNumber) == 128, "record layout");
static_assert(sizeof(ListingsRecord) == 136, "record layout");
#endif

namespace {

// Static storage: zero when the library is loaded.
listings::ReaderState g_state;

}  // namespace

extern "C" {

LISTINGS_API std::int32_t LISTINGS_CALL ListingsOpenFileA(const char* path) {
  return listings::LoadFile(g_state, path) ? 1 : 0;
}

LISTINGS_API std::int32_t LISTINGS_CALL ListingsCloseFile(void) {
  listings::CloseFile(g_state);
  return 1;
}

LISTINGS_API LISTINGS_SSE2_FUNCTION std::int32_t LISTINGS_CALL
ListingsReadRecordA(ListingsRecord* record) {
  return listings::ReadRecordInline(g_state, record);
}

LISTINGS_API const char* LISTINGS_CALL ListingsGetLastErrorStringA(void) {
  return listings::ErrorText(g_state);
}

LISTINGS_API std::int32_t LISTINGS_CALL ListingsGetMaxSize(void) {
  return g_state.fileSize;
}

LISTINGS_API std::int32_t LISTINGS_CALL ListingsGetCurrentPosition(void) {
  return listings::CurrentPosition(g_state);
}

}  // extern "C"

// A host that unloads the library without closing its file would lose the
// text and the error copy with every unload: an unload that is not the end
// of the process releases them. At the end of the process the system takes
// the whole heap back, and the DLL does nothing.
#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  // `reserved` is null for FreeLibrary, non-null when the process ends.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) listings::ReleaseAll(g_state);
  return TRUE;
}
#elif defined(__GNUC__) || defined(__clang__)
// Runs on dlclose, and at exit, where it is harmless.
__attribute__((destructor)) static void ReleaseOnUnload() {
  listings::ReleaseAll(g_state);
}
#endif
