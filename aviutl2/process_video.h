// The filter's pass over one frame of one instance.
#pragma once

#include <cstdint>

#include "aviutl2/filter2_abi.h"
#include "aviutl2/filter_instance.h"
#include "aviutl2/filter_items.h"

bool process_video(filter2::ProcVideo* video);

// The pass over the picture in instance.image (read, then written with the result), with the
// instance's records and colour table; the painting panel runs it on its own copy.
// known_content: the digest of the picture when the caller knows it is the one it passed
// before (the panel's dabs over the picture it holds), so that the picture is not read for it.
void run_filter_pass(filter_instance& instance, const item_values& values, int object_frame, int w, int h,
                     const std::uint64_t* known_content = nullptr);
