# Checks of the Windows builds, run from the native build's tests (label "wine"):
# - static checks of the 32-bit product and of the users' package (build/win32),
# - the 64-bit unit tests and the Windows test host run under Wine (build/win64),
# - the native build compared with what the Windows build did under Wine.
# The Windows builds are found by path; a test whose product is missing reports itself skipped.
set(FM2_WIN32_BUILD ${CMAKE_SOURCE_DIR}/build/win32)
set(FM2_WIN64_BUILD ${CMAKE_SOURCE_DIR}/build/win64)
set(FM2_WINDOWS_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FM2_WINDOWS_SESSION_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows_session)
set(FM2_NATIVE_SESSION_DIR ${CMAKE_CURRENT_BINARY_DIR}/native_session)
file(MAKE_DIRECTORY ${FM2_WINDOWS_SESSION_DIR} ${FM2_NATIVE_SESSION_DIR})

add_executable(fm2_windows_checks ${FM2_WINDOWS_TESTS_DIR}/compare_test.cpp ${FM2_WINDOWS_TESTS_DIR}/product_test.cpp
                                  ${FM2_WINDOWS_TESTS_DIR}/session_script.cpp)
target_link_libraries(fm2_windows_checks PRIVATE fm2_host GTest::gtest_main)
target_compile_definitions(fm2_windows_checks PRIVATE
  FM2_PLUGIN_PATH="$<TARGET_FILE:FenuMipo2>"
  FM2_WIN32_PRODUCT="${FM2_WIN32_BUILD}/FenuMipo2.auf"
  FM2_WINDOWS_SESSION_DIR="${FM2_WINDOWS_SESSION_DIR}"
  FM2_NATIVE_SESSION_DIR="${FM2_NATIVE_SESSION_DIR}")
add_dependencies(fm2_windows_checks FenuMipo2)

function(fm2_windows_checks_test name filter)
  add_test(NAME ${name} COMMAND fm2_windows_checks --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES LABELS wine SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${ARGN})
endfunction()

# The 32-bit product and the package.
fm2_windows_checks_test(win32_product_pe "Product.*")
find_program(FM2_MINGW32_OBJDUMP i686-w64-mingw32-objdump)
if(FM2_MINGW32_OBJDUMP)
  add_test(NAME win32_product_no_x87
           COMMAND bash ${FM2_WINDOWS_TESTS_DIR}/check_no_x87.sh ${FM2_WIN32_BUILD}/FenuMipo2.auf ${FM2_MINGW32_OBJDUMP})
  set_tests_properties(win32_product_no_x87 PROPERTIES LABELS wine SKIP_RETURN_CODE 77)
else()
  message(STATUS "i686-w64-mingw32-objdump not found: the x87 check of the 32-bit product is off")
endif()
add_test(NAME win32_package
         COMMAND bash ${FM2_WINDOWS_TESTS_DIR}/check_package.sh ${FM2_WIN32_BUILD}/FenuMipo2-${PROJECT_VERSION}.zip
                 ${FM2_WIN32_BUILD}/FenuMipo2.auf)
set_tests_properties(win32_package PROPERTIES LABELS wine SKIP_RETURN_CODE 77)

# The AviUtl2 download, with the PE checks of the FenuMipo2.aux2 it holds; and the check's own
# refusals of a package that still holds the filter module or lacks the general plug-in.
find_program(FM2_MINGW64_OBJDUMP x86_64-w64-mingw32-objdump)
if(FM2_MINGW64_OBJDUMP)
  add_test(NAME win64_aviutl2_package
           COMMAND bash ${FM2_WINDOWS_TESTS_DIR}/check_aviutl2_package.sh
                   ${FM2_WIN64_BUILD}/FenuMipo2-${FM2_AVIUTL2_VERSION}-aviutl2.zip ${FM2_WIN64_BUILD}/FenuMipo2.aux2
                   ${FM2_MINGW64_OBJDUMP})
  set_tests_properties(win64_aviutl2_package PROPERTIES LABELS wine SKIP_RETURN_CODE 77)
  add_test(NAME aviutl2_package_check_refusals
           COMMAND bash ${FM2_WINDOWS_TESTS_DIR}/check_aviutl2_package_refusals.sh ${FM2_MINGW64_OBJDUMP})
  set_tests_properties(aviutl2_package_check_refusals PROPERTIES LABELS wine)
  add_test(NAME win64_general_plugin_pe
           COMMAND bash ${FM2_WINDOWS_TESTS_DIR}/check_general_plugin.sh ${FM2_WIN64_BUILD}/FenuMipo2.aux2
                   ${FM2_MINGW64_OBJDUMP})
  set_tests_properties(win64_general_plugin_pe PROPERTIES LABELS wine SKIP_RETURN_CODE 77)
