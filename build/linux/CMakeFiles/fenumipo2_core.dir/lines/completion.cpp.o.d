CMakeFiles/fenumipo2_core.dir/lines/completion.cpp.o: \
 /work/main/lines/completion.cpp /usr/include/stdc-predef.h \
 /work/main/lines/line_cleanup.h
