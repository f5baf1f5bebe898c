# Generated application contexts: the configuration, the permission table,
# the origin, the version and the update key a program is built with, and the
# boot page (QuadrelBootPage.cmake, included before this).
#
# quadrel_add_context(target origin [version]): the version defaults to the
# project's own.
function(quadrel_add_context target origin)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(QUADREL_SERVICE_ORIGIN "${origin}")
  if(ARGC GREATER 2)
    set(QUADREL_VERSION "${ARGV2}")
  else()
    set(QUADREL_VERSION "${PROJECT_VERSION}")
  endif()
  set(QUADREL_UPDATE_PUBKEY "${quadrel_pubkey}")
  # As the caller sees it: a block() may turn it off for one context.
  if(quadrel_development_origin)
    set(QUADREL_DEVELOPMENT_ORIGIN_URL "${QUADREL_DEFAULT_SERVICE_ORIGIN}")
    set(QUADREL_REMOTE_URL_PATTERNS "\"${QUADREL_DEFAULT_SERVICE_ORIGIN}/*\", \"${origin}/*\"")
  else()
    set(QUADREL_DEVELOPMENT_ORIGIN_URL "")
    set(QUADREL_REMOTE_URL_PATTERNS "\"${origin}/*\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/host/config/quadrel.conf.json.in ${dir}/quadrel.conf.json @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/host/config/permissions.json.in ${dir}/permissions.json @ONLY)
  file(READ ${dir}/quadrel.conf.json QUADREL_CONFIG_JSON)
  file(READ ${dir}/permissions.json QUADREL_PERMISSIONS_JSON)
  configure_file(${PROJECT_SOURCE_DIR}/host/src/lib/app/contexto_gerado.cpp.in ${dir}/contexto_gerado.cpp @ONLY)
  add_library(${target} STATIC ${dir}/contexto_gerado.cpp ${gen}/boot_page_asset.cpp)
  target_link_libraries(${target} PUBLIC quadrel_core)
endfunction()

# The context of the test build one patch version on, with the same origin and
# key: the package the self-update tests publish and install over the real one.
macro(quadrel_add_next_version_context)
  math(EXPR quadrel_next_patch "${PROJECT_VERSION_PATCH} + 1")
  set(QUADREL_NEXT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${quadrel_next_patch}"
      CACHE INTERNAL "Version of the orvalis-quadrel-next test build")
  quadrel_add_context(quadrel_context_next "${QUADREL_SERVICE_ORIGIN}" "${QUADREL_NEXT_VERSION}")
endmacro()
