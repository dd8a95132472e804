# The Windows build: listings.dll with its import library. The 32-bit DLL
# exports the six __stdcall functions under their plain names with the
# ordinals of include/listings.def. The DLL and every program link the
# compiler's runtime statically (-static takes in libgcc, libstdc++ and
# winpthread), so they need no DLL but Windows' own.
if(MINGW)
  foreach(kind SHARED EXE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -static")
  endforeach()
endif()
set_target_properties(listings PROPERTIES PREFIX "")

# The .def names carry the stdcall decoration, which exists on 32-bit x86 only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_sources(listings PRIVATE include/listings.def)
  install(FILES include/listings.def DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(MINGW)
    # --kill-at strips the @N of the stdcall names; the .def gives the ordinals.
    target_link_options(listings PRIVATE -Wl,--kill-at)
    # The linker's import library would then name the plain symbols, which a
    # stdcall caller does not reference; dlltool makes it from the .def
    # instead, binding each decorated symbol to its plain export.
    if(NOT CMAKE_DLLTOOL)
      find_program(CMAKE_DLLTOOL
        NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool dlltool REQUIRED)
    endif()
    add_custom_command(TARGET listings POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --machine i386 --kill-at
              --input-def ${PROJECT_SOURCE_DIR}/include/listings.def
              --dllname $<TARGET_FILE_NAME:listings>
              --output-lib $<TARGET_LINKER_FILE_NAME:listings>
      WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:listings>
      COMMENT "Making the import library of listings.dll from listings.def")
  endif()
endif()

# Under Wine, the build makes Wine's prefix once, so that no test or test
# listing pays for it (it takes seconds, longer than a listing may).
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/wineprefix.stamp
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
    COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/wineprefix.stamp
    COMMENT "Making the Wine prefix the tests run in")
  add_custom_target(listings_wineprefix ALL DEPENDS ${PROJECT_BINARY_DIR}/wineprefix.stamp)
endif()
