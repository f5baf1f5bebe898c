# The boot page as the program serves it, into ${gen}: index.html with the
# support address filled in (the Windows backend embeds it as it is),
# index.html.br (Brotli), and boot_page_asset.cpp, the compressed page as the
# symbol every application context carries (QuadrelContexts.cmake).
find_program(BROTLI_EXECUTABLE brotli REQUIRED)
set(boot_page_src ${PROJECT_SOURCE_DIR}/dist/index.html)
add_custom_command(
  OUTPUT ${gen}/index.html.br ${gen}/index.html
  COMMAND ${CMAKE_COMMAND} -DINPUT=${boot_page_src} -DOUTPUT=${gen}/index.html
          -DSUPPORT=${QUADREL_SUPPORT_ADDRESS} -P ${PROJECT_SOURCE_DIR}/cmake/PrepareBootPage.cmake
  COMMAND ${BROTLI_EXECUTABLE} -f -q 11 -o ${gen}/index.html.br ${gen}/index.html
  DEPENDS ${boot_page_src} ${PROJECT_SOURCE_DIR}/cmake/PrepareBootPage.cmake
  COMMENT "Compressing the boot page"
  VERBATIM)
add_custom_command(
  OUTPUT ${gen}/boot_page_asset.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${gen}/boot_page_asset.cpp -DNAMESPACE=quadrel::ativos
          "-DENTRIES=pagina_inicial_br=${gen}/index.html.br" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
  DEPENDS ${gen}/index.html.br ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
  VERBATIM)
# For a backend whose own embedded files take the page from ${gen}/index.html
# in its folder's build rules.
add_custom_target(quadrel_boot_page_files DEPENDS ${gen}/index.html ${gen}/index.html.br)
