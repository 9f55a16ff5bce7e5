file(REMOVE_RECURSE
  "CMakeFiles/fm2_tests.dir/registration_test.cpp.o"
  "CMakeFiles/fm2_tests.dir/registration_test.cpp.o.d"
  "CMakeFiles/fm2_tests.dir/test_support.cpp.o"
  "CMakeFiles/fm2_tests.dir/test_support.cpp.o.d"
  "fm2_tests"
  "fm2_tests.pdb"
  "fm2_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fm2_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
