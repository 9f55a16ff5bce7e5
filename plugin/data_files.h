// The two files of the filter: the colour table (.mipo2) and the correction CSV.
#pragma once

#include "plugin/host_abi.h"

int save_color_table_file(FILTER* fp, void* editp);
int load_color_table_file(FILTER* fp, void* editp);
int save_correction_csv(FILTER* fp, void* editp);
int load_correction_csv(FILTER* fp, void* editp);
