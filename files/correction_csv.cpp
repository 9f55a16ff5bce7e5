/*
 * Both functions ignore their arguments and return 0, touching no file.
 */
#include "files/data_files.h"

int save_correction_csv(FILTER*, void*) { return 0; }
int load_correction_csv(FILTER*, void*) { return 0; }
