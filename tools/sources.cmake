# The tool's parts but its main(), for the tool, its tests and the fuzz target.
set(LISTINGS_CLI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/check_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix_diff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix_file_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix_repair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listings_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/show_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_encoding.cpp
)
