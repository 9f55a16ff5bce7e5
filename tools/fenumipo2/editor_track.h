// Following fill points from the editor: what one follow did, and how far it has come.
#pragma once

#include <string>
#include <vector>

#include "tracking/region_following.h"

struct follow_outcome {
  bool done = false;
  std::string error;  // why nothing was followed or loaded, "" when all went well
  int frame = 0;      // the frame whose active fill points were followed
  std::vector<followed_point> points;
  std::vector<int> records;  // each point's record, an index in the log before the follow
  std::vector<std::string> report;
};

struct follow_progress {
  long done = 0;
  long total = 0;
};
