// The filter's pass over one frame of one instance.
#pragma once

#include "aviutl2/filter2_abi.h"

bool process_video(filter2::ProcVideo* video);
