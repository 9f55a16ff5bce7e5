CMakeFiles/fenumipo2_core.dir/lines/completion.cpp.obj: \
 /work/main/lines/completion.cpp /work/main/lines/line_cleanup.h
