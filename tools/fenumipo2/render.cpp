/*
 * Passes frames one at a time from a source through a filter into a sink, with the render
 * command's setup and closing messages around that loop. The command checks its inputs, opens the
 * source, picks the filter from the requested API, the frame size and two settings, opens the
 * sink, then prepares the filter. Both filters share one loop, which sees them as a callable that
 * changes the image in place. An interrupt ends the loop with a partial result, while an error
 * during the frames discards the output and travels on to the caller.
 */
#include "tools/fenumipo2/render.h"

#include <cstdio>

#include "tools/fenumipo2/filter2_runner.h"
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
  return render_frames(
      source, sink, [&](rgb_image& image, int frame_number) { plugin.process(image, frame_number); }, style, observer);
}

render_result render_frames(frame_source& source, frame_sink& sink, const frame_filter& filter, progress_style style,
                            const frame_observer& observer) {
  progress_meter meter(style, source.frame_count(), source.count_is_estimate());
  render_result result;
  rgb_image image;
  int frame_number = 0;
  try {
    // The interrupt is tested before a frame is fetched, so a frame in work is still filtered and
    // written before the loop stops.
    while (!interrupt_requested() && source.next(image, frame_number)) {
      filter(image, frame_number);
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
  // An interrupt that arrives during the last frame also ends here: finish() is not called and the
  // run is reported as interrupted.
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
  // The controls go last because the table file sets tracks 8 to 11 and check 4, and would
  // overwrite a command-line value for one of these.
  plugin.apply(controls);
  for (const std::string& note : plugin.controls_out_of_range())
    std::fprintf(stderr, "fenumipo2: warning: %s (from %s)\n", note.c_str(), colour_table.c_str());
}

int render_command(const command_line& cl) {
  const ffmpeg_programs programs = find_ffmpeg(cl.ffmpeg);
  // The 1.x filter's table checks the settings whichever filter renders.
  plugin_runner plugin(choose_plugin_path(cl.api == 2 ? "" : cl.plugin));
  check_control_ranges(cl.controls, plugin.table());
  if (!cl.corrections.empty()) check_readable(cl.corrections);
  if (!cl.colour_table.empty()) check_readable(cl.colour_table);

  // The larger limit holds unless API 1 was asked for, so that with the choice left open a large
  // frame can still be opened and lead to the AviUtl2 filter below.
  set_largest_frame_side(cl.api == 1 ? MAX_FRAME_SIDE : MAX_FILTER2_FRAME_SIDE);
  std::unique_ptr<frame_source> source = open_frame_source(cl.input, programs, cl.frames, cl.fps, cl.background);
  const bool larger_than_one_x = source->width() > MAX_FRAME_SIDE || source->height() > MAX_FRAME_SIDE;
  if (cl.api == 0 && larger_than_one_x)
    std::fprintf(stderr,
                 "fenumipo2: frames of %dx%d are larger than the AviUtl 1.x filter takes (%dx%d): rendering with "
                 "the AviUtl2 filter (--api 2)\n",
                 source->width(), source->height(), MAX_FRAME_SIDE, MAX_FRAME_SIDE);
  if (cl.api == 0 && !larger_than_one_x && cl.grow_fills > 0)
    std::fprintf(stderr, "fenumipo2: --grow-fills is a setting of the AviUtl2 filter: rendering with it (--api 2)\n");
  // Tested only when neither the size nor --grow-fills has already explained the switch, so at
  // most one of the three notes appears.
  if (cl.api == 0 && !larger_than_one_x && cl.grow_fills == 0 && cl.line_detection > 0)
    std::fprintf(stderr, "fenumipo2: --line-detection is a setting of the AviUtl2 filter: rendering with it (--api 2)\n");
  // An api of 0 leaves the choice open: one side over MAX_FRAME_SIDE is enough for the AviUtl2
  // filter, and so is either setting above 0. An api of 1 keeps the 1.x filter in each of these
  // cases.
  const bool use_filter2 =
      cl.api == 2 || (cl.api == 0 && (larger_than_one_x || cl.grow_fills > 0 || cl.line_detection > 0));
  sink_request request;
  request.output = cl.output;
  request.w = source->width();
  request.h = source->height();
  request.rate = source->rate();
  // The sink gets -1 in place of an estimated count, while the progress meter is given the
  // estimate itself.
  request.frame_count = source->count_is_estimate() ? -1 : source->frame_count();
  request.protected_files = source->input_files();
  request.input_folder = source->input_folder();
  if (!cl.corrections.empty()) request.protected_files.push_back(cl.corrections);
  if (!cl.colour_table.empty()) request.protected_files.push_back(cl.colour_table);
  std::unique_ptr<frame_sink> sink = open_frame_sink(request, programs);

  render_result result;
  if (use_filter2) {
    // The plug-in option names this filter only when api is 2; after an automatic switch it has
    // already been used for the 1.x module above.
    filter2_runner filter(choose_filter2_path(cl.api == 2 ? cl.plugin : ""));
    filter.load(cl.corrections, cl.colour_table);
    for (const std::string& note : filter.apply(cl.controls)) std::fprintf(stderr, "fenumipo2: warning: %s\n", note.c_str());
    filter.set_grow_fills(cl.grow_fills);
    filter.set_line_detection(cl.line_detection);
    result = render_frames(
        *source, *sink,
        [&](rgb_image& image, int frame_number) {
          filter.process(image, frame_number);
          for (const std::string& line : filter.take_log()) std::fprintf(stderr, "fenumipo2: filter: %s\n", line.c_str());
        },
        progress_style_for_stderr(cl.quiet));
  } else {
    // start() makes the settings window whose buttons the loads press, and nothing can be loaded
    // after start_saving(), so these calls must keep their order.
    plugin.start(cl.input, cl.frames.first);
    prepare_filter(plugin, cl.corrections, cl.colour_table, cl.controls, cl.quiet);
    plugin.start_saving();
    result = render_frames(*source, *sink, plugin, progress_style_for_stderr(cl.quiet));
  }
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
