# Runs the tool once and compares its stdout, stderr and exit status with the
# expected files of the case.
#   cmake -DTOOL=... [-DEMULATOR=...] -DCASE=name -DSTATUS=n -DARGS=a|b|c
#         -DEXPECTED=dir -DACTUAL=dir [-DUPDATE=1] -P run_golden.cmake
# UPDATE=1 writes the actual output as the expected files instead.
string(REPLACE "|" ";" args "${ARGS}")
set(emulator ${EMULATOR})  # a CMake list, as CMAKE_CROSSCOMPILING_EMULATOR is
file(MAKE_DIRECTORY "${ACTUAL}")
set(out "${ACTUAL}/${CASE}.stdout")
set(err "${ACTUAL}/${CASE}.stderr")
execute_process(COMMAND ${emulator} "${TOOL}" ${args}
  OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULT_VARIABLE status)

if(UPDATE)
  foreach(stream stdout stderr)
    file(SIZE "${ACTUAL}/${CASE}.${stream}" size)
    if(size GREATER 0)
      configure_file("${ACTUAL}/${CASE}.${stream}" "${EXPECTED}/${CASE}.${stream}" COPYONLY)
    else()
      file(REMOVE "${EXPECTED}/${CASE}.${stream}")
    endif()
  endforeach()
  return()
endif()

set(failed "")
if(NOT status STREQUAL STATUS)
  string(APPEND failed "exit status ${status}, expected ${STATUS}\n")
endif()
foreach(stream stdout stderr)
  # A missing expected file means the stream stays empty.
  set(expected_file "${EXPECTED}/${CASE}.${stream}")
  set(expected "")
  if(EXISTS "${expected_file}")
    file(READ "${expected_file}" expected HEX)
  endif()
  file(READ "${ACTUAL}/${CASE}.${stream}" actual HEX)
  if(NOT actual STREQUAL expected)
    file(READ "${ACTUAL}/${CASE}.${stream}" shown)
    set(wanted "")
    if(EXISTS "${expected_file}")
      file(READ "${expected_file}" wanted)
    endif()
    string(APPEND failed "${stream} differs.\n--- expected\n${wanted}--- actual\n${shown}---\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "case ${CASE}: ${failed}")
endif()
