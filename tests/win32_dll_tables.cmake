# Checks listings.dll's export and import tables with objdump -p: an image of
# the given format (pei-i386 or pei-x86-64) exporting exactly the six
# functions, by their plain names with ordinals 1 to 6, and importing from
# Windows' own DLLs only.
# Usage: cmake -DOBJDUMP=<objdump> -DDLL=<listings.dll> -DFORMAT=<format>
#              -P win32_dll_tables.cmake
cmake_minimum_required(VERSION 3.16)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(expected ListingsOpenFileA ListingsCloseFile ListingsReadRecordA
    ListingsGetLastErrorStringA ListingsGetMaxSize ListingsGetCurrentPosition)
set(errors "")
if(NOT dump MATCHES "file format ${FORMAT}\n")
  string(APPEND errors "  not a ${FORMAT} image\n")
endif()

# "Ordinal Base 1", then lines "[   i] name" under "[Ordinal/Name Pointer] Table",
# where i is the ordinal less the base.
set(base "")
set(exports "")
set(in_names FALSE)
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "Ordinal Base ([0-9]+)")
    set(base ${CMAKE_MATCH_1})
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^\t\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${CMAKE_MATCH_2}=${ordinal}")
  elseif(in_names)
    set(in_names FALSE)
  endif()
  if(line MATCHES "DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(LENGTH exports count)
if(NOT count EQUAL 6)
  string(APPEND errors "  expected 6 exported names, found ${count}: ${exports}\n")
endif()
set(ordinal 0)
foreach(name IN LISTS expected)
  math(EXPR ordinal "${ordinal} + 1")
  if(NOT "${name}=${ordinal}" IN_LIST exports)
    string(APPEND errors "  ${name} is not exported with ordinal ${ordinal}: ${exports}\n")
  endif()
endforeach()

if(NOT imports)
  string(APPEND errors "  no import table found\n")
endif()
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" lower)
  if(NOT lower MATCHES "^(kernel32|user32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    string(APPEND errors "  imports ${dll}, which is not a Windows DLL\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "${DLL}:\n${errors}")
endif()
message(STATUS "exports: ${exports}; imports: ${imports}")
