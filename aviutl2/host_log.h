// The host's logger, handed over by InitializeLogger; silent until then.
#pragma once

#include <string>

#include "aviutl2/filter2_abi.h"

void set_host_log(filter2::LogHandle* handle);
void log_warning(const std::u16string& message);
void log_error(const std::u16string& message);
