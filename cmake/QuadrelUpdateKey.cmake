# The public key the program checks updates against: QUADREL_UPDATE_PUBKEY
# when a release names it, else a development build's own key pair. The
# secret key stays in the build folder and never enters the repository.
# Sets quadrel_pubkey (the Base64 of the minisign public-key file) and caches
# it as QUADREL_UPDATE_PUBKEY_BUILT: the installer names it too, for the
# release tool.
find_program(BASE64_EXECUTABLE base64 REQUIRED)
if(QUADREL_UPDATE_PUBKEY STREQUAL "")
  find_program(MINISIGN_EXECUTABLE minisign REQUIRED)
  set(QUADREL_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-key CACHE INTERNAL "")
  if(NOT EXISTS ${QUADREL_UPDATE_KEY_DIR}/minisign.pub)
    file(MAKE_DIRECTORY ${QUADREL_UPDATE_KEY_DIR})
    execute_process(COMMAND ${MINISIGN_EXECUTABLE} -G -W -f
                            -p ${QUADREL_UPDATE_KEY_DIR}/minisign.pub -s ${QUADREL_UPDATE_KEY_DIR}/minisign.key
                    RESULT_VARIABLE keygen_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT keygen_result EQUAL 0)
      message(FATAL_ERROR "minisign could not generate the development update key pair")
    endif()
  endif()
  execute_process(COMMAND ${BASE64_EXECUTABLE} -w0 ${QUADREL_UPDATE_KEY_DIR}/minisign.pub
                  OUTPUT_VARIABLE quadrel_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(quadrel_pubkey "${QUADREL_UPDATE_PUBKEY}")
endif()
set(QUADREL_UPDATE_PUBKEY_BUILT "${quadrel_pubkey}" CACHE INTERNAL "")
