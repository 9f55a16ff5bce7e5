// The render loop and the render command around it.
#pragma once

#include <functional>
#include <string>

#include "tools/fenumipo2/command_line.h"
#include "tools/fenumipo2/frame_sink.h"
#include "tools/fenumipo2/frame_source.h"
#include "tools/fenumipo2/plugin_runner.h"
#include "tools/fenumipo2/progress.h"

struct render_result {
  long frames = 0;
  bool interrupted = false;
  std::string kept;  // where an interrupted run left its frames, "" for nowhere
};

// Sees every frame after the filter, before it is written.
using frame_observer = std::function<void(const rgb_image& output, int frame_number)>;

// Runs one frame through a filter, in place.
using frame_filter = std::function<void(rgb_image& image, int frame_number)>;

// Frames from source through the filter into sink, as below.
render_result render_frames(frame_source& source, frame_sink& sink, const frame_filter& filter, progress_style style,
                            const frame_observer& observer = nullptr);

// Frames from source through the plug-in (already loaded and saving) into sink. On Ctrl-C it
// stops after the current frame and keeps what the sink can keep; on an error it discards
// the sink's output and rethrows.
render_result render_frames(frame_source& source, frame_sink& sink, plugin_runner& plugin, progress_style style,
                            const frame_observer& observer = nullptr);

// Loads the correction file and the colour table through the plug-in's buttons, then the
// command line's controls over them. Notes go to stderr unless quiet.
void prepare_filter(plugin_runner& plugin, const std::string& corrections, const std::string& colour_table,
                    const std::vector<control_setting>& controls, bool quiet);

// fenumipo2 render; returns the exit status.
int render_command(const command_line& cl);
