#include "files/data_files.h"

int save_color_table_file(FILTER*, void*) { return 0; }
int load_color_table_file(FILTER*, void*) { return 0; }
