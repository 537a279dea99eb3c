# The Windows build (cmake/mingw-w64-x86_64.cmake), included from the top
# list in place of the Linux one: the same layers (cmake/layers.cmake), each
# room with its *_win32.cpp sides, and both programs, always whole: a POSIX
# side whose Windows twin is missing fails the link, never quietly shrinks
# the build.

# The C library's reentrant calls (localtime_r), as POSIX names them.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

include(cmake/layers.cmake)
kalmiron_layers()
include(cmake/windows-catalogue.cmake)
target_compile_definitions(kalmiron_runtime PUBLIC KALMIRON_VERSION="${PROJECT_VERSION}")
add_executable(kalmiron main/main.cpp)
target_link_libraries(kalmiron PRIVATE kalmiron_main)
add_executable(kalmiron-command command/command_main.cpp)
target_link_libraries(kalmiron-command PRIVATE kalmiron_command)
foreach(program kalmiron kalmiron-command)
  target_compile_options(${program} PRIVATE ${KALMIRON_WARNINGS})
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
# Each program's version resource (product name, version, description) and
# manifest (asInvoker, Windows 10 and later, longPathAware), through windres.
enable_language(RC)
set(KALMIRON_RC_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows/program.manifest)
foreach(program_and_description
        "kalmiron:KALMIRON - UTF-16 text files into Windows-ANSI text files"
        "kalmiron-command:KALMIRON command interpreter (DIR and MD)")
  string(REPLACE ":" ";" program_and_description "${program_and_description}")
  list(GET program_and_description 0 KALMIRON_RC_NAME)
  list(GET program_and_description 1 KALMIRON_RC_DESCRIPTION)
  configure_file(cmake/windows/program.rc.in ${CMAKE_BINARY_DIR}/resources/${KALMIRON_RC_NAME}.rc
                 @ONLY)
  target_sources(${KALMIRON_RC_NAME} PRIVATE ${CMAKE_BINARY_DIR}/resources/${KALMIRON_RC_NAME}.rc)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/resources/${KALMIRON_RC_NAME}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${KALMIRON_RC_MANIFEST})
endforeach()
set(KALMIRON_WINDOWS_AREAS platform/host:kalmiron_host platform/drive:kalmiron_drive
    platform/console:kalmiron_console platform/process:kalmiron_process)

if(KALMIRON_TESTS)
  # GoogleTest from Debian's source package, built with the cross compiler.
  set(KALMIRON_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${KALMIRON_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need the GoogleTest sources in ${KALMIRON_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KALMIRON_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)

  enable_testing()
  include(GoogleTest)
  file(MAKE_DIRECTORY ${KALMIRON_LAYER_ROOT}/test_helpers)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/tests ${KALMIRON_LAYER_ROOT}/test_helpers/tests SYMBOLIC)
  # kalmiron_windows_tests(<name> <library> <source>...): a test binary run under Wine.
  function(kalmiron_windows_tests name library)
    add_executable(${name} ${ARGN})
    target_compile_options(${name} PRIVATE ${KALMIRON_WARNINGS})
    target_include_directories(${name} PRIVATE ${KALMIRON_LAYER_ROOT}/test_helpers)
    target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main)
    # Listing the tests starts Wine; at test time, so that a parallel build
    # never makes Wine's prefix twice at once.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 300)
  endfunction()
  # The unit tests of the rooms that build, as far as they stand on no POSIX
  # call of their own: code page 437, the drive's names, the keys of console
  # records and of terminal bytes (the latter through the code pages), and
  # the Windows sides' own tests (*_win32_test.cpp).
  foreach(area_and_layer ${KALMIRON_WINDOWS_AREAS})
    string(REPLACE ":" ";" area_and_layer ${area_and_layer})
    list(GET area_and_layer 0 area)
    list(GET area_and_layer 1 layer)
    file(GLOB area_tests CONFIGURE_DEPENDS ${area}/*_win32_test.cpp)
    foreach(portable cp437_test dos_names_test console_key_test key_decoder_test)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/${portable}.cpp)
        list(APPEND area_tests ${area}/${portable}.cpp)
      endif()
    endforeach()
    if(area_tests)
      string(REPLACE "/" "_" area_name ${area})
      kalmiron_windows_tests(${area_name}_tests ${layer} ${area_tests})
    endif()
  endforeach()
  # The process room's tests look at the programs' version resources.
  if(TARGET platform_process_tests)
    target_compile_definitions(platform_process_tests PRIVATE KALMIRON_VERSION="${PROJECT_VERSION}")
  endif()
  kalmiron_windows_tests(portable_tests kalmiron_screen
    runtime/byte_copy_test.cpp screen/number_item_test.cpp)
  # The conversion for code page 1252, also against the system's own.
  kalmiron_windows_tests(conversion_tests kalmiron_conversion
    conversion/windows_1252_test.cpp conversion/windows_1252_win32_test.cpp)
endif()

# The zip for Windows users: `cpack -G ZIP` in the build directory (or `make
# windows-zip`) writes kalmiron-<version>-win64.zip with both programs, the
# README for Windows users (doc/README-windows.txt) and the copyright file as
# text with CR LF line ends, all in one folder kalmiron-<version>-win64\.
foreach(text doc/README-windows.txt:README.txt doc/copyright:copyright.txt)
  string(REPLACE ":" ";" text ${text})
  list(GET text 0 source)
  list(GET text 1 target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} content)
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${CMAKE_BINARY_DIR}/zip/${target} "${content}")
  install(FILES ${CMAKE_BINARY_DIR}/zip/${target} DESTINATION .)
endforeach()
install(TARGETS kalmiron kalmiron-command RUNTIME DESTINATION .)
set(CPACK_PACKAGE_NAME kalmiron)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
