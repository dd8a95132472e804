# Cross-compiles for 32-bit Windows with Debian's mingw-w64 compilers; built
# programs run under Wine, which ctest and test discovery use as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(LISTINGS_MINGW_PREFIX i686-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model of
# GCC 12 lacks. Its threading runtime is linked in statically.
set(CMAKE_C_COMPILER ${LISTINGS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LISTINGS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LISTINGS_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${LISTINGS_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${LISTINGS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine keeps its prefix in the build tree, stays quiet, and is not asked to
# install Mono or Gecko, which nothing here needs. Without Wine the build
# still works; only the tests cannot run.
find_program(LISTINGS_WINE wine)
if(LISTINGS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32 WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${LISTINGS_WINE})
endif()
