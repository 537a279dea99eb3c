# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix flavour of the compiler, because its C++ library has std::thread and
# std::mutex. Everything is linked statically, so the programs run on a bare
# Windows with no DLL beside them. The test binaries run under Wine through
# CTest's emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALMIRON_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALMIRON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALMIRON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALMIRON_MINGW_TRIPLE}-windres)

# Only the cross tree is searched for libraries and headers; programs come
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KALMIRON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 package keeps its loader out of PATH.
find_program(KALMIRON_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
# Wine makes its prefix at its first start (some seconds, about 700 MB); the
# build tree keeps one of its own, made once, unless WINEPREFIX names another.
if(KALMIRON_WINE)
  if(DEFINED ENV{WINEPREFIX})
    set(KALMIRON_WINEPREFIX $ENV{WINEPREFIX})
  else()
    set(KALMIRON_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${KALMIRON_WINEPREFIX} ${KALMIRON_WINE})
endif()
