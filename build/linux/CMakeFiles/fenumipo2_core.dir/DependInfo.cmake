
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/correction/buttons.cpp" "CMakeFiles/fenumipo2_core.dir/correction/buttons.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/correction/buttons.cpp.o.d"
  "/work/main/correction/colour_recording.cpp" "CMakeFiles/fenumipo2_core.dir/correction/colour_recording.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/correction/colour_recording.cpp.o.d"
  "/work/main/correction/correction_store.cpp" "CMakeFiles/fenumipo2_core.dir/correction/correction_store.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/correction/correction_store.cpp.o.d"
  "/work/main/correction/main_window.cpp" "CMakeFiles/fenumipo2_core.dir/correction/main_window.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/correction/main_window.cpp.o.d"
  "/work/main/files/color_table_file.cpp" "CMakeFiles/fenumipo2_core.dir/files/color_table_file.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/files/color_table_file.cpp.o.d"
  "/work/main/files/correction_csv.cpp" "CMakeFiles/fenumipo2_core.dir/files/correction_csv.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/files/correction_csv.cpp.o.d"
  "/work/main/fill/contour_rounding.cpp" "CMakeFiles/fenumipo2_core.dir/fill/contour_rounding.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/fill/contour_rounding.cpp.o.d"
  "/work/main/fill/island_fill.cpp" "CMakeFiles/fenumipo2_core.dir/fill/island_fill.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/fill/island_fill.cpp.o.d"
  "/work/main/fill/region_fill.cpp" "CMakeFiles/fenumipo2_core.dir/fill/region_fill.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/fill/region_fill.cpp.o.d"
  "/work/main/lines/completion.cpp" "CMakeFiles/fenumipo2_core.dir/lines/completion.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/lines/completion.cpp.o.d"
  "/work/main/lines/edge_map.cpp" "CMakeFiles/fenumipo2_core.dir/lines/edge_map.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/lines/edge_map.cpp.o.d"
  "/work/main/lines/thinning.cpp" "CMakeFiles/fenumipo2_core.dir/lines/thinning.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/lines/thinning.cpp.o.d"
  "/work/main/pipeline/composition.cpp" "CMakeFiles/fenumipo2_core.dir/pipeline/composition.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/pipeline/composition.cpp.o.d"
  "/work/main/pipeline/line_art.cpp" "CMakeFiles/fenumipo2_core.dir/pipeline/line_art.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/pipeline/line_art.cpp.o.d"
  "/work/main/pipeline/process_frame.cpp" "CMakeFiles/fenumipo2_core.dir/pipeline/process_frame.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/pipeline/process_frame.cpp.o.d"
  "/work/main/pipeline/stamping.cpp" "CMakeFiles/fenumipo2_core.dir/pipeline/stamping.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/pipeline/stamping.cpp.o.d"
  "/work/main/plugin/callbacks.cpp" "CMakeFiles/fenumipo2_core.dir/plugin/callbacks.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/plugin/callbacks.cpp.o.d"
  "/work/main/plugin/registration.cpp" "CMakeFiles/fenumipo2_core.dir/plugin/registration.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/plugin/registration.cpp.o.d"
  "/work/main/plugin/work_buffers.cpp" "CMakeFiles/fenumipo2_core.dir/plugin/work_buffers.cpp.o" "gcc" "CMakeFiles/fenumipo2_core.dir/plugin/work_buffers.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
