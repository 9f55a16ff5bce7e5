CMakeFiles/fenumipo2_core.dir/pipeline/stamping.cpp.obj: \
 /work/main/pipeline/stamping.cpp /work/main/pipeline/stamping.h
