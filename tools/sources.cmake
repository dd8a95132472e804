# The tool's parts but its main(), for the tool, its tests and the fuzz target:
# the shared core, the reading layer, then one folder per command.
set(LISTINGS_CLI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/command_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/progress_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/text_encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading/input_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading/lint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading/listings_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading/written_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check/check_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/show/show_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmltv/xmltv_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix/fix_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix/fix_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix/fix_diff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix/fix_file_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fix/fix_repair.cpp
)
