// fenumipo2 edit: the filter's editor in a local web page.
#pragma once

#include <vector>

#include "tools/fenumipo2/command_line.h"
#include "tools/fenumipo2/image.h"

// The editor keeps every frame of its input in memory, up to this many bytes.
constexpr std::size_t EDITOR_FRAME_MEMORY = std::size_t{3} << 30;

// Reads the frames of cl.input (within cl.frames) into memory. Throws tool_error naming the
// input when it cannot be read or does not fit into EDITOR_FRAME_MEMORY.
std::vector<rgb_image> read_frames_for_editing(const command_line& cl);

// Returns the exit status.
int edit_command(const command_line& cl);
