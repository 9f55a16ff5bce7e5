/*
 * Turns the program's arguments into one command_line value, or throws usage_error with a one-line
 * message at the first argument it can't accept. The first argument picks the command. Each later
 * one is either kept as positional or matched to a row of OPTION_USES, which tells whether that
 * command takes it, before its value is read. What depends on several arguments together, such as
 * a required input or --api 1 with a setting that filter lacks, is tested after the loop. Filter
 * settings are gathered in the order typed, and their index and range are left to
 * check_control_ranges, which needs the loaded filter's table.
 */
#include "tools/fenumipo2/command_line.h"

#include <cstdlib>

#include "tools/fenumipo2/tool_error.h"

namespace {

// Reads one frame number or a range with either end left out. "5" gives 5 to 5, "5:9" gives 5 to
// 9, "5:" gives first 5 and last -1, and ":9" gives 0 to 9. A last of -1 therefore means an open
// end. On failure range is left as it was, since the work is done on local values.
bool parse_frames(const std::string& text, frame_range& range) {
  const std::size_t colon = text.find(':');
  int first = 0, last = -1;
  if (colon == std::string::npos) {
    if (!parse_int(text, first)) return false;
    last = first;
  } else {
    // The split is at the first colon, so in "1:2:3" the second part is "2:3", which parse_int
    // refuses.
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    if (!a.empty() && !parse_int(a, first)) return false;
    if (!b.empty() && !parse_int(b, last)) return false;
    if (a.empty() && b.empty()) return false;
  }
  // The last test tells a typed negative end from an open one: "3:-1" also leaves last at -1,
  // which would otherwise pass as "3:". A lone "-3" fails on first, and "9:3" fails because the
  // end comes before the start.
  if (first < 0 || (last >= 0 && last < first) || (colon != std::string::npos && !text.substr(colon + 1).empty() && last < 0))
    return false;
  range.first = first;
  range.last = last;
  return true;
}

// A frame rate: a positive number or a ratio such as 30000/1001.
bool valid_rate(const std::string& text) {
  const std::size_t slash = text.find('/');
  // The comparisons with 0 and 1e6 also refuse the "inf" and "nan" that strtod accepts, and the
  // test of *end refuses trailing text such as "24fps".
  auto positive = [](const std::string& part) {
    if (part.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    return *end == '\0' && v > 0 && v < 1e6;
  };
  // Each part of a ratio is judged by itself, not the quotient. "24/0" fails because its second
  // part isn't above zero, and "24/1/2" fails because strtod stops at the second slash.
  return slash == std::string::npos ? positive(text) : positive(text.substr(0, slash)) && positive(text.substr(slash + 1));
}

// A cursor over the argument list. It moves forward only and is shared by the main loop and
// value_of, so an argument taken as an option's value is never seen again as an option or an
// input.
class argument_reader {
 public:
  explicit argument_reader(const std::vector<std::string>& args) : args_(args) {}
  bool done() const { return at_ >= args_.size(); }
  // Does no bounds check, so done() must have returned false first. The reference points into the
  // caller's vector.
  const std::string& take() { return args_[at_++]; }
  // The value of an option: "--name=value" or "--name value".
  std::string value_of(const std::string& option, const std::string& inline_value, bool has_inline) {
    // An inline value counts even when it is empty: "--output=" yields "" and doesn't take the
    // next argument. Without one, the next argument is taken whatever it looks like, which lets a
    // value begin with a dash.
    if (has_inline) return inline_value;
    if (done()) throw usage_error(option + ": needs a value");
    return take();
  }

 private:
  // Held by reference, so the vector must outlive the reader and keep its elements in place while
  // it is read.
  const std::vector<std::string>& args_;
  std::size_t at_ = 0;
};

// The commands that take an option ("--control" stands for every filter setting).
struct option_use {
  // Written with its dashes, in the long form; the short forms are expanded before the lookup.
  const char* option;
  bool render, edit, demo, settings, track;
};
// The flags in each row follow the order render, edit, demo, settings, track. A new option needs a
// row here as well as a branch in parse_command_line, and its mention in help_text is written
// separately. Both spellings of the colour table option have their own row because find_option
// compares exactly.
constexpr option_use OPTION_USES[] = {
    {"--help", true, true, true, true, true},          {"--plugin", true, true, true, true, true},
    {"--output", true, false, true, false, true},      {"--quiet", true, true, true, false, true},
    {"--ffmpeg", true, true, true, false, true},       {"--corrections", true, true, false, false, true},
    {"--color-table", true, true, false, false, true}, {"--colour-table", true, true, false, false, true},
    {"--frames", true, true, false, false, true},      {"--fps", true, false, false, false, false},
    {"--background", true, true, false, false, true},  {"--track", true, true, false, false, true},
    {"--check", true, true, false, false, true},       {"--control", true, true, false, false, true},
    {"--port", false, true, false, false, false},      {"--no-browser", false, true, false, false, false},
    {"--api", true, true, false, false, true},         {"--grow-fills", true, true, false, false, true},
    {"--line-detection", true, true, false, false, true},
};

// Returns a pointer into the static table, or null for a name without a row. The caller reports
// null as an unknown option, and a row whose flag is false as an option the command doesn't take.
const option_use* find_option(const std::string& option) {
  for (const option_use& use : OPTION_USES)
    if (option == use.option) return &use;
  return nullptr;
}

// Picks the column of the row that belongs to the command. A new command needs a flag in
// option_use and a case here, or it will be refused every option. The help command takes none.
bool allowed(command_kind command, const option_use& use) {
  switch (command) {
    case command_kind::render:
      return use.render;
    case command_kind::edit:
      return use.edit;
    case command_kind::demo:
      return use.demo;
    case command_kind::settings:
      return use.settings;
    case command_kind::track:
      return use.track;
    case command_kind::help:
      break;
  }
  return false;
}

// Splits "9=3" into index 9 and value 3 for --track, or "5=off" into index 5 and value 0 for
// --check. Only the form is judged here: an index such as 99 passes and is refused later by
// check_control_ranges.
control_setting indexed_setting(const std::string& option, const std::string& value, bool is_check) {
  const std::size_t eq = value.find('=');
  control_setting s;
  s.is_check = is_check;
  // Kept as text because the range check runs after parsing and quotes it in its own messages.
  s.given = option + " " + value;
  if (eq == std::string::npos || !parse_int(value.substr(0, eq), s.index))
    throw usage_error(s.given + ": write INDEX=VALUE, such as " + (is_check ? "--check 5=0" : "--track 9=3"));
  // Everything after the first equals sign is the value, so "9=3=4" fails as the number "3=4".
  const std::string v = value.substr(eq + 1);
  // A check box takes the words of parse_switch, a track bar only a whole number. Both write
  // s.value only when they succeed.
  if (!(is_check ? parse_switch(v, s.value) : parse_int(v, s.value)))
    throw usage_error(s.given + ": " + (is_check ? "the value is on or off (1 or 0)" : "the value is a whole number"));
  return s;
}

}  // namespace

// Errors come in the order of the arguments, and the tests that need the whole line come last. No
// file is opened here, so a path that doesn't exist still parses.
command_line parse_command_line(const std::vector<std::string>& args) {
  command_line cl;
  argument_reader in(args);
  // With no arguments the default value is returned, whose command is help.
  if (in.done()) return cl;
  const std::string command = in.take();
  if (command == "render") {
    cl.command = command_kind::render;
  } else if (command == "settings") {
    cl.command = command_kind::settings;
  } else if (command == "demo") {
    cl.command = command_kind::demo;
  } else if (command == "edit") {
    cl.command = command_kind::edit;
  } else if (command == "track") {
    cl.command = command_kind::track;
  } else if (command == "help" || command == "--help" || command == "-h") {
    // What follows the word help is ignored: "help render" returns the same value as "help".
    cl.command = command_kind::help;
    return cl;
  } else {
    throw usage_error("unknown command '" + command + "'; the commands are render, track, edit, settings and demo (see --help)");
  }

  std::vector<std::string> positional;
  while (!in.done()) {
    std::string arg = in.take();
    // Keeps the spelling the user typed, since arg is rewritten to the long form just below; the
    // message for a missing output value uses it.
    const std::string typed = arg;
    if (arg == "-o") arg = "--output";
    if (arg == "-q") arg = "--quiet";
    if (arg == "-h") arg = "--help";
    // The length test comes first because an empty argument has no first character to look at. It
    // also makes a lone "-" positional.
    if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    // Ends the options: all that follows is positional, so an input whose name begins with a dash
    // can be given as "render -o out.mkv -- -clip.mkv".
    if (arg == "--") {
      while (!in.done()) positional.push_back(in.take());
      break;
    }
    // The split is at the first equals sign, so "--track=9=3" becomes option "--track" with the
    // value "9=3", and an output name may itself contain one.
    const std::size_t eq = arg.find('=');
    // Only long options take an inline value. "-o=x" isn't split, stays whole and is reported as
    // unknown.
    const bool has_inline = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
    const std::string option = has_inline ? arg.substr(0, eq) : arg;
    const std::string inline_value = has_inline ? arg.substr(eq + 1) : "";
    // The names of filter settings are looked up without their dashes. They have no rows of their
    // own in OPTION_USES: they share the "--control" row, so one set of flags decides which
    // commands take them.
    const control_name* control = option.compare(0, 2, "--") == 0 ? find_control(option.substr(2)) : nullptr;
    const option_use* use = find_option(control != nullptr ? "--control" : option);
    if (use == nullptr) throw usage_error("unknown option " + option + " (see fenumipo2 " + command + " --help)");
    // Tested before the value is read, so an option of another command is reported as such even
    // when its value is missing or wrong.
    if (!allowed(cl.command, *use)) throw usage_error(option + ": not an option of fenumipo2 " + command);

    if (option == "--help") {
      // Parsing goes on after this, so a bad option later on the line still throws. Only the tests
      // after the loop are skipped.
      cl.help = true;
    } else if (option == "--quiet") {
      cl.quiet = true;
    } else if (option == "--output") {
      // Passes typed rather than option, so that a trailing "-o" is reported as "-o: needs a
      // value".
      cl.output = in.value_of(typed, inline_value, has_inline);
    } else if (option == "--plugin") {
      cl.plugin = in.value_of(option, inline_value, has_inline);
    } else if (option == "--ffmpeg") {
      cl.ffmpeg = in.value_of(option, inline_value, has_inline);
    } else if (option == "--corrections") {
      cl.corrections = in.value_of(option, inline_value, has_inline);
    } else if (option == "--color-table" || option == "--colour-table") {
      cl.colour_table = in.value_of(option, inline_value, has_inline);
    } else if (option == "--frames") {
      const std::string v = in.value_of(option, inline_value, has_inline);
      if (!parse_frames(v, cl.frames))
        throw usage_error("--frames " + v + ": write FIRST:LAST (both included, from 0), FIRST: or :LAST");
    } else if (option == "--fps") {
      // The rate is kept as text, so a ratio such as 30000/1001 isn't rounded to a decimal. An
      // empty value is refused by valid_rate, which leaves "" to mean that no rate was given.
      cl.fps = in.value_of(option, inline_value, has_inline);
      if (!valid_rate(cl.fps)) throw usage_error("--fps " + cl.fps + ": give a positive rate such as 24 or 30000/1001");
    } else if (option == "--api") {
      const std::string v = in.value_of(option, inline_value, has_inline);
      // Compared as text, so "01" is refused. The 0 that means an automatic choice can't be typed;
      // it is what remains when the option is absent.
      if (v != "1" && v != "2") throw usage_error("--api " + v + ": 1 (AviUtl 1.x) or 2 (AviUtl2)");
      cl.api = v == "1" ? 1 : 2;
    } else if (option == "--grow-fills") {
      const std::string v = in.value_of(option, inline_value, has_inline);
      // parse_int comes first because it leaves the old value in place when it fails; the range
      // tests then see only a number that was read.
      if (!parse_int(v, cl.grow_fills) || cl.grow_fills < 0 || cl.grow_fills > 3)
        throw usage_error("--grow-fills " + v + ": give 0 (off) to 3 pixels");
    } else if (option == "--line-detection") {
      const std::string v = in.value_of(option, inline_value, has_inline);
      if (!parse_int(v, cl.line_detection) || cl.line_detection < 0 || cl.line_detection > 3)
        throw usage_error("--line-detection " + v + ": give 0 (the edge map of the three channels), 1 (for colour "
                          "steps), 2 (for compressed video) or 3 (colour steps in compressed video)");
    } else if (option == "--port") {
      const std::string v = in.value_of(option, inline_value, has_inline);
      if (!parse_int(v, cl.port) || cl.port < 0 || cl.port > 65535)
        throw usage_error("--port " + v + ": give a port number from 1 to 65535 (0 for any free port)");
    } else if (option == "--no-browser") {
      cl.open_browser = false;
    } else if (option == "--background") {
      const std::string v = in.value_of(option, inline_value, has_inline);
      if (!parse_background_colour(v, cl.background))
        throw usage_error("--background " + v + ": give a colour as #RRGGBB (such as #FFFFFF) or white, black, grey");
    } else if (option == "--track" || option == "--check") {
      // Settings given by position join the same list as those given by name, in the order typed.
      // "--mask-type 2 --track 9=3" thus gives two entries for track 9, and the later one wins.
      cl.controls.push_back(indexed_setting(option, in.value_of(option, inline_value, has_inline), option == "--check"));
    } else {
      const std::string v = in.value_of(option, inline_value, has_inline);
      control_setting s;
      s.is_check = control->is_check;
      s.index = control->index;
      // Built from the name as typed, so "--mask-color-1" is quoted in that spelling although the
      // table holds the other.
      s.given = option + " " + v;
      if (!(s.is_check ? parse_switch(v, s.value) : parse_int(v, s.value)))
        throw usage_error(s.given + ": " + (s.is_check ? "the value is on or off" : "the value is a whole number"));
      cl.controls.push_back(s);
    }
  }
  // Must stay ahead of the tests below, or "render --help" would fail for want of an input.
  if (cl.help) return cl;

  if (cl.command == command_kind::render) {
    if (positional.empty()) throw usage_error("render: no input given (fenumipo2 render INPUT -o OUTPUT)");
    if (positional.size() > 1) throw usage_error("render: one input only; unexpected '" + positional[1] + "'");
    cl.input = positional[0];
    if (cl.output.empty()) throw usage_error("render: no output given (-o OUTPUT)");
    // Only an explicit 1 conflicts. With api still 0 the combination passes, and the choice of
    // filter is left to the code that uses the result.
    if (cl.api == 1 && cl.grow_fills > 0)
      throw usage_error("--grow-fills " + std::to_string(cl.grow_fills) +
                        ": the AviUtl 1.x filter has no such setting; drop --api 1 (or use --api 2)");
    if (cl.api == 1 && cl.line_detection > 0)
      throw usage_error("--line-detection " + std::to_string(cl.line_detection) +
                        ": the AviUtl 1.x filter has no such setting; drop --api 1 (or use --api 2)");
  } else if (cl.command == command_kind::track) {
    if (positional.empty()) throw usage_error("track: no input given (fenumipo2 track INPUT --corrections IN.csv -o OUT.csv)");
    if (positional.size() > 1) throw usage_error("track: one input only; unexpected '" + positional[1] + "'");
    cl.input = positional[0];
    if (cl.corrections.empty()) throw usage_error("track: no correction file given (--corrections IN.csv)");
    if (cl.output.empty()) throw usage_error("track: no output given (-o OUT.csv)");
    // Growing fills is not tested for this command: the help text for track says the option is
    // taken and has no effect there.
    if (cl.api == 1 && cl.line_detection > 0)
      throw usage_error("--line-detection " + std::to_string(cl.line_detection) +
                        ": the AviUtl 1.x filter has no such setting; drop --api 1 (or use --api 2)");
  } else if (cl.command == command_kind::edit) {
    // These two tests come before the one for the input, so "edit --api 1 --grow-fills 2" reports
    // the conflict and not the missing input.
    if (cl.api == 1 && cl.grow_fills > 0)
      throw usage_error("--grow-fills " + std::to_string(cl.grow_fills) +
                        ": the AviUtl 1.x filter has no such setting; drop --api 1 (or use --api 2)");
    if (cl.api == 1 && cl.line_detection > 0)
      throw usage_error("--line-detection " + std::to_string(cl.line_detection) +
                        ": the AviUtl 1.x filter has no such setting; drop --api 1 (or use --api 2)");
    if (positional.empty()) throw usage_error("edit: no input given (fenumipo2 edit INPUT)");
    if (positional.size() > 1) throw usage_error("edit: one input only; unexpected '" + positional[1] + "'");
    cl.input = positional[0];
  } else if (!positional.empty()) {
    // Reached by settings and demo, which take no positional argument. For demo an empty output is
    // accepted, as its help text names a default folder.
    throw usage_error(command + ": unexpected '" + positional[0] + "'");
  }
  return cl;
}

// Returns the whole text and prints nothing. Apart from the setting names in the render text, the
// wording is fixed, so a changed option, limit or default has to be changed here by hand too.
std::string help_text(command_kind command) {
  switch (command) {
    case command_kind::render: {
      std::string text =
          "Usage: fenumipo2 render INPUT -o OUTPUT [options]\n"
          "\n"
          "Runs every frame of INPUT through the FenuMipo2 filter, as the editor does when it saves.\n"
          "\n"
          "INPUT   a video (any format ffmpeg reads), a folder of PNG images, PNG names with a\n"
          "        frame number such as in/%04d.png, or one PNG image\n"
          "OUTPUT  a lossless video: .mkv (FFV1), .mov (PNG), .mp4 (lossless H.264, when ffmpeg has\n"
          "        libx264); or PNG images: a folder (written as 000000.png, ...), names with a\n"
          "        frame number such as out/%06d.png, or one .png for a single frame\n"
          "\n"
          "Options:\n"
          "  --corrections FILE.csv   load the manual corrections (fill points, pen strokes)\n"
          "  --colour-table FILE.mipo2\n"
          "                           load the colour table (colours that never count as lines);\n"
          "                           the file also sets --hole-fill-limit, --mask-type,\n"
          "                           --mask-colour-1, --mask-colour-2 and --round-contours:\n"
          "                           those given on the command line win over the file\n"
          "  --frames FIRST:LAST      only these frames (both included, counted from 0); frame\n"
          "                           numbers stay those of the input (FIRST: and :LAST also work);\n"
          "                           auto-extinction sees only these frames, in order\n"
          "  --fps RATE               frame rate of a video output (default: the input's, 30 for images)\n"
          "  --background COLOUR      the paper under transparent pixels of the input (PNG images\n"
          "                           with alpha, videos with alpha): #RRGGBB, white, black or grey;\n"
          "                           default white, as line art drawn on a transparent layer wants\n"
          "  --quiet, -q              no progress and no summary\n"
          "  --plugin PATH            the filter to load (default: the FenuMipo2.so built with this\n"
          "                           program; also $FENUMIPO2_PLUGIN)\n"
          "  --api 1|2                the filter for AviUtl 1.x (FenuMipo2.so, frames up to 2048x2048)\n"
          "                           or for AviUtl2 (FenuMipo2-aviutl2.so, up to 8192x8192; --plugin\n"
          "                           or $FENUMIPO2_FILTER2 names it); by default 2 for inputs larger\n"
          "                           than 2048 in either direction, else 1\n"
          "  --grow-fills N           the fills grow under their lines, at most N pixels (0 off, to 3):\n"
          "                           the AviUtl2 filter's \"線下まで塗る\", so N > 0 renders with it\n"
          "  --line-detection N       how the lines are found: 0 the edge map of the three channels,\n"
          "                           1 lightness and colour with hysteresis, for colour steps with no\n"
          "                           line, 2 the same for compressed video, 3 crests and zones around\n"
          "                           drawn lines, for colour steps in compressed video; the AviUtl2\n"
          "                           filter's \"線の検出\", so N > 0 renders with it\n"
          "  --ffmpeg PATH            the ffmpeg program (default: from PATH; also $FENUMIPO2_FFMPEG;\n"
          "                           'none' to work without it)\n"
          "\n"
          "Filter settings (fenumipo2 settings lists them with ranges and defaults):\n";
      // The names come from CONTROL_NAMES, so a renamed setting shows up here without an edit. The
      // edit and track texts refer to this list rather than repeat it.
      for (int i = 0; i < TRACK_CONTROLS; ++i) text += "  --" + std::string(track_control(i).name) + " N\n";
      for (int i = 0; i < CHECK_CONTROLS; ++i) text += "  --" + std::string(check_control(i).name) + " on|off\n";
      text +=
          "  --track INDEX=N, --check INDEX=on|off   the same by position\n"
          "\n"
          "Ctrl-C stops after the current frame; the frames done so far are kept under a name\n"
          "with .partial (a video) or stay as written (PNG images). A second Ctrl-C aborts.\n";
      return text;
    }
    case command_kind::edit:
      return "Usage: fenumipo2 edit INPUT [options]\n"
             "\n"
             "Opens INPUT (as for render) in a web page served on 127.0.0.1, where the filter's own\n"
             "mouse, key and button handling paints corrections and fill points, records colours into\n"
             "the colour table, and loads and saves the correction file and the colour table.\n"
             "The frames are held in memory: edit a part of a long video with --frames.\n"
             "\n"
             "Options:\n"
             "  --corrections FILE.csv   load these corrections first\n"
             "  --colour-table FILE.mipo2\n"
             "                           load this colour table first\n"
             "  --port N                 serve on port N (default: any free port)\n"
             "  --no-browser             print the address without opening it with xdg-open\n"
             "  --frames FIRST:LAST      only these frames (numbers stay those of the input)\n"
             "  --background COLOUR      the paper under transparent pixels (default white)\n"
             "  --api 1|2                paint through the AviUtl 1.x filter (frames up to 2048x2048) or\n"
             "                           through the painting core and the AviUtl2 filter (up to 8192x8192,\n"
             "                           with --grow-fills and --line-detection); by default 1 unless the\n"
             "                           frames or those settings need 2\n"
             "  --plugin PATH, --ffmpeg PATH, and the filter settings of fenumipo2 render\n"
             "\n"
             "The address carries a random token: only someone who has it can use the editor.\n"
             "Ctrl-C stops the server; it asks nothing, and warns about unsaved changes.\n";
    case command_kind::track:
      return "Usage: fenumipo2 track INPUT --corrections IN.csv -o OUT.csv [options]\n"
             "\n"
             "Follows every fill point of IN.csv whose range covers more than its own frame through\n"
             "that range: from frame to frame, on the line art the filter makes with the settings\n"
             "given, the region the point fills is matched to the region of the next frame that\n"
             "overlaps it most, and the point moves deep inside that overlap. OUT.csv holds, in the\n"
             "place of each followed point, one fill point per frame it reached (persisting 0 further\n"
             "frames); every other record is copied as it is, in order. Following stops, and says\n"
             "why, where the region would grow to more than 1.6 times its size (a gap in its line let\n"
             "the fill leak), where less than 40 % of it lies in one region of the next frame (it\n"
             "left the picture, was hidden or the shot cut), or where points from two regions fall\n"
             "into one. OUT.csv is an ordinary correction file for either filter and for render.\n"
             "\n"
             "INPUT   as for fenumipo2 render; frames are read once, in order\n"
             "\n"
             "Options:\n"
             "  --frames FIRST:LAST      only these frames: points whose own frame lies outside are\n"
             "                           kept as they are; a point followed to LAST keeps the rest of\n"
             "                           its range as one fill point where it arrived\n"
             "  --colour-table FILE.mipo2, --background COLOUR, --api 1|2, --plugin PATH,\n"
             "  --ffmpeg PATH, --quiet, and the filter settings of fenumipo2 render\n"
             "                           as for render (--grow-fills changes no region: it is taken\n"
             "                           and has no effect here; --line-detection N finds the lines\n"
             "                           that way, as the AviUtl2 filter does)\n"
             "\n"
             "It prints, for each followed point, the frames it reached and why it stopped.\n"
             "Nothing is written under OUT's name until it is complete; Ctrl-C writes nothing.\n";
    case command_kind::settings:
      // The counts are written out in words and don't follow TRACK_CONTROLS and CHECK_CONTROLS.
      return "Usage: fenumipo2 settings [--plugin PATH]\n"
             "\n"
             "Lists the filter's twelve track bars and eight check boxes: the option names of\n"
             "fenumipo2 render, the filter's own labels, ranges and defaults.\n";
    case command_kind::demo:
      return "Usage: fenumipo2 demo [-o DIR] [--quiet] [--plugin PATH] [--ffmpeg PATH]\n"
             "\n"
             "Renders a built-in line-art clip (moving outlined shapes, a gap closed by a pen\n"
             "stroke, a stray line erased, a guide line removed by the colour table, fill points,\n"
             "one of them switched off when a line reaches it) and writes into DIR (default\n"
             "./fenumipo2-demo): input.mkv, output.mkv (PNG folders without ffmpeg),\n"
             "corrections.csv and contact-sheet.png (input and output side by side).\n";
    case command_kind::help:
      // Leaves the switch for the general text below, which lists the commands.
      break;
  }
  return "Usage: fenumipo2 COMMAND [options]\n"
         "\n"
         "The FenuMipo2 coloring-book filter on the command line.\n"
         "\n"
         "Commands:\n"
         "  render INPUT -o OUTPUT [options]   run a video or PNG images through the filter\n"
         "  track INPUT --corrections IN.csv -o OUT.csv\n"
         "                                     follow the fill points through their ranges\n"
         "  edit INPUT [options]               paint corrections and fill points in a web page\n"
         "  settings                           list the filter's settings and their option names\n"
         "  demo [-o DIR]                      render the built-in example clip\n"
         "\n"
         "fenumipo2 COMMAND --help shows the options of a command.\n";
}
