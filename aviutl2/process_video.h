// The filter's pass over one frame of one instance.
#pragma once

#include "aviutl2/filter2_abi.h"
#include "aviutl2/filter_instance.h"
#include "aviutl2/filter_items.h"

bool process_video(filter2::ProcVideo* video);

// The pass over the picture in instance.image (read, then written with the result), with the
// instance's records and colour table; the painting panel runs it on its own copy.
void run_filter_pass(filter_instance& instance, const item_values& values, int object_frame, int w, int h);
