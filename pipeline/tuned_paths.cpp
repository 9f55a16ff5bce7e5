#include "pipeline/tuned_paths.h"

#ifdef FM2_REFERENCE_PATHS_SWITCH
#include <cstdlib>

namespace {

bool reference_paths_requested() {
  const char* value = std::getenv("FM2_REFERENCE_PATHS");
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

}  // namespace

bool reference_paths_only = reference_paths_requested();
#else
// A user's environment changes neither what the product computes nor how fast.
bool reference_paths_only = false;
#endif
