CMakeFiles/fenumipo2_core.dir/lines/thinning.cpp.o: \
 /work/main/lines/thinning.cpp /usr/include/stdc-predef.h \
 /work/main/lines/line_cleanup.h
