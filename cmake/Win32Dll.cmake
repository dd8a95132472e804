# The Windows build: listings.dll with its import library, for 32-bit or
# 64-bit Windows. The DLL exports the six functions under their plain names
# with the ordinals of include/listings.def. The DLL and every program link the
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
  if(LISTINGS_INSTALL)
    install(FILES include/listings.def DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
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
else()
  # 64-bit Windows has one calling convention and no decorations: the same
  # names and ordinals with the @N taken off, written into the build tree.
  # Without a .def the linker would number the exports alphabetically.
  set(listings_def_32 ${PROJECT_SOURCE_DIR}/include/listings.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listings_def_32})
  file(STRINGS ${listings_def_32} listings_exports REGEX "^  Listings")
  string(CONCAT listings_def_64
    "; Exports of the 64-bit listings.dll: the functions under their plain names,\n"
    "; with the ordinals of the 32-bit DLL.\n"
    "LIBRARY listings.dll\nEXPORTS\n")
  foreach(line IN LISTS listings_exports)
    if(NOT line MATCHES "^  (Listings[A-Za-z]+)@[0-9]+ (@[0-9]+)$")
      message(FATAL_ERROR "${listings_def_32}: unexpected export line '${line}'")
    endif()
    string(APPEND listings_def_64 "  ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
  endforeach()
  # Written only when it changes, so that configuring again relinks nothing.
  set(listings_def_old "")
  if(EXISTS ${PROJECT_BINARY_DIR}/listings.def)
    file(READ ${PROJECT_BINARY_DIR}/listings.def listings_def_old)
  endif()
  if(NOT listings_def_old STREQUAL listings_def_64)
    file(WRITE ${PROJECT_BINARY_DIR}/listings.def "${listings_def_64}")
  endif()
  target_sources(listings PRIVATE ${PROJECT_BINARY_DIR}/listings.def)
  if(LISTINGS_INSTALL)
    install(FILES ${PROJECT_BINARY_DIR}/listings.def DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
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
