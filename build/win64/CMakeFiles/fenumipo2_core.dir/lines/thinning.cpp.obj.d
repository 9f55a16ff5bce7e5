CMakeFiles/fenumipo2_core.dir/lines/thinning.cpp.obj: \
 /work/main/lines/thinning.cpp /work/main/lines/line_cleanup.h
