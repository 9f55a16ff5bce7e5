#include "tools/fenumipo2/render.h"

#include <cstdio>

#include "tools/fenumipo2/interrupt.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

void check_readable(const std::string& path) {
  const std::string problem = open_problem(path);
  if (!problem.empty()) throw file_error(path, problem);
}

}  // namespace

render_result render_frames(frame_source& source, frame_sink& sink, plugin_runner& plugin, progress_style style,
                            const frame_observer& observer) {
  progress_meter meter(style, source.frame_count(), source.count_is_estimate());
  render_result result;
  rgb_image image;
  int frame_number = 0;
  try {
    while (!interrupt_requested() && source.next(image, frame_number)) {
      plugin.process(image, frame_number);
      if (observer) observer(image, frame_number);
      sink.write(image, frame_number);
      ++result.frames;
      meter.update(result.frames);
    }
  } catch (...) {
    meter.end_line();
    source.close();
    sink.discard();
    throw;
  }
  if (interrupt_requested()) {
    source.close();
    result.interrupted = true;
    result.kept = sink.keep_partial();
    meter.finish(result.frames);
    return result;
  }
  try {
    sink.finish();
  } catch (...) {
    meter.end_line();
    throw;
  }
  meter.finish(result.frames);
  return result;
}

void prepare_filter(plugin_runner& plugin, const std::string& corrections, const std::string& colour_table,
                    const std::vector<control_setting>& controls, bool quiet) {
  if (!corrections.empty()) {
    const int count = plugin.load_corrections(corrections);
    if (count == 0)
      std::fprintf(stderr, "fenumipo2: warning: %s holds no corrections (no line of five numbers)\n",
                   corrections.c_str());
    else if (!quiet)
      std::fprintf(stderr, "fenumipo2: %d correction%s from %s\n", count, count == 1 ? "" : "s", corrections.c_str());
  }
  if (!colour_table.empty()) {
    plugin.load_colour_table(colour_table);
    if (!quiet) std::fprintf(stderr, "fenumipo2: colour table from %s\n", colour_table.c_str());
  }
  plugin.apply(controls);
  for (const std::string& note : plugin.controls_out_of_range())
    std::fprintf(stderr, "fenumipo2: warning: %s (from %s)\n", note.c_str(), colour_table.c_str());
}

int render_command(const command_line& cl) {
  const ffmpeg_programs programs = find_ffmpeg(cl.ffmpeg);
  plugin_runner plugin(choose_plugin_path(cl.plugin));
  check_control_ranges(cl.controls, plugin.table());
  if (!cl.corrections.empty()) check_readable(cl.corrections);
  if (!cl.colour_table.empty()) check_readable(cl.colour_table);

  std::unique_ptr<frame_source> source = open_frame_source(cl.input, programs, cl.frames, cl.fps, cl.background);
  sink_request request;
  request.output = cl.output;
  request.w = source->width();
  request.h = source->height();
  request.rate = source->rate();
  request.frame_count = source->count_is_estimate() ? -1 : source->frame_count();
  request.protected_files = source->input_files();
  request.input_folder = source->input_folder();
  if (!cl.corrections.empty()) request.protected_files.push_back(cl.corrections);
  if (!cl.colour_table.empty()) request.protected_files.push_back(cl.colour_table);
  std::unique_ptr<frame_sink> sink = open_frame_sink(request, programs);

  plugin.start(cl.input, cl.frames.first);
  prepare_filter(plugin, cl.corrections, cl.colour_table, cl.controls, cl.quiet);
  plugin.start_saving();

  const render_result result =
      render_frames(*source, *sink, plugin, progress_style_for_stderr(cl.quiet));
  if (result.interrupted) {
    if (result.kept.empty())
      std::fprintf(stderr, "fenumipo2: interrupted after %ld frame%s; no output written\n", result.frames,
                   result.frames == 1 ? "" : "s");
    else
      std::fprintf(stderr, "fenumipo2: interrupted after %ld frame%s; the partial output is %s\n", result.frames,
                   result.frames == 1 ? "" : "s", result.kept.c_str());
    return EXIT_INTERRUPTED;
  }
  if (!cl.quiet)
    std::printf("fenumipo2: %ld frame%s written to %s\n", result.frames, result.frames == 1 ? "" : "s",
                sink->description().c_str());
  return EXIT_OK;
}
