# Cross-compiles for 32-bit Windows with Debian's mingw-w64 compilers; built
# programs run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LISTINGS_MINGW_PREFIX i686-w64-mingw32)
set(LISTINGS_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
