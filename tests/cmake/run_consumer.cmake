# Configures, builds and runs one of the projects beside this script against
# the library, and checks the host's count of the sample's records.
#   cmake -DCASE=build-tree|prefix-path|subproject -DBUILD=listings-build-dir
#         -DSOURCE=listings-source-dir -DWORK=scratch-dir -DGENERATOR=...
#         -DC_COMPILER=... [-DFLAGS=c-flags] [-DLINKER_FLAGS=...] -P run_consumer.cmake
# subproject also installs the parent, without and with LISTINGS_INSTALL, and
# checks which of the library's files that puts in the prefix.
set(here ${CMAKE_CURRENT_LIST_DIR})
file(REMOVE_RECURSE ${WORK})
set(common -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${FLAGS}"
           "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: exit ${status}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "build-tree")
  set(project ${here}/consumer)
  set(find -Dlistings_DIR=${BUILD})
  set(host consumer)
elseif(CASE STREQUAL "prefix-path")
  set(project ${here}/consumer)
  set(find -DCMAKE_PREFIX_PATH=${BUILD})
  set(host consumer)
elseif(CASE STREQUAL "subproject")
  # The parent builds the library itself, with its own compiler settings.
  set(project ${here}/parent)
  set(find -DLISTINGS_SOURCE_DIR=${SOURCE})
  set(common -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER})
  set(host parent_host)
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

run(${CMAKE_COMMAND} -S ${project} -B ${WORK}/build ${common} ${find})
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${WORK}/build/${host} ${SOURCE}/examples/sample.tsv)
if(NOT out STREQUAL "500 records, 3 errors\n")
  message(FATAL_ERROR "the host printed '${out}'")
endif()

if(CASE STREQUAL "subproject")
  # The parent's `all` builds the library, not its internal or test targets.
  file(GLOB_RECURSE internal ${WORK}/build/*listings_internal* ${WORK}/build/*gtest*)
  list(FILTER internal EXCLUDE REGEX "/CMakeFiles/")
  if(internal)
    message(FATAL_ERROR "the parent's build made the subproject's internal targets: ${internal}")
  endif()
  run(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/off)
  file(GLOB_RECURSE installed RELATIVE ${WORK}/off ${WORK}/off/*)
  if(installed)
    message(FATAL_ERROR "the subproject installed without LISTINGS_INSTALL: ${installed}")
  endif()
  run(${CMAKE_COMMAND} -DLISTINGS_INSTALL=ON ${WORK}/build)
  run(${CMAKE_COMMAND} --build ${WORK}/build)
  run(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/on)
  foreach(file include/listings.h lib/cmake/listings/listingsConfig.cmake
               lib/cmake/listings/listingsTargets.cmake lib/pkgconfig/listings.pc)
    if(NOT EXISTS ${WORK}/on/${file})
      file(GLOB_RECURSE installed RELATIVE ${WORK}/on ${WORK}/on/*)
      message(FATAL_ERROR "LISTINGS_INSTALL=ON did not install ${file}: ${installed}")
    endif()
  endforeach()
endif()
