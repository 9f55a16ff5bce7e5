CMakeFiles/fenumipo2_core.dir/pipeline/stamping.cpp.o: \
 /work/main/pipeline/stamping.cpp /usr/include/stdc-predef.h \
 /work/main/pipeline/stamping.h
