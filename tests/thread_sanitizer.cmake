# The AviUtl2 front end's threads under ThreadSanitizer, in the native build (label "tsan"):
# the filter module built again with -fsanitize=thread (its stages too, since the bands run
# them on the pool's threads), and a test program of the pool and of the filter2 host tests
# that loads it. Cheaper than a build of the whole suite under the sanitizer.
if(CMAKE_CROSSCOMPILING OR FM2_SANITIZE OR FM2_BUILD_FUZZERS OR FM2_WINDOWS)
  return()
endif()

set(FM2_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer -g)
file(GLOB FM2_TSAN_MODULE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/aviutl2/*.cpp)
add_library(FenuMipo2-aviutl2-tsan MODULE EXCLUDE_FROM_ALL ${FM2_TSAN_MODULE_SOURCES} ${FM2_STAGE_SOURCES})
set_target_properties(FenuMipo2-aviutl2-tsan PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(FenuMipo2-aviutl2-tsan PRIVATE FM2_POOL_SIZE_SWITCH FM2_REFERENCE_PATHS_SWITCH)
target_compile_options(FenuMipo2-aviutl2-tsan PRIVATE ${FM2_TSAN_FLAGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(FenuMipo2-aviutl2-tsan PRIVATE -fno-gnu-unique)
endif()
target_link_options(FenuMipo2-aviutl2-tsan PRIVATE -fsanitize=thread)
find_package(Threads REQUIRED)
target_link_libraries(FenuMipo2-aviutl2-tsan PRIVATE fm2_win32 Threads::Threads)

add_executable(fm2_tsan_tests EXCLUDE_FROM_ALL
               ${CMAKE_CURRENT_LIST_DIR}/band_pool_test.cpp ${CMAKE_CURRENT_LIST_DIR}/filter2_threads_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/filter2_host_test.cpp ${CMAKE_CURRENT_LIST_DIR}/filter2_support.cpp
               ${CMAKE_CURRENT_LIST_DIR}/painting_panel_test.cpp
               ${CMAKE_SOURCE_DIR}/correction/painting.cpp ${CMAKE_SOURCE_DIR}/correction/colour_recording.cpp
               ${CMAKE_SOURCE_DIR}/correction/colour_dab.cpp ${CMAKE_SOURCE_DIR}/correction/record_blocks.cpp
               ${CMAKE_SOURCE_DIR}/host/filter2_host.cpp ${CMAKE_SOURCE_DIR}/host/general_host.cpp
               ${CMAKE_SOURCE_DIR}/aviutl2/band_pool.cpp
               ${CMAKE_SOURCE_DIR}/pipeline/row_bands.cpp)
# The painting panel's threads too (its comparison with the 1.x filter needs the whole core).
target_compile_definitions(fm2_tsan_tests PRIVATE FM2_POOL_SIZE_SWITCH FM2_TESTS_WITHOUT_1X
                                                  FM2_FILTER2_PATH="$<TARGET_FILE:FenuMipo2-aviutl2-tsan>"
                                                  FM2_GENERAL_PLUGIN_PATH="$<TARGET_FILE:FenuMipo2-aviutl2-tsan>")
target_compile_options(fm2_tsan_tests PRIVATE ${FM2_TSAN_FLAGS})
target_link_options(fm2_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(fm2_tsan_tests PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(fm2_tsan_tests FenuMipo2-aviutl2-tsan)
# Built with the default target, so that every build of the preset has it.
add_custom_target(fm2_tsan ALL DEPENDS fm2_tsan_tests)

# The 8K frames add minutes there and no thread the 4K frames do not already have.
add_test(NAME filter2_thread_sanitizer COMMAND fm2_tsan_tests --gtest_filter=-Filter2Host.UltraHdAndEightKFramesAreProcessed)
# Any report fails the test.
set_tests_properties(filter2_thread_sanitizer PROPERTIES LABELS "unit;tsan" TIMEOUT 900
                     ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan_suppressions.txt")
