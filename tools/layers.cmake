# The tool's layers, each folder one static library that links only the
# layers below it. A layer's include directory is its own folder, so a header
# of a higher layer is not found: an upward include fails to build.
#
#   rules      the library's rules and the written-value rules (no other layer)
#   core       output, escaping, temp files, progress, the command-line scanner
#   reading    operands, the one map, the one reading loop, the formats people
#              bring (file_format, workbook), the reading of a rejected record
#   schedule   overlaps and gaps of the programmes
#   xmltv      the XMLTV format's parts
#   check, show, fix   one folder per command (show over xmltv)
#   PREFIX_commands    the command table, beside main()
#
# listings_tool_layers(PREFIX LIBRARY [CCTZ] [OPTIONS flags...]) makes
# PREFIX_rules ... PREFIX_commands over the listings library target LIBRARY;
# CCTZ: --timezone through cctz; OPTIONS: compile options of every layer.
set(LISTINGS_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR})

# The workbook reader (reading/workbook.cpp, .xlsx and .ods): zlib inflates
# the zip members, rapidxml parses their XML; Debian's packages for every
# target (zlib1g-dev, libz-mingw-w64-dev, linked statically as the mingw-w64
# toolchain files ask; librapidxml-dev). rapidxml is one header, the same for
# every target: found where Debian puts it, outside a cross toolchain's root,
# and copied into the build tree, since a cross build must not search the
# host's /usr/include.
find_package(ZLIB REQUIRED)
find_file(LISTINGS_RAPIDXML rapidxml/rapidxml.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED
  PATHS /usr/include)
set(LISTINGS_RAPIDXML_DIR ${PROJECT_BINARY_DIR}/rapidxml)
configure_file(${LISTINGS_RAPIDXML} ${LISTINGS_RAPIDXML_DIR}/rapidxml/rapidxml.hpp COPYONLY)

function(listings_tool_layers prefix library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CCTZ" "" "OPTIONS")
  set(dir ${LISTINGS_TOOLS_DIR})
  # layer, then the layers it links
  set(layers rules core reading schedule xmltv check show fix)
  set(links_core rules)
  set(links_reading core ${library})
  set(links_schedule reading)
  set(links_xmltv reading)
  set(links_check schedule)
  set(links_show schedule xmltv)
  set(links_fix reading)
  foreach(layer ${layers})
    # show/formats/NAME/: each output format of show, in the show layer
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/${layer}/*.cpp)
    add_library(${prefix}_${layer} STATIC ${sources})
    target_include_directories(${prefix}_${layer} PUBLIC ${dir}/${layer})
    target_compile_options(${prefix}_${layer} PRIVATE ${arg_OPTIONS})
    foreach(link ${links_${layer}})
      if(link STREQUAL library)
        target_link_libraries(${prefix}_${layer} PUBLIC ${link})
      else()
        target_link_libraries(${prefix}_${layer} PUBLIC ${prefix}_${link})
      endif()
    endforeach()
  endforeach()
  target_link_libraries(${prefix}_reading PUBLIC ZLIB::ZLIB)
  target_include_directories(${prefix}_reading SYSTEM PUBLIC ${LISTINGS_RAPIDXML_DIR})
  # The version the XMLTV generator and the SARIF driver name.
  foreach(layer core show)
    target_compile_definitions(${prefix}_${layer} PRIVATE LISTINGS_VERSION="${PROJECT_VERSION}")
  endforeach()
  if(arg_CCTZ)
    target_include_directories(${prefix}_xmltv SYSTEM PRIVATE ${CCTZ_INCLUDE_DIR})
    target_link_libraries(${prefix}_xmltv PUBLIC ${CCTZ_LIBRARY})
    target_compile_definitions(${prefix}_xmltv PRIVATE LISTINGS_HAVE_CCTZ)
  endif()
  add_library(${prefix}_commands STATIC ${dir}/command_table.cpp)
  target_include_directories(${prefix}_commands PUBLIC ${dir})
  target_compile_options(${prefix}_commands PRIVATE ${arg_OPTIONS})
  target_link_libraries(${prefix}_commands PUBLIC ${prefix}_check ${prefix}_show ${prefix}_fix)
endfunction()
