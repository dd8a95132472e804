# Runs a reference program and a host built on a binding, each with the same
# arguments, and fails unless their stdout, stderr and exit status are equal
# byte for byte.
#   cmake -DREFERENCE=prog|arg -DHOST=prog|arg [-DARGS=a|b] -DCASE=name
#         -DACTUAL=dir -P compare_hosts.cmake
foreach(name REFERENCE HOST ARGS)
  string(REPLACE "|" ";" ${name} "${${name}}")
endforeach()
file(MAKE_DIRECTORY "${ACTUAL}")
foreach(side reference host)
  string(TOUPPER ${side} command)
  execute_process(COMMAND ${${command}} ${ARGS}
    OUTPUT_FILE "${ACTUAL}/${CASE}.${side}.stdout"
    ERROR_FILE "${ACTUAL}/${CASE}.${side}.stderr"
    RESULT_VARIABLE ${side}_status)
endforeach()

set(failed "")
if(NOT host_status STREQUAL reference_status)
  string(APPEND failed "exit status ${host_status}, expected ${reference_status}\n")
endif()
foreach(stream stdout stderr)
  file(READ "${ACTUAL}/${CASE}.reference.${stream}" expected HEX)
  file(READ "${ACTUAL}/${CASE}.host.${stream}" actual HEX)
  if(NOT actual STREQUAL expected)
    file(READ "${ACTUAL}/${CASE}.reference.${stream}" wanted)
    file(READ "${ACTUAL}/${CASE}.host.${stream}" shown)
    string(APPEND failed "${stream} differs.\n--- expected\n${wanted}--- actual\n${shown}---\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "case ${CASE}: ${failed}")
endif()
