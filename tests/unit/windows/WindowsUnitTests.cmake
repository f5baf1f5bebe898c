# The unit tests of the logic, cross-built for Windows and run under Wine
# (scripts/test-windows.sh). GoogleTest comes from Debian's own sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The test files that run on Windows as they run on Linux.
set(windows_unit_test_sources
  configuracao_test.cpp permissao_midia_test.cpp leitura_ate_o_fim_test.cpp shared_state_test.cpp sinais_test.cpp
  idiomas_ortografia_test.cpp versao_semantica_test.cpp montagem_envio_test.cpp url_test.cpp zoom_test.cpp
  http_roads_test.cpp
  base64_estrito_test.cpp travas_por_caminho_test.cpp caminho_relativo_test.cpp arquivo_livre_test.cpp
  deeplink_test.cpp despachante_test.cpp bandeja_test.cpp window_test.cpp versao_instalada_test.cpp
  navigation_test.cpp tratar_download_test.cpp sondagem_test.cpp ganchos_test.cpp
  assinatura_minisign_test.cpp manifesto_test.cpp verificar_atualizacoes_test.cpp transferencia_http_test.cpp
  destino_assinado_test.cpp
  prioridade_linha_test.cpp fila_scripts_test.cpp inicio_test.cpp)
list(TRANSFORM windows_unit_test_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
# Not here, and why:
# - the GTK side of the seam, which Windows does not build: autostart_test,
#   page_upload_test, permissoes_test, renderer_choice_test,
#   url_scheme_registration_test;
# - instalacao_test, verificar_atualizacoes_posix_test, copia_do_pacote_test:
#   a Linux installation replaces the executable and restarts, with
#   permission bits, an unprivileged user and RLIMIT_FSIZE (the Windows
#   installation: windows/instalacao_windows_test); update_release_tool_test
#   runs the release tool's Python; transferencia_http_posix_test uses a TLS
#   server made with the openssl command, and /proc; resource_bounds_test
#   counts descriptors in /proc and the heap through glibc;
# - sondagem_posix_test: libcurl's own result codes, and a TLS server made with
#   the openssl command; ganchos_motor_test: the Linux web view's JavaScript
#   engine;
# - cases that run but are skipped under Wine, whose WinHTTP ends six of the
#   probe's answers otherwise than Windows' own (sondagem_test says which), and
#   which makes neither symbolic links (tratar_download_test) nor junctions
#   (windows/backup_windows_write_test);
# - pastas_escolhidas_test: its fixture makes a directory symbolic link,
#   which Wine 8 cannot make (CreateSymbolicLinkW is not implemented there);
# - backup_write_test: permission bits and the umask, lstat, RLIMIT_FSIZE and
#   SIGXFSZ are Linux semantics; windows/backup_windows_write_test.cpp holds
#   the Windows cases;
# - caminho_relativo_posix_test: names Linux takes and Windows refuses.
# Tests of Windows semantics alone.
file(GLOB windows_only_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*_test.cpp)
list(APPEND windows_unit_test_sources ${windows_only_test_sources})
# What the tests' helpers do differently on each system.
file(GLOB windows_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*_win32.cpp)
list(APPEND windows_unit_test_sources ${windows_support_sources})
add_executable(quadrel_unit_tests ${windows_unit_test_sources})
target_include_directories(quadrel_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quadrel_unit_tests PRIVATE quadrel_win32 quadrel_context GTest::gtest GTest::gtest_main ws2_32)
target_compile_definitions(quadrel_unit_tests PRIVATE
  QUADREL_RELEASE_TOOL="${PROJECT_SOURCE_DIR}/tools/release/make-release.py")
# The update installer's stand-in, started by the installation tests from
# beside the test program.
add_executable(installer_stand_in ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_stand_in.cpp)
add_dependencies(quadrel_unit_tests installer_stand_in)
# The stand-in web engine, loaded by its own tests from the program's folder
# beside them (tests/windows/webview_standin).
add_dependencies(quadrel_unit_tests webview_standin)

# Wine cannot run the minisign command: the keys and signatures the tests
# need are made while they are built, by the Linux machine that builds them,
# beside the test program (support/minisign_tool_win32.cpp).
find_program(MINISIGN_EXECUTABLE minisign REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(minisign_fixtures ${CMAKE_CURRENT_BINARY_DIR}/minisign-fixtures)
add_custom_command(
  OUTPUT ${minisign_fixtures}/stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/sign_fixtures.py ${MINISIGN_EXECUTABLE}
          ${CMAKE_CURRENT_SOURCE_DIR}/support/signed-packages.txt ${minisign_fixtures}
          installer_stand_in=$<TARGET_FILE:installer_stand_in>
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/sign_fixtures.py ${CMAKE_CURRENT_SOURCE_DIR}/support/signed-packages.txt
          installer_stand_in
  COMMENT "Signing the Windows tests' packages with minisign"
  VERBATIM)
add_custom_target(minisign_fixtures DEPENDS ${minisign_fixtures}/stamp)
add_dependencies(quadrel_unit_tests minisign_fixtures)

# One Wine process for the whole program: starting Wine per test case would
# cost far more than the tests themselves.
add_test(NAME windows_unit_tests COMMAND quadrel_unit_tests --gtest_brief=1)
set_tests_properties(windows_unit_tests PROPERTIES LABELS windows TIMEOUT 600)

# The other copy of a program for the single-instance tests, beside the tests.
add_executable(instance_holder windows/holder/instance_holder.cpp)
target_link_libraries(instance_holder PRIVATE quadrel_win32)
target_link_options(instance_holder PRIVATE -municode)
add_dependencies(quadrel_unit_tests instance_holder)
