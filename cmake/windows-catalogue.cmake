# The German catalogue built into the Windows programs, which have no GNU
# gettext: msgfmt compiles po/de.po (its translated entries, none fuzzy) and
# the compiled bytes become a table of the host layer
# (platform/host/windows_catalogue.h).
#
# Included from cmake/windows.cmake; run as a script (-P) with IN and OUT, it
# writes the table's source OUT from the compiled catalogue IN.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${IN} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(WRITE ${OUT} "// Made by cmake/windows-catalogue.cmake from po/de.po; do not edit.
#include \"platform/host/windows_catalogue.h\"

namespace kal::platform {
namespace {

constexpr char kBytes[] = {
    ${bytes}};

}  // namespace

std::string_view GermanCatalogueBytes() { return {kBytes, sizeof kBytes}; }

}  // namespace kal::platform
")
  return()
endif()

find_program(KALMIRON_MSGFMT msgfmt REQUIRED)
set(KALMIRON_CATALOGUE_MO ${CMAKE_BINARY_DIR}/generated/de.mo)
set(KALMIRON_CATALOGUE_TABLE ${CMAKE_BINARY_DIR}/generated/windows_catalogue.cpp)
add_custom_command(OUTPUT ${KALMIRON_CATALOGUE_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${KALMIRON_MSGFMT} --check -o ${KALMIRON_CATALOGUE_MO} ${CMAKE_CURRENT_SOURCE_DIR}/po/de.po
  COMMAND ${CMAKE_COMMAND} -DIN=${KALMIRON_CATALOGUE_MO} -DOUT=${KALMIRON_CATALOGUE_TABLE}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/windows-catalogue.cmake
  DEPENDS po/de.po cmake/windows-catalogue.cmake VERBATIM)
target_sources(kalmiron_host PRIVATE ${KALMIRON_CATALOGUE_TABLE})

# Under Wine: German as LANGUAGE, LC_ALL or LANG say, else as the display
# language is.
if(KALMIRON_TESTS AND
   CMAKE_CROSSCOMPILING_EMULATOR)
  enable_testing()
  add_test(NAME Catalogues.TheWindowsProgramSpeaksTheUsersLanguage
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/check-windows-language $<TARGET_FILE:kalmiron>
            ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(Catalogues.TheWindowsProgramSpeaksTheUsersLanguage PROPERTIES
    SKIP_RETURN_CODE 77)
endif()
