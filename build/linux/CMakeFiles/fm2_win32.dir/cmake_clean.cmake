file(REMOVE_RECURSE
  "CMakeFiles/fm2_win32.dir/platform/win32_linux.cpp.o"
  "CMakeFiles/fm2_win32.dir/platform/win32_linux.cpp.o.d"
  "libfm2_win32.pdb"
  "libfm2_win32.so"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fm2_win32.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
