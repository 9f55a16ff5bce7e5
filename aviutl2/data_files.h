// The instance's two data files, (re)loaded when their path or version changes. A file that
// cannot be read leaves the instance's previous state and says why through the host's log.
#pragma once

#include "aviutl2/filter_instance.h"
#include "aviutl2/filter_items.h"

void refresh_data_files(filter_instance& instance, const item_values& values);
