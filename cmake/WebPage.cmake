# The web page listings.html (tools/web) as a build of its own inside the
# native one: the same sources configured by Debian's emscripten (emcmake)
# in BINARY/web, rebuilt whenever the native build runs. Its emscripten cache
# is Debian's and frozen: nothing is fetched. Sets LISTINGS_WEB_PAGE to the
# page's path.
if(NOT LISTINGS_EMCMAKE)
  message(FATAL_ERROR "LISTINGS_WEB needs emscripten's emcmake: bash scripts/install-deps.sh web")
endif()
include(ExternalProject)
set(LISTINGS_WEB_DIR ${PROJECT_BINARY_DIR}/web)
set(LISTINGS_WEB_PAGE ${LISTINGS_WEB_DIR}/listings.html)
# Emscripten's JavaScript optimiser runs under node and finds its modules
# (acorn) where Debian puts them.
set(listings_web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs EM_FROZEN_CACHE=1)
ExternalProject_Add(listings_web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${LISTINGS_WEB_DIR}
  CONFIGURE_COMMAND ${listings_web_env} ${LISTINGS_EMCMAKE} ${CMAKE_COMMAND}
    -S <SOURCE_DIR> -B <BINARY_DIR> -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${listings_web_env} ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${LISTINGS_WEB_PAGE}
  USES_TERMINAL_BUILD ON)
if(LISTINGS_INSTALL)
  install(FILES ${LISTINGS_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/listings)
endif()
