// Shared helpers of the unit tests.
#pragma once

#include <string>
#include <vector>

#include "plugin/host_abi.h"

// Allocates the work buffers once for the white-box tests of the stages and clears the
// planes the stages use, the correction log and the colour table.
void prepare_work_buffers();

// Sets rows of a byte plane from text: '.' is 0, digits are their value, '#' is 1.
void set_plane(unsigned char* plane, const std::vector<std::string>& rows);
// Reads back w x h of a byte plane as text ('.' for 0, digits otherwise).
std::vector<std::string> plane_text(const unsigned char* plane, int w, int h);

// UTF-8 text converted to the Shift_JIS bytes the plug-in uses.
std::string sjis(const std::string& utf8);
