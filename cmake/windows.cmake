# The Windows build (cmake/mingw-w64-x86_64.cmake), included from the top
# list in place of the Linux one. The host layer has no Windows side yet, so
# this builds the parts that stand on the standard library alone, with their
# unit tests, and runs those under Wine.

# The code that builds for Windows today.
set(KALMIRON_PORTABLE_SOURCES
  platform/host/cp437.cpp
  platform/host/host.cpp
  platform/drive/dos_names.cpp
  screen/number_item.cpp)
add_library(kalmiron_portable STATIC ${KALMIRON_PORTABLE_SOURCES})
target_include_directories(kalmiron_portable PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(kalmiron_portable PRIVATE ${KALMIRON_WARNINGS})

# The console room's Windows side: the screen through the console API, keys
# from the console's input records, the console put back after a crash.
set(KALMIRON_WIN32_CONSOLE_SOURCES
  platform/console/console_key.cpp
  platform/console/pc_keys.cpp
  platform/console/screen_fit.cpp
  platform/console/crash_restore_win32.cpp
  platform/console/keyboard_win32.cpp
  platform/console/terminal_win32.cpp)
add_library(kalmiron_win32_console STATIC ${KALMIRON_WIN32_CONSOLE_SOURCES})
target_link_libraries(kalmiron_win32_console PUBLIC kalmiron_portable)
target_compile_options(kalmiron_win32_console PRIVATE ${KALMIRON_WARNINGS})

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
  set(KALMIRON_PORTABLE_TESTS
    platform/host/cp437_test.cpp
    platform/drive/dos_names_test.cpp
    runtime/byte_copy_test.cpp
    screen/number_item_test.cpp)
  # The console room's tests that build for Windows.
  set(KALMIRON_WIN32_CONSOLE_TESTS
    platform/console/console_key_test.cpp)
  add_executable(portable_tests ${KALMIRON_PORTABLE_TESTS} ${KALMIRON_WIN32_CONSOLE_TESTS})
  target_compile_options(portable_tests PRIVATE ${KALMIRON_WARNINGS})
  target_link_libraries(portable_tests PRIVATE kalmiron_portable kalmiron_win32_console GTest::gtest
    GTest::gtest_main)
  # Listing the tests starts Wine; at test time, so that a parallel build
  # never makes Wine's prefix twice at once.
  gtest_discover_tests(portable_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300)
endif()
