# The part of the mingw-w64 toolchain files shared by 32-bit and 64-bit
# Windows: Debian's cross compilers for LISTINGS_MINGW_PREFIX, with built
# programs run under Wine (LISTINGS_WINEARCH: win32 or win64), which ctest and
# test discovery use as the emulator.
set(CMAKE_SYSTEM_NAME Windows)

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

# zlib (Debian's libz-mingw-w64-dev, in the toolchain's root) linked
# statically: the tool reads workbooks with it and needs no zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Wine keeps its prefix in the build tree, one per build and so one per
# bitness, stays quiet, and is not asked to install Mono or Gecko, which
# nothing here needs. Debian's `wine` starts the loader that fits the
# program. Without Wine the build still works; only the tests cannot run.
find_program(LISTINGS_WINE wine)
if(LISTINGS_WINE)
  # wine-run.sh starts again a program Wine failed to start.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=${LISTINGS_WINEARCH} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${LISTINGS_WINE})
endif()
