# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers; built
# programs run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(LISTINGS_MINGW_PREFIX x86_64-w64-mingw32)
set(LISTINGS_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