else()
  message(STATUS "x86_64-w64-mingw32-objdump not found: the check of the AviUtl2 package is off")
endif()

# Runs under Wine: one prefix under this build, prepared once; one run at a time.
find_program(FM2_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
find_program(FM2_XVFB NAMES Xvfb NO_CACHE)
if(NOT FM2_WINE64 OR NOT FM2_XVFB)
  message(STATUS "wine64 or Xvfb not found: the tests under Wine are off (scripts/setup.sh installs both)")
  return()
endif()

set(FM2_RUN_UNDER_WINE bash ${FM2_WINDOWS_TESTS_DIR}/run_under_wine.sh ${CMAKE_BINARY_DIR}/wine-prefix)
add_test(NAME wine_prefix COMMAND ${FM2_RUN_UNDER_WINE} --prepare)
set_tests_properties(wine_prefix PROPERTIES LABELS wine TIMEOUT 900 FIXTURES_SETUP fm2_wine_prefix
                                            RESOURCE_LOCK fm2_wine SKIP_RETURN_CODE 77)

function(fm2_wine_test name)
  add_test(NAME ${name} COMMAND ${FM2_RUN_UNDER_WINE} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 900 FIXTURES_REQUIRED fm2_wine_prefix
                                          RESOURCE_LOCK fm2_wine SKIP_RETURN_CODE 77
                                          WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

fm2_wine_test(wine_unit_tests ${FM2_WIN64_BUILD}/tests/fm2_tests.exe --gtest_filter=-Filter2*)
# Our filter2 host with FenuMipo2.auf2, and its comparison with the 1.x filter of the same build.
fm2_wine_test(wine_filter2_host ${FM2_WIN64_BUILD}/tests/fm2_tests.exe --gtest_filter=Filter2*)
# The same through the filter that FenuMipo2.aux2 registers from RegisterPlugin.
fm2_wine_test(wine_filter2_general ${FM2_WIN64_BUILD}/tests/fm2_tests.exe --gtest_filter=Filter2*)
set_tests_properties(wine_filter2_general PROPERTIES ENVIRONMENT FM2_FILTER2_ENTRY=register_plugin)

set(FM2_WINDOWS_HOST ${FM2_WIN64_BUILD}/tests/windows/fm2_windows_host.exe --out=${FM2_WINDOWS_SESSION_DIR})
fm2_wine_test(wine_session ${FM2_WINDOWS_HOST} --gtest_filter=WindowsHost.SharedSessionWritesItsFolder)
fm2_wine_test(wine_linedda ${FM2_WINDOWS_HOST} --gtest_filter=WindowsHost.LineDdaChordsAreWritten)
fm2_wine_test(wine_cursors ${FM2_WINDOWS_HOST} --gtest_filter=WindowsHost.TenCursorsLoadAndTheOneForPenAndScaleIsShown)
fm2_wine_test(wine_buttons ${FM2_WINDOWS_HOST} --gtest_filter=WindowsHost.EightButtonsWithTheirTextsIdsPlacesAndFont)
fm2_wine_test(wine_title ${FM2_WINDOWS_HOST} --gtest_filter=WindowsHost.TitleShowsTheStepCount)
fm2_wine_test(wine_message_boxes ${FM2_WINDOWS_HOST} --gtest_filter=WindowsHost.MessageBoxesShowTheirTextsAndCaptions)
# What an earlier run wrote must never pass for this run's output.
add_test(NAME wine_outputs_reset
         COMMAND ${CMAKE_COMMAND} -E rm -f ${FM2_WINDOWS_SESSION_DIR}/manifest.txt ${FM2_WINDOWS_SESSION_DIR}/linedda.txt)
set_tests_properties(wine_outputs_reset PROPERTIES LABELS wine FIXTURES_SETUP fm2_windows_outputs)
set_tests_properties(wine_session PROPERTIES FIXTURES_SETUP fm2_windows_session
                                             FIXTURES_REQUIRED "fm2_wine_prefix;fm2_windows_outputs")
set_tests_properties(wine_linedda PROPERTIES FIXTURES_SETUP fm2_windows_linedda
                                             FIXTURES_REQUIRED "fm2_wine_prefix;fm2_windows_outputs")

fm2_windows_checks_test(wine_session_matches_native "WindowsBuild.SharedSession*"
                        FIXTURES_REQUIRED fm2_windows_session)
fm2_windows_checks_test(wine_linedda_matches_native "WindowsBuild.WineLineDda*"
                        FIXTURES_REQUIRED fm2_windows_linedda)
