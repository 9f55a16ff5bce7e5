file(REMOVE_RECURSE
  "FenuMipo2.pdb"
  "FenuMipo2.so"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/FenuMipo2.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
