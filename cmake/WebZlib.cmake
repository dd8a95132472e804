# zlib for the web build. Emscripten's own zlib is a port it downloads, which
# this build never does; Debian ships zlib's sources inside binutils' (the
# binutils-source package: /usr/src/binutils/binutils-VERSION.tar.xz holds
# an unmodified zlib in its zlib/ folder). Its inflate and CRC-32 are
# compiled here into a static library that stands for ZLIB::ZLIB, which
# find_package(ZLIB) then reports found.
file(GLOB listings_binutils_source /usr/src/binutils/binutils-*.tar.xz)
if(NOT listings_binutils_source)
  message(FATAL_ERROR "the web build needs zlib's sources from Debian's binutils-source: "
                      "bash scripts/install-deps.sh web")
endif()
list(GET listings_binutils_source 0 listings_binutils_source)
set(zlib_files adler32.c crc32.c inffast.c inflate.c inftrees.c zutil.c
  crc32.h gzguts.h inffast.h inffixed.h inflate.h inftrees.h zconf.h zlib.h zutil.h)
set(zlib_dir ${PROJECT_BINARY_DIR}/zlib)
if(NOT EXISTS ${zlib_dir}/gzguts.h)
  file(MAKE_DIRECTORY ${zlib_dir})
  set(members)
  foreach(f ${zlib_files})
    list(APPEND members "*/zlib/${f}")
  endforeach()
  execute_process(
    COMMAND tar -xJf ${listings_binutils_source} -C ${zlib_dir} --strip-components=2
      --wildcards ${members}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS ${zlib_dir}/zlib.h)
    file(REMOVE_RECURSE ${zlib_dir})
    message(FATAL_ERROR "could not take zlib's sources from ${listings_binutils_source}")
  endif()
endif()
set(zlib_sources ${zlib_files})
list(FILTER zlib_sources INCLUDE REGEX "\\.c$")
list(TRANSFORM zlib_sources PREPEND ${zlib_dir}/)
add_library(listings_zlib STATIC ${zlib_sources})
target_include_directories(listings_zlib SYSTEM PUBLIC ${zlib_dir})
# zlib's own code, as it is: its warnings are not this project's.
target_compile_options(listings_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS listings_zlib)
set(ZLIB_INCLUDE_DIR ${zlib_dir} CACHE PATH "zlib's headers (from binutils-source)" FORCE)
set(ZLIB_LIBRARY listings_zlib CACHE STRING "zlib (the target listings_zlib)" FORCE)
