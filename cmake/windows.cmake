# The Windows build (cmake/mingw-w64-x86_64.cmake), included from the top
# list in place of the Linux one. A room of the host layer builds once each
# of its POSIX sides (*_posix.cpp) has its Windows side (*_win32.cpp); the
# program's layers above build once every room does. Until then this builds
# what is complete, with the unit tests that stand on it, and runs those
# under Wine.

# Whether each host side of `folder` has its Windows counterpart.
function(kalmiron_windows_ready folder result)
  file(GLOB posix_sides CONFIGURE_DEPENDS ${folder}/*_posix.cpp)
  set(ready TRUE)
  foreach(side ${posix_sides})
    string(REGEX REPLACE "_posix\\.cpp$" "_win32.cpp" windows_side ${side})
    if(NOT EXISTS ${windows_side})
      set(ready FALSE)
    endif()
  endforeach()
  set(${result} ${ready} PARENT_SCOPE)
endfunction()

# The C library's reentrant calls (localtime_r), as POSIX names them.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

kalmiron_layer(kalmiron_host FOLDERS platform/host)
kalmiron_layer(kalmiron_drive FOLDERS platform/drive LINKS kalmiron_host)
kalmiron_windows_ready(platform/console KALMIRON_CONSOLE_READY)
kalmiron_windows_ready(platform/process KALMIRON_PROCESS_READY)
set(KALMIRON_WINDOWS_AREAS platform/host:kalmiron_host platform/drive:kalmiron_drive)
if(KALMIRON_CONSOLE_READY AND KALMIRON_PROCESS_READY)
  kalmiron_layer(kalmiron_console FOLDERS platform/console LINKS kalmiron_host)
  kalmiron_layer(kalmiron_process FOLDERS platform/process LINKS kalmiron_console kalmiron_host)
  add_library(kalmiron_platform INTERFACE)
  target_link_libraries(kalmiron_platform INTERFACE kalmiron_host kalmiron_drive kalmiron_console
                        kalmiron_process)
  kalmiron_layer(kalmiron_runtime FOLDERS runtime LINKS kalmiron_platform)
  target_compile_definitions(kalmiron_runtime PUBLIC KALMIRON_VERSION="${PROJECT_VERSION}")
  kalmiron_layer(kalmiron_screen FOLDERS screen LINKS kalmiron_runtime)
  kalmiron_layer(kalmiron_conversion FOLDERS conversion LINKS kalmiron_screen)
  kalmiron_layer(kalmiron_main FOLDERS main LINKS kalmiron_conversion)
  kalmiron_layer(kalmiron_command FOLDERS command LINKS kalmiron_runtime)
  add_executable(kalmiron main/main.cpp)
  target_link_libraries(kalmiron PRIVATE kalmiron_main)
  add_executable(kalmiron-command command/command_main.cpp)
  target_link_libraries(kalmiron-command PRIVATE kalmiron_command)
  foreach(program kalmiron kalmiron-command)
    target_compile_options(${program} PRIVATE ${KALMIRON_WARNINGS})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endforeach()
  list(APPEND KALMIRON_WINDOWS_AREAS platform/console:kalmiron_console
       platform/process:kalmiron_process)
else()
  message(STATUS "Windows: the console and process rooms have no Windows side yet; "
                 "building the host and drive rooms and the code that stands on them")
endif()

# Code above the host layer that stands on the standard library alone.
add_library(kalmiron_portable STATIC screen/number_item.cpp conversion/windows_1252.cpp)
target_include_directories(kalmiron_portable PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(kalmiron_portable PRIVATE ${KALMIRON_WARNINGS})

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
  kalmiron_windows_tests(portable_tests kalmiron_portable
    runtime/byte_copy_test.cpp screen/number_item_test.cpp)
  # The conversion for code page 1252, also against the system's own.
  kalmiron_windows_tests(conversion_tests kalmiron_portable
    conversion/windows_1252_test.cpp conversion/windows_1252_win32_test.cpp)
endif()

# The zip for Windows users: `cpack -G ZIP` in the build directory (or `make
# windows-zip`) writes kalmiron-<version>-win64.zip with both programs, the
# README and the copyright file as text with CR LF line ends, all in one folder
# kalmiron-<version>-win64\. Only once both programs are built here.
if(TARGET kalmiron AND TARGET kalmiron-command)
  foreach(text README.md:README.txt doc/copyright:copyright.txt)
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
endif()
