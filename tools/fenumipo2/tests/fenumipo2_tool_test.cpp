// Tests of the fenumipo2 tool: its parts in process, and the built program end to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/host.h"
#include "platform/test_hooks.h"
#include "tools/fenumipo2/command_line.h"
#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/demo_scene.h"
#include "tools/fenumipo2/ffmpeg.h"
#include "tools/fenumipo2/filter2_runner.h"
#include "tools/fenumipo2/frame_sink.h"
#include "tools/fenumipo2/frame_source.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/png_file.h"
#include "tools/fenumipo2/progress.h"
#include "tools/fenumipo2/subprocess.h"
#include "tools/fenumipo2/tests/png_fixtures.h"
#include "tools/fenumipo2/tool_error.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

struct run_result {
  // Stands until collect() stores an exit status, which is 0 or more.
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps CR LF pairs and NUL bytes as they are, which the tests of correction files and
// colour tables depend on. A file that cannot be opened gives an empty string, not an error.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces a file of the same name. The stream closes on return, so the bytes are on disk before a
// tool started afterwards reads them.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Starts the built program in dir with extra environment settings ("NAME=value").
pid_t spawn_tool(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env) {
  // The parent returns at once with the child's pid, or -1 if fork failed, and the rest runs in
  // the child alone. Each pid has to be handed to collect() once, which waits for the child and
  // picks up its output.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // _exit leaves the child without running the exit handlers or flushing the stdio buffers it
  // inherited from the test program, which would print buffered test output twice.
  if (chdir(dir.c_str()) != 0) _exit(127);
  // putenv keeps the pointer instead of copying the string. That holds here because env outlives
  // the loop and execv hands the settings on to the new program.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  // The names are relative, so these files land in dir, the folder just entered, where collect()
  // looks for them. Files, unlike pipes, cannot fill up and block the tool while nobody reads.
  const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(FENUMIPO2_PATH));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the argument list by this null pointer.
  argv.push_back(nullptr);
  execv(FENUMIPO2_PATH, argv.data());
  // Reached only when execv fails, since a successful call does not return. The test then sees
  // status 127 instead of a second copy of the test program running on.
  _exit(127);
}

run_result collect(pid_t pid, const std::string& dir) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  run_result r;
  // A tool ended by a signal gets 128 plus the signal's number, as in a shell: SIGKILL, 9, gives
  // 137. A crash therefore cannot pass for one of the small exit statuses that the tests expect.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = read_text(dir + "/.stdout");
  r.err = read_text(dir + "/.stderr");
  // The captured output is removed so that it does not show up in a later listing of the folder or
  // get mixed with that of the next run.
  std::remove((dir + "/.stdout").c_str());
  std::remove((dir + "/.stderr").c_str());
  return r;
}

// Waits for the tool to end. A test that has to signal the running tool calls spawn_tool() and
// collect() itself, with the signal in between.
run_result run_tool(const std::vector<std::string>& args, const std::string& dir,
                    const std::vector<std::string>& env = {}) {
  return collect(spawn_tool(args, dir, env), dir);
}

// Counts line feeds, so text after the last one does not count as a line. The check for a one-line
// error message thereby also asks for its line end.
int line_count(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

bool ffmpeg_present() { return find_ffmpeg("").available(); }

// GTEST_SKIP returns from the function it stands in, so this belongs directly in the body of a
// test. Used in a helper it would leave just the helper, and the test would go on.
#define REQUIRE_FFMPEG() \
  if (!ffmpeg_present()) GTEST_SKIP() << "the ffmpeg program is not installed"

// Paper with an outlined box that moves two pixels right per frame, and a line across it.
rgb_image scene_frame(int w, int h, int n) {
  rgb_image img;
  img.resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = img.at(x, y);
      p[0] = 245;
      p[1] = 240;
      p[2] = 230;
      // At height 36 the outline covers rows 5 to 30 and the line across lies in row 18. In frame
      // 0 the box spans columns 6 to 30, so the point at 14,9 is in its upper room, the stroke at
      // 20,26 in its lower one and the point at 40,26 outside, to the right.
      const int left = 6 + 2 * n, right = left + 24, top = 5, bottom = h - 6;
      const bool box = x >= left && x <= right && y >= top && y <= bottom &&
                       (x <= left + 1 || x >= right - 1 || y <= top + 1 || y >= bottom - 1);
      const bool across = y == h / 2 && x >= left && x <= right;
      if (box || across) p[0] = p[1] = p[2] = 20;
    }
  return img;
}

// A fill point in the box for every frame, a pen-3 stroke, and a fill point in frame 1 only.
const char* SCENE_CORRECTIONS =
    "     0,     5,   1,   14,    9\n"
    "     0,     5,   3,   20,   26\n"
    "     1,     0,   1,   40,   26\n";

// The plug-in driven directly, as the editor drives it: corrections loaded with the button
// while editing, then frames processed while saving.
std::vector<rgb_image> render_directly(const std::vector<rgb_image>& frames, int first_number,
                                       const std::string& corrections, const std::vector<std::pair<int, int>>& tracks,
                                       const std::vector<std::pair<int, int>>& checks = {}) {
  // Gives the pictures that the rendering tests expect of the tool. The frames are numbered from
  // first_number, and tracks and checks are pairs of control index and value.
  plugin_module module;
  std::string error;
  EXPECT_TRUE(load_plugin_module(FM2_PLUGIN_PATH, module, error)) << error;
  std::vector<rgb_image> out;
  // The EXPECT above records a failed load but does not leave the function; without a table there
  // is nothing to build a session on. The caller gets an empty list, which its size check reports.
  if (module.table == nullptr) return out;
  // Clears what an earlier test left in the simulated platform, so that the check for message
  // boxes further down sees those of this session alone.
  platform_test::reset();
  platform_test::set_message_box_echo(false);
  {
    // The inner block ends the session before the module is unloaded, because the session works
    // through the module's table.
    host_session session(module.table);
    session.editing = true;
    session.saving = false;
    session.current_frame = first_number;
    session.file_name = "clip.avi";
    session.settings_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 300, 500}, "");
    session.filter()->hwnd = session.settings_window;
    session.init();
    session.send(WM_FILTER_INIT, 0, 0);
    if (!corrections.empty()) {
      // The path is queued as the dialog's answer before the button's command is sent, since the
      // dialog opens while that command is handled. A message box afterwards would mean that the
      // filter had something to say about the file.
      session.load_dialog_answers.push_back(corrections);
      session.send(WM_COMMAND, 40121, 0);
      EXPECT_TRUE(platform_test::message_boxes().empty());
    }
    // The controls are set after the corrections have been loaded and before the first frame is
    // processed.
    for (auto [i, v] : tracks) session.track()[i] = v;
    for (auto [i, v] : checks) session.check()[i] = v;
    session.saving = true;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const rgb_image& in = frames[k];
      host_frame frame(in.w, in.h);
      // PIXEL lists its bytes as blue, green, red, while rgb_image keeps red, green, blue; hence
      // the reversed indexes here and the copying by name on the way back.
      for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) frame.set_rgb(x, y, PIXEL{in.at(x, y)[2], in.at(x, y)[1], in.at(x, y)[0]});
      // Corrections belong to frame numbers, so the session has to show the right one before
      // process(): with first_number 1 the second picture is frame 2.
      session.current_frame = first_number + static_cast<int>(k);
      session.process(frame);
      rgb_image result;
      result.resize(in.w, in.h);
      for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
          const PIXEL p = frame.rgb(x, y);
          result.at(x, y)[0] = p.r;
          result.at(x, y)[1] = p.g;
          result.at(x, y)[2] = p.b;
        }
      out.push_back(result);
    }
    // The filter is told to exit while its session still exists, ahead of the end of the block and
    // the unloading.
    session.exit();
  }
  unload_plugin_module(module);
  return out;
}

// Reads the whole input into memory: an empty frame_range sets no limits. The same call takes an
// image, a folder of images or a video, so tests can compare whichever kind the tool wrote. The
// frame numbers are dropped, and the list starts at the first frame found.
std::vector<rgb_image> read_all(const std::string& input) {
  std::unique_ptr<frame_source> source = open_frame_source(input, find_ffmpeg(""), frame_range{}, "");
  std::vector<rgb_image> frames;
  rgb_image image;
  int n = 0;
  while (source->next(image, n)) frames.push_back(image);
  return frames;
}

// Pictures of different size give -1, which fails a check for 0 as well as a check for more than
// 0. A pixel counts once however many of its three channels differ, and there is no tolerance.
int differing_pixels(const rgb_image& a, const rgb_image& b) {
  if (a.w != b.w || a.h != b.h) return -1;
  int count = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) count += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
  return count;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory iterator returns entries in no particular order, so they are sorted before being
  // compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Looks for the marker that temporary_name_beside() puts into its names. Subfolders are not
// searched, so a test that writes into one has to pass that folder itself.
bool has_temporary_files(const std::string& dir) {
  for (const std::string& name : names_in(dir))
    if (name.find(".fenumipo2-") != std::string::npos) return true;
  return false;
}

// Gives each test a new folder of its own and removes it with its contents afterwards. The tool is
// run with that folder as its working directory, so commands can use bare names like "in" and
// "out.mkv" while the test reaches the same files through path().
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/fm2-tool-XXXXXX");
    // mkdtemp replaces the six X's in place, so it needs the writable buffer of base; dir takes
    // the finished name after that.
    ASSERT_NE(mkdtemp(&base[0]), nullptr);
    dir = base;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Writes frames as input PNGs named in/000.png, in/001.png, ...
  void write_png_frames(const std::vector<rgb_image>& frames, const std::string& folder) {
    fs::create_directories(path(folder));
    for (std::size_t n = 0; n < frames.size(); ++n) {
      char name[32];
      // Three digits with leading zeros keep the names in frame order under plain sorting as well,
      // and fit the pattern in/%03d.png that some tests pass.
      std::snprintf(name, sizeof(name), "/%03zu.png", n);
      std::string error;
      ASSERT_TRUE(write_png_file(path(folder) + name, frames[n], error)) << error;
    }
  }

  // A clip long enough that the tool is still reading it when a test interrupts it.
  void write_long_clip(const std::string& name) {
    // Makes 1000 frames, 40 seconds at 25 a second. A failed ASSERT in here leaves just this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    const ffmpeg_programs programs = find_ffmpeg("");
    std::string output, error;
    ASSERT_TRUE(run_for_output({programs.ffmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                "-frames:v", "1000", "-c:v", "mpeg4", "-q:v", "5", "-y", path(name)},
                               output, error))
        << error;
  }

  std::string dir;
};

// ---------------------------------------------------------------------------------------------
// Command line

TEST(CommandLine, ReadsCommandsOptionsAndControls) {
  // Mixes the two ways to give a value, "--name=value" and "--name value", and the spellings color
  // and colour, which have to arrive in the same fields.
  const command_line cl = parse_command_line(
      {"render", "in.mkv", "-o", "out.mkv", "--corrections=c.csv", "--color-table", "t.mipo2", "--frames", "3:9",
       "--mask-type", "3", "--mask-color-1=4", "--auto-extinction", "on", "--show-contours", "off", "--track",
       "8=0", "--check", "2=0", "--fps", "30000/1001", "-q"});
  EXPECT_EQ(cl.command, command_kind::render);
  EXPECT_EQ(cl.input, "in.mkv");
  EXPECT_EQ(cl.output, "out.mkv");
  EXPECT_EQ(cl.corrections, "c.csv");
  EXPECT_EQ(cl.colour_table, "t.mipo2");
  EXPECT_EQ(cl.frames.first, 3);
  EXPECT_EQ(cl.frames.last, 9);
  EXPECT_EQ(cl.fps, "30000/1001");
  EXPECT_TRUE(cl.quiet);
  struct expected {
    bool is_check;
    int index, value;
  };
  // The controls keep the order of the command line, whether they were given by name or by number.
  // Here --mask-type is track bar 9, --mask-color-1 track bar 10, --auto-extinction check box 7
  // and --show-contours check box 5.
  const expected want[] = {{false, 9, 3}, {false, 10, 4}, {true, 7, 1}, {true, 5, 0}, {false, 8, 0}, {true, 2, 0}};
  // Fatal, because the loop below indexes cl.controls by the length of the expected list.
  ASSERT_EQ(cl.controls.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(cl.controls[i].given);
    EXPECT_EQ(cl.controls[i].is_check, want[i].is_check);
    EXPECT_EQ(cl.controls[i].index, want[i].index);
    EXPECT_EQ(cl.controls[i].value, want[i].value);
  }

  struct range_case {
    const char* text;
    int first, last;
  };
  // A single number is a range of one frame, a missing start means 0 and a missing end is stored
  // as -1, so "5:" is 5 to -1 and runs to the end of the input.
  for (const range_case& c : {range_case{"5", 5, 5}, range_case{"5:", 5, -1}, range_case{":7", 0, 7},
                              range_case{"0:0", 0, 0}}) {
    const command_line r = parse_command_line({"render", "a.png", "-o", "b.png", "--frames", c.text});
    EXPECT_EQ(r.frames.first, c.first) << c.text;
    EXPECT_EQ(r.frames.last, c.last) << c.text;
  }
  // An empty output stands for none given. The demo command accepts that, while render and track
  // refuse it.
  EXPECT_EQ(parse_command_line({"demo"}).output, "");
  EXPECT_EQ(parse_command_line({"demo", "-o", "d"}).output, "d");
  // Asking for help is a flag of the parsed result, not an error.
  EXPECT_TRUE(parse_command_line({"settings", "--help"}).help);
  const command_line track = parse_command_line(
      {"track", "in.mkv", "--corrections", "c.csv", "-o", "o.csv", "--frames", "2:", "--colour-table", "t.mipo2",
       "--edge-completion", "2", "--api", "2"});
  EXPECT_EQ(track.command, command_kind::track);
  EXPECT_EQ(track.input, "in.mkv");
  EXPECT_EQ(track.corrections, "c.csv");
  EXPECT_EQ(track.output, "o.csv");
  EXPECT_EQ(track.frames.first, 2);
  EXPECT_EQ(track.api, 2);
  // Of the options given here --edge-completion alone sets a control of the filter; the colour
  // table, the frames and the api have fields of their own and must not appear in this list.
  ASSERT_EQ(track.controls.size(), 1u);
  EXPECT_EQ(track.controls[0].index, 4);
}

TEST(CommandLine, RefusesWhatItCannotUseWithAOneLineMessage) {
  struct refusal {
    // The arguments as the tool would get them, without the program's name.
    std::vector<std::string> args;
    const char* message;
  };
  // The parser finds these mistakes without opening a file or the filter: the names are made up.
  // That includes a setting of the AviUtl2 filter combined with --api 1, which is refused for
  // render, edit and track alike.
  const refusal cases[] = {
      {{"paint"}, "unknown command 'paint'"},
      {{"render", "a.mkv"}, "no output given"},
      {{"render", "-o", "b.mkv"}, "no input given"},
      {{"render", "a.mkv", "b.mkv", "-o", "c.mkv"}, "one input only"},
      {{"render", "a.mkv", "-o", "b.mkv", "--sharpness", "3"}, "unknown option --sharpness"},
      {{"render", "a.mkv", "-o"}, "-o: needs a value"},
      {{"render", "a.mkv", "-o", "b.mkv", "--mask-type", "three"}, "--mask-type three: the value is a whole number"},
      {{"render", "a.mkv", "-o", "b.mkv", "--thin-lines", "maybe"}, "--thin-lines maybe: the value is on or off"},
      {{"render", "a.mkv", "-o", "b.mkv", "--track", "9"}, "--track 9: write INDEX=VALUE"},
      {{"render", "a.mkv", "-o", "b.mkv", "--check", "5=2"}, "--check 5=2: the value is on or off"},
      {{"render", "a.mkv", "-o", "b.mkv", "--frames", "9:3"}, "--frames 9:3: write FIRST:LAST"},
      {{"render", "a.mkv", "-o", "b.mkv", "--frames", "-2:3"}, "--frames -2:3"},
      {{"render", "a.mkv", "-o", "b.mkv", "--frames", ":"}, "--frames :"},
      {{"render", "a.mkv", "-o", "b.mkv", "--fps", "0"}, "--fps 0: give a positive rate"},
      {{"render", "a.mkv", "-o", "b.mkv", "--grow-fills", "4"}, "--grow-fills 4: give 0 (off) to 3"},
      {{"render", "a.mkv", "-o", "b.mkv", "--api", "1", "--grow-fills", "2"}, "the AviUtl 1.x filter has no such setting"},
      {{"render", "a.mkv", "-o", "b.mkv", "--line-detection", "4"}, "--line-detection 4: give 0"},
      {{"render", "a.mkv", "-o", "b.mkv", "--api", "1", "--line-detection", "1"}, "the AviUtl 1.x filter has no such"},
      {{"edit", "a.mkv", "--api", "1", "--line-detection", "2"}, "the AviUtl 1.x filter has no such"},
      {{"track", "a.mkv", "--corrections", "c.csv", "-o", "o.csv", "--api", "1", "--line-detection", "1"},
       "the AviUtl 1.x filter has no such"},
      {{"settings", "-o", "x"}, "not an option of fenumipo2 settings"},
      {{"demo", "--mask-type", "2"}, "not an option of fenumipo2 demo"},
      {{"demo", "extra"}, "unexpected 'extra'"},
      {{"track", "a.mkv", "-o", "b.csv"}, "track: no correction file given"},
      {{"track", "a.mkv", "--corrections", "c.csv"}, "track: no output given (-o OUT.csv)"},
      {{"track", "a.mkv", "--corrections", "c.csv", "-o", "b.csv", "--fps", "24"}, "not an option of fenumipo2 track"},
  };
  for (const refusal& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    try {
      // Returning normally means that the arguments were accepted, which is the failure here. Any
      // exception other than tool_error is not caught and fails the test too.
      parse_command_line(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const tool_error& e) {
      EXPECT_EQ(e.status, EXIT_USAGE);
      // The expected text is a part of the message, so a row can state just what matters;
      // "--frames :" leaves the explanation open.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

// The parser takes any whole number for most track bars, and their limits come from the table of
// the loaded filter. That is why the check is a second step, made once a module is there.
TEST(CommandLine, ChecksEveryControlAgainstTheRangesInTheFiltersTable) {
  plugin_module module;
  std::string error;
  ASSERT_TRUE(load_plugin_module(FM2_PLUGIN_PATH, module, error)) << error;
  struct range_case {
    std::vector<std::string> options;
    const char* message;  // nullptr: accepted
  };
  // The accepted row sits on the edges: 2 is the top of --edge-type, 250 of --sensitivity-upper
  // and 9999 of --hole-fill-limit. Refused rows go one past a limit, like 3, 0 and 10000. A
  // control given by number is checked the same way, and the message adds its name where it has
  // one.
  const range_case cases[] = {
      {{"--edge-type", "2", "--sensitivity-upper", "250", "--sensitivity-lower", "1", "--hole-fill-limit", "9999",
        "--pen-duration", "0", "--mask-colour-2", "7", "--track", "11=0", "--check", "7=on"},
       nullptr},
      {{"--edge-type", "3"}, "--edge-type 3: out of range; track 0 (--edge-type) runs from 0 to 2"},
      {{"--sensitivity-upper", "0"}, "runs from 1 to 250"},
      {{"--hole-fill-limit", "10000"}, "runs from 0 to 9999"},
      {{"--mask-type", "4"}, "--mask-type 4: out of range; track 9 (--mask-type) runs from 0 to 3"},
      {{"--pen-size", "0"}, "runs from 1 to 5"},
      {{"--track", "9=-1"}, "--track 9=-1: out of range; track 9 (--mask-type)"},
      {{"--track", "12=1"}, "--track 12=1: the filter has track bars 0 to 11"},
      {{"--check", "8=1"}, "--check 8=1: the filter has check boxes 0 to 7"},
  };
  for (const range_case& c : cases) {
    std::vector<std::string> args = {"render", "a.mkv", "-o", "b.mkv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options[0]);
    // Parsed outside the try block: a row that the parser already refuses, such as "9=-1" if it
    // did not take negative numbers, must not count as refused by the range check.
    const command_line cl = parse_command_line(args);
    try {
      check_control_ranges(cl.controls, module.table);
      EXPECT_EQ(c.message, nullptr) << "accepted";
    } catch (const tool_error& e) {
      // For an accepted row the message is null and must not reach find(), so the test stops here
      // and shows what was refused.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_EQ(e.status, EXIT_USAGE);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  unload_plugin_module(module);
}

// ---------------------------------------------------------------------------------------------
// Names, patterns, progress

TEST(Paths, FramePatternsNamesAndNaturalOrder) {
  frame_pattern p;
  std::string error;
  ASSERT_TRUE(parse_frame_pattern("out/f_%04d.png", p, error)) << error;
  // The width in the pattern is a minimum: 7 is padded to 0007, and 123456 keeps its six digits.
  EXPECT_EQ(frame_file_name(p, 7), "out/f_0007.png");
  EXPECT_EQ(frame_file_name(p, 123456), "out/f_123456.png");
  EXPECT_EQ(pattern_text(p), "out/f_%04d.png");
  // A double percent sign is a plain one in the file name but has to stay double when the pattern
  // is written back as text. By itself it does not make a name a pattern, as the check on
  // "100%%.png" shows.
  ASSERT_TRUE(parse_frame_pattern("100%%_%d.png", p, error)) << error;
  EXPECT_EQ(frame_file_name(p, 12), "100%_12.png");
  EXPECT_EQ(pattern_text(p), "100%%_%d.png");
  EXPECT_FALSE(looks_like_pattern("100%%.png"));
  EXPECT_TRUE(looks_like_pattern("a%d.png"));

  // Refused are a conversion other than %d, two numbers, a width without the leading zero, a
  // number in the folder part and a name without a number.
  for (const char* bad : {"f_%s.png", "f_%d_%d.png", "f_%4d.png", "dir%d/f.png", "f.png"}) {
    EXPECT_FALSE(parse_frame_pattern(bad, p, error)) << bad;
  }

  // Runs of digits compare by value: 2 comes before 10, though "1" sorts before "2" as a
  // character. The frames of a folder without padded numbers depend on this.
  EXPECT_TRUE(natural_less("frame2.png", "frame10.png"));
  EXPECT_FALSE(natural_less("frame10.png", "frame2.png"));
  EXPECT_TRUE(natural_less("a007.png", "a08.png"));
  EXPECT_TRUE(natural_less("a.png", "b.png"));

  // The addition goes in front of the extension, so the name still tells the kind of file.
  EXPECT_EQ(partial_name_of("out/clip.mkv"), "out/clip.partial.mkv");
  EXPECT_EQ(partial_name_of("clip.mkv"), "clip.partial.mkv");
  const std::string temp = temporary_name_beside("out/clip.mkv");
  // rfind with position 0 tests for a beginning. The temporary file lies in the output's own
  // folder, starts with a dot and carries the marker that has_temporary_files() searches for.
  EXPECT_EQ(temp.rfind("out/.clip.fenumipo2-", 0), 0u) << temp;
  EXPECT_EQ(lower_extension(temp), ".mkv");
}

TEST(Progress, ReportsFramesRateAndTimeLeft) {
  EXPECT_EQ(progress_meter::report(12, 48, false, 2.0, false), "frame 12 of 48, 6.0 fps, 0:06 left");
  EXPECT_EQ(progress_meter::report(100, 4000, true, 10.0, false), "frame 100 of ~4000, 10.0 fps, 6:30 left");
  // A total of -1 means unknown: neither the total nor a time left can be given.
  EXPECT_EQ(progress_meter::report(5, -1, false, 1.0, false), "frame 5, 5.0 fps");
  // The finished report shows the time taken in place of the time left: 3725 seconds are 1:02:05.
  // The rate of 48 / 3725 rounds to 0.0.
  EXPECT_EQ(progress_meter::report(48, 48, false, 3725.0, true), "frame 48 of 48, 0.0 fps, 1:02:05 taken");
}

// ---------------------------------------------------------------------------------------------
// PNG writer

TEST_F(ToolTest, PngFilesReadBackExactlyAndAreCompressed) {
  // One pixel is the smallest possible image, and 5x3 has rows that are no multiple of four bytes
  // long.
  for (auto [w, h] : {std::pair<int, int>{5, 3}, {200, 120}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    rgb_image img;
    img.resize(w, h);
    // The cast wraps at 256, so the bytes run through their range without a short repeating
    // pattern: byte 40 is 280 + 8 = 288, stored as 32.
    for (std::size_t i = 0; i < img.rgb.size(); ++i) img.rgb[i] = static_cast<unsigned char>(i * 7 + i / 5);
    const std::string file = path("t.png");
    std::string error;
    ASSERT_TRUE(write_png_file(file, img, error)) << error;
    EXPECT_FALSE(has_temporary_files(dir));
    // The effort may change the size of the file but not one pixel, so both are read back and
    // compared.
    for (png_effort effort : {png_effort::small_file, png_effort::fast}) {
      const std::vector<unsigned char> bytes = encode_png(img, effort);
      write_text(path("e.png"), std::string(bytes.begin(), bytes.end()));
      rgb_image back;
      ASSERT_TRUE(read_png_file(path("e.png"), back, WHITE_PAPER, error)) << error;
      EXPECT_EQ(back.w, w);
      EXPECT_EQ(back.rgb, img.rgb);
    }
    int pw = 0, ph = 0;
    ASSERT_TRUE(read_png_size(file, pw, ph, error));
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    // A second decoder guards against a mistake that the writer and the reader share, which the
    // round trip above would not notice. The rgb24 output is bare pixel bytes row by row, the
    // layout of img.rgb.
    if (ffmpeg_present()) {
      std::string output;
      ASSERT_TRUE(run_for_output({find_ffmpeg("").ffmpeg, "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt",
                                  "rgb24", "-"},
                                 output, error))
          << error;
      EXPECT_EQ(output, std::string(img.rgb.begin(), img.rgb.end())) << "ffmpeg reads the file differently";
    }
  }
  // A flat picture takes a small fraction of its raw bytes.
  rgb_image flat;
  flat.resize(200, 120);
  std::string error;
  ASSERT_TRUE(write_png_file(path("flat.png"), flat, error)) << error;
  // The raw picture is 200 * 120 * 3 = 72000 bytes.
  EXPECT_LT(fs::file_size(path("flat.png")), 1000u);
  // Files that are not PNG images, or too large, are refused with a reason.
  write_text(path("text.png"), "hello");
  rgb_image img;
  EXPECT_FALSE(read_png_file(path("text.png"), img, WHITE_PAPER, error));
  EXPECT_NE(error.find("not a readable PNG image"), std::string::npos) << error;
  // The last argument limits the side length: the flat picture is 200 wide, so 100 refuses a file
  // that reads well without it.
  EXPECT_FALSE(read_png_file(path("flat.png"), img, WHITE_PAPER, error, 100));
  EXPECT_FALSE(read_png_file(path("none.png"), img, WHITE_PAPER, error));
  // The reader gives the bare reason; the tool puts the file's name in front, as in "missing.mkv:
  // No such file or directory".
  EXPECT_EQ(error, "No such file or directory");
}

// ---------------------------------------------------------------------------------------------
// PNG inputs of every kind, and pictures with transparency

TEST_F(ToolTest, PngOfEveryKindReadsWithoutFfmpeg) {
  struct png_case {
    const char* name;
    png_fixture fixture;
    std::vector<unsigned char> expected;  // two pixels, r g b each, on white paper
  };
  // Builds an image of two pixels side by side. The type is PNG's own colour type: 0 grey, 2 RGB,
  // 3 palette, 4 grey with alpha, 6 RGB with alpha. Samples are given at the file's bit depth.
  auto two = [](int type, int depth, std::vector<unsigned> samples) {
    png_fixture f;
    f.w = 2;
    f.h = 1;
    f.colour_type = type;
    f.bit_depth = depth;
    f.samples = std::move(samples);
    return f;
  };
  png_fixture palette8 = two(3, 8, {0, 1});
  palette8.palette = {255, 0, 0, 0, 0, 255};
  // One alpha value for two entries: PNG treats palette entries beyond the list as opaque. The red
  // entry 0 thus turns into white paper, and entry 1 stays blue.
  palette8.palette_alpha = {0};
  // The samples name entry 1 first, so the second colour has to come out first.
  png_fixture palette4 = two(3, 4, {1, 0});
  palette4.palette = {1, 2, 3, 4, 5, 6};
  png_fixture keyed_rgb = two(2, 8, {0, 0, 0, 9, 9, 9});
  keyed_rgb.transparent_colour = {0, 0, 0};
  png_fixture keyed_grey = two(0, 2, {0, 2});
  // The transparent grey is given at the image's own depth of 2 bits. The other sample, 2 of at
  // most 3, becomes 2 * 255 / 3 = 170.
  keyed_grey.transparent_colour = {0};
  // A 16-bit sample of v * 257 has the byte v twice and must come back as v. Partly transparent
  // pixels are mixed with the white paper: 200 at alpha 51, a fifth, gives 40 + 204 = 244, and
  // black at alpha 128 gives 127.
  const png_case cases[] = {
      {"rgb 8", two(2, 8, {10, 20, 30, 200, 150, 100}), {10, 20, 30, 200, 150, 100}},
      {"rgb 16", two(2, 16, {10 * 257, 20 * 257, 30 * 257, 200 * 257, 150 * 257, 100 * 257}),
       {10, 20, 30, 200, 150, 100}},
      {"rgba 8", two(6, 8, {10, 20, 30, 255, 0, 0, 0, 0}), {10, 20, 30, 255, 255, 255}},
      {"rgba 8 partly transparent", two(6, 8, {0, 0, 0, 128, 200, 100, 0, 51}), {127, 127, 127, 244, 224, 204}},
      {"rgba 16", two(6, 16, {0, 0, 0, 65535, 65535, 0, 0, 0}), {0, 0, 0, 255, 255, 255}},
      {"grey 8", two(0, 8, {0, 77}), {0, 0, 0, 77, 77, 77}},
      {"grey 1", two(0, 1, {1, 0}), {255, 255, 255, 0, 0, 0}},
      {"grey 16", two(0, 16, {33 * 257, 65535}), {33, 33, 33, 255, 255, 255}},
      {"grey and alpha 8", two(4, 8, {50, 255, 50, 0}), {50, 50, 50, 255, 255, 255}},
      {"palette 8 with a transparent entry", palette8, {255, 255, 255, 0, 0, 255}},
      {"palette 4", palette4, {4, 5, 6, 1, 2, 3}},
      {"rgb with a transparent colour", keyed_rgb, {255, 255, 255, 9, 9, 9}},
      {"grey 2 with a transparent grey", keyed_grey, {255, 255, 255, 170, 170, 170}},
  };
  for (const png_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(write_png_fixture(path("k.png"), c.fixture, error)) << error;
    // With the name "none" there is no ffmpeg to fall back on, so each kind has to be read by the
    // tool itself.
    std::unique_ptr<frame_source> source = open_frame_source(path("k.png"), find_ffmpeg("none"), frame_range{}, "");
    rgb_image image;
    // Starts at -1 so that the 0 below can only come from next(). A single image is frame 0 and
    // the end of its input.
    int n = -1;
    ASSERT_TRUE(source->next(image, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(image.rgb, c.expected);
    EXPECT_FALSE(source->next(image, n));
  }

  // Interlaced images come out as the same picture.
  png_fixture plain;
  // 11 by 9 is no multiple of the 8 by 8 block that PNG's interlacing works in, so its passes have
  // cut-off rows and columns.
  plain.w = 11;
  plain.h = 9;
  for (int i = 0; i < plain.w * plain.h * 3; ++i) plain.samples.push_back(static_cast<unsigned>(i * 37 % 256));
  png_fixture interlaced = plain;
  interlaced.interlaced = true;
  std::string error;
  ASSERT_TRUE(write_png_fixture(path("plain.png"), plain, error)) << error;
  ASSERT_TRUE(write_png_fixture(path("interlaced.png"), interlaced, error)) << error;
  const std::vector<rgb_image> a = read_all(path("plain.png")), b = read_all(path("interlaced.png"));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].rgb, b[0].rgb);
}

// Line art drawn on a transparent layer: a box outline on nothing, with a fill point inside.
png_fixture transparent_box(int w, int h) {
  png_fixture f;
  f.w = w;
  f.h = h;
  f.colour_type = 6;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The box covers columns 8 to 31 and rows 6 to 23 with lines two pixels thick; inside them
      // lie columns 10 to 29 and rows 8 to 21.
      const bool inside = x >= 8 && x <= 31 && y >= 6 && y <= 23;
      const bool line = inside && (x <= 9 || x >= 30 || y <= 7 || y >= 22);
      // The colour is black everywhere and the alpha alone tells line from nothing. A reader that
      // dropped the alpha would give a black picture in which no line can be found.
      for (unsigned v : {0u, 0u, 0u, line ? 255u : 0u}) f.samples.push_back(v);
    }
  return f;
}

TEST_F(ToolTest, TransparentLineArtIsDrawnOnWhitePaperOrTheChosenBackground) {
  std::string error;
  ASSERT_TRUE(write_png_fixture(path("art.png"), transparent_box(40, 30), error)) << error;
  write_text(path("c.csv"), "     0,     0,   1,   20,   15\r\n");
  auto paper_and_inside = [&](const std::vector<std::string>& options) {
    // Hole filling off: it would fill the whole of so small a picture.
    std::vector<std::string> args = {"render", "art.png", "-o", "out.png", "--corrections", "c.csv",
                                     "--hole-fill-limit", "0", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    const run_result r = run_tool(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<rgb_image> out = read_all(path("out.png"));
    // A wrong number of images gives an empty list, which matches no expected value, instead of
    // reading a picture that is not there.
    if (out.size() != 1) return std::vector<unsigned char>{};
    // Three bytes from 2,2, outside the box, then three from 20,15, the place of the fill point:
    // first the paper, then the fill.
    std::vector<unsigned char> v(out[0].at(2, 2), out[0].at(2, 2) + 3);
    v.insert(v.end(), out[0].at(20, 15), out[0].at(20, 15) + 3);
    return v;
  };
  // The filter works on the host's YC pixels, so colours come back with the rounding of both
  // conversions. The expected values take the same way instead of being written as plain RGB.
  auto seen = [](PIXEL p) {
    const PIXEL c = host_yc_to_rgb(host_rgb_to_yc(p));
    return std::vector<unsigned char>{c.r, c.g, c.b};
  };
  // PIXEL begins with blue, so this is pure blue and not red.
  std::vector<unsigned char> blue_fill = seen(PIXEL{255, 0, 0});
  // The lines are found, so the fill stays inside the box and the paper stays white.
  std::vector<unsigned char> expected = seen(PIXEL{255, 255, 255});
  expected.insert(expected.end(), blue_fill.begin(), blue_fill.end());
  EXPECT_EQ(paper_and_inside({}), expected);
  // Another paper, read without ffmpeg.
  expected = seen(PIXEL{0x60, 0x40, 0x20});
  // The option reads #204060 as red 20, green 40, blue 60; in PIXEL order that is 60, 40, 20. The
  // fill must be the same blue as on white paper.
  expected.insert(expected.end(), blue_fill.begin(), blue_fill.end());
  EXPECT_EQ(paper_and_inside({"--background", "#204060", "--ffmpeg", "none"}), expected);

  // A word that is no colour is a usage error, found before anything is written.
  const run_result bad = run_tool({"render", "art.png", "-o", "o.png", "--background", "paper"}, dir);
  EXPECT_EQ(bad.status, EXIT_USAGE);
  EXPECT_NE(bad.err.find("--background paper:"), std::string::npos) << bad.err;
  EXPECT_FALSE(path_exists(path("o.png")));
  const run_result help = run_tool({"render", "--help"}, dir);
  EXPECT_NE(help.out.find("--background COLOUR"), std::string::npos) << help.out;
}

TEST_F(ToolTest, VideoWithAlphaIsDrawnOnWhitePaper) {
  REQUIRE_FFMPEG();
  std::string error;
  fs::create_directories(path("art"));
  for (const char* name : {"art/0.png", "art/1.png"})
    ASSERT_TRUE(write_png_fixture(path(name), transparent_box(40, 30), error)) << error;
  // PNG frames in a MOV file with pixel format rgba keep the alpha, so the tool's video reader has
  // to deal with the transparency itself.
  ASSERT_TRUE(run_for_output({find_ffmpeg("").ffmpeg, "-v", "error", "-i", path("art/%d.png"), "-c:v", "png",
                              "-pix_fmt", "rgba", "-y", path("art.mov")},
                             error, error))
      << error;
  const std::vector<rgb_image> frames = read_all(path("art.mov"));
  ASSERT_EQ(frames.size(), 2u);
  for (const rgb_image& f : frames) {
    // 2,2 lies on the empty layer and must be white; 8,6 is the corner of the outline and must
    // stay black.
    EXPECT_EQ(std::vector<unsigned char>(f.at(2, 2), f.at(2, 2) + 3), (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(std::vector<unsigned char>(f.at(8, 6), f.at(8, 6) + 3), (std::vector<unsigned char>{0, 0, 0}));
  }
}

// ---------------------------------------------------------------------------------------------
// Rendering end to end, compared with the plug-in driven directly

TEST_F(ToolTest, PngFramesWithCorrectionsMatchThePluginDrivenDirectly) {
  REQUIRE_FFMPEG();
  std::vector<rgb_image> frames;
  for (int n = 0; n < 3; ++n) frames.push_back(scene_frame(48, 36, n));
  write_png_frames(frames, "in");
  write_text(path("c.csv"), SCENE_CORRECTIONS);

  // The controls are given partly by name and partly by number. They have to add up to the pairs
  // passed to render_directly() below: track bars 9, 11 and 8 at 3, 4 and 0, and check box 6 on.
  const run_result r = run_tool({"render", "in", "-o", "out", "--corrections", "c.csv", "--mask-type", "3",
                                 "--mask-colour-2", "4", "--track", "8=0", "--show-fill-points", "on"},
                                dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("3 corrections from c.csv"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("3 frames written to out/000000.png to 000002.png"), std::string::npos) << r.out;
  // An output that is a folder gets names of six digits, counted from the number of the first
  // frame.
  EXPECT_EQ(names_in(path("out")), (std::vector<std::string>{"000000.png", "000001.png", "000002.png"}));

  const std::vector<rgb_image> direct =
      render_directly(frames, 0, path("c.csv"), {{9, 3}, {11, 4}, {8, 0}}, {{6, 1}});
  const std::vector<rgb_image> rendered = read_all(path("out"));
  ASSERT_EQ(rendered.size(), 3u);
  ASSERT_EQ(direct.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    // Both sides run the same filter on the same frames, so the result has to agree in all pixels,
    // without tolerance.
    EXPECT_EQ(differing_pixels(rendered[static_cast<std::size_t>(n)], direct[static_cast<std::size_t>(n)]), 0);
    // Mask type 3 repaints every pixel.
    EXPECT_EQ(differing_pixels(rendered[static_cast<std::size_t>(n)], frames[static_cast<std::size_t>(n)]), 48 * 36);
  }
  // The point of frame 1 fills the region right of the box there, and only there.
  EXPECT_NE(std::memcmp(direct[1].at(44, 20), direct[0].at(44, 20), 3), 0);

  // Frames 1 to 2 keep their numbers: the point of frame 1 still applies to the first of them.
  const run_result part = run_tool({"render", "in/%03d.png", "--frames", "1:2", "-o", "part/f%d.png",
                                    "--corrections", "c.csv", "--mask-type", "3", "--track", "11=4",
                                    "--hole-fill-limit", "0", "--check", "6=1", "-q"},
                                   dir);
  ASSERT_EQ(part.status, 0) << part.err;
  // With -q even the closing summary is left out.
  EXPECT_EQ(part.out, "");
  // The range ends at 2 inclusive, and the files carry the numbers of the input frames, not a
  // count from 0 or 1.
  EXPECT_EQ(names_in(path("part")), (std::vector<std::string>{"f1.png", "f2.png"}));
  const std::vector<rgb_image> tail = read_all(path("part"));
  ASSERT_EQ(tail.size(), 2u);
  // The same settings as before in other spellings, so the two pictures must equal frames 1 and 2
  // of the full run.
  EXPECT_EQ(differing_pixels(tail[0], direct[1]), 0);
  EXPECT_EQ(differing_pixels(tail[1], direct[2]), 0);

  // One image in, one image out.
  const run_result one = run_tool({"render", "in/001.png", "-o", "one.png", "--corrections", "c.csv",
                                   "--mask-type", "3", "--mask-colour-2", "4", "--track", "8=0", "--check", "6=1"},
                                  dir);
  ASSERT_EQ(one.status, 0) << one.err;
  const std::vector<rgb_image> single = read_all(path("one.png"));
  ASSERT_EQ(single.size(), 1u);
  // As frame 0 of its own input, only the corrections of frame 0 apply.
  const std::vector<rgb_image> direct_one = render_directly({frames[1]}, 0, path("c.csv"), {{9, 3}, {11, 4}, {8, 0}},
                                                            {{6, 1}});
  // The picture is frame 1 of the folder, but the point made for frame 1 must not appear here:
  // direct_one numbers it 0 too.
  EXPECT_EQ(differing_pixels(single[0], direct_one[0]), 0);
}

TEST_F(ToolTest, ColourTableLoadsThroughTheButtonAndTheCommandLineWinsOverIt) {
  REQUIRE_FFMPEG();
  write_png_frames({scene_frame(40, 30, 0)}, "in");
  std::string error;
  // The demo's table is a file the filter accepts; the test then changes just a few settings in
  // it.
  ASSERT_TRUE(write_demo_colour_table(path("t.mipo2"), error)) << error;
  // Settings words 9 to 12 of the file: hole filling off, mask type 3, colours red and green.
  std::string file = read_text(path("t.mipo2"));
  for (auto [word, value] : {std::pair<int, char>{9, 0}, {10, 3}, {11, 2}, {12, 4}}) {
    // The settings are 32-bit words, low byte first, from byte 128 on, so word 9 starts at 164 and
    // word 12 at 176. Word w holds track bar w - 1: word 10 is the mask type, track bar 9.
    const std::size_t at = static_cast<std::size_t>(128 + 4 * word);
    // The braces build a string of four characters including the zeros; from a C string the text
    // would end at the first zero.
    file.replace(at, 4, std::string{value, 0, 0, 0});
  }
  write_text(path("t.mipo2"), file);

  // Renders with the changed table plus the given options and returns pixel 0,0. That corner is
  // paper, as the box starts at column 6 and row 5.
  auto corner_after = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"render", "in/000.png", "-o", "a.png", "--colour-table", "t.mipo2"};
    args.insert(args.end(), options.begin(), options.end());
    const run_result r = run_tool(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("colour table from t.mipo2"), std::string::npos) << r.err;
    const std::vector<rgb_image> out = read_all(path("a.png"));
    return out.size() == 1 ? std::vector<unsigned char>(out[0].at(0, 0), out[0].at(0, 0) + 3)
                           : std::vector<unsigned char>{};
  };
  auto seen = [](PIXEL p) {
    const PIXEL c = host_yc_to_rgb(host_rgb_to_yc(p));
    return std::vector<unsigned char>{c.r, c.g, c.b};
  };
  // Nothing is filled, so mask type 3 paints the paper in colour 2: green from the file.
  EXPECT_EQ(corner_after({}), seen(PIXEL{0, 255, 0}));
  // Colour 2 on the command line wins over the file: cyan.
  EXPECT_EQ(corner_after({"--mask-colour-2", "5"}), seen(PIXEL{255, 255, 0}));
  // So does the mask type: type 1 keeps the unfilled paper.
  EXPECT_EQ(corner_after({"--mask-type", "1"}), (std::vector<unsigned char>{245, 240, 230}));
}

TEST_F(ToolTest, VideoRoundTripThroughFfmpegIsLossless) {
  REQUIRE_FFMPEG();
  const ffmpeg_programs programs = find_ffmpeg("");
  std::vector<rgb_image> frames;
  for (int n = 0; n < 4; ++n) frames.push_back(scene_frame(48, 36, n));
  {
    sink_request request;
    request.output = path("in.mkv");
    request.w = 48;
    request.h = 36;
    request.rate = "12";
    std::unique_ptr<frame_sink> sink = open_frame_sink(request, programs);
    for (int n = 0; n < 4; ++n) sink->write(frames[static_cast<std::size_t>(n)], n);
    // finish() completes the file under its final name, so it has to come before anything reads
    // in.mkv.
    sink->finish();
  }
  const std::vector<rgb_image> decoded_input = read_all(path("in.mkv"));
  ASSERT_EQ(decoded_input.size(), 4u);
  // The stored input is checked first: a difference found later then comes from rendering or from
  // writing the output, not from this clip.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(differing_pixels(decoded_input[static_cast<std::size_t>(n)], frames[static_cast<std::size_t>(n)]), 0);

  write_text(path("c.csv"), SCENE_CORRECTIONS);
  // No controls are passed, so both sides run with the filter's defaults.
  const std::vector<rgb_image> direct = render_directly(frames, 0, path("c.csv"), {});
  std::vector<std::string> outputs = {"out.mkv", "out.mov"};
  // Whether ffmpeg can write lossless RGB H.264 depends on how it was built. Without that encoder
  // .mp4 is left out here and has to be refused at the end of the test.
  if (has_encoder(programs, "libx264rgb")) outputs.push_back("out.mp4");
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const run_result r = run_tool({"render", "in.mkv", "-o", output, "--corrections", "c.csv"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    video_info info;
    std::string error;
    ASSERT_TRUE(probe_video(programs, path(output), info, error)) << error;
    // The rate was given as "12" and is reported as a fraction; it has to survive both the first
    // file and the render.
    EXPECT_EQ(info.rate, "12/1");
    const std::vector<rgb_image> rendered = read_all(path(output));
    ASSERT_EQ(rendered.size(), 4u);
    for (int n = 0; n < 4; ++n)
      EXPECT_EQ(differing_pixels(rendered[static_cast<std::size_t>(n)], direct[static_cast<std::size_t>(n)]), 0)
          << "frame " << n;
  }
  EXPECT_FALSE(has_temporary_files(dir));
  if (!has_encoder(programs, "libx264rgb")) {
    const run_result r = run_tool({"render", "in.mkv", "-o", "out.mp4"}, dir);
    // The tool refuses to write a lossy file in place of the lossless one and names the reason.
    EXPECT_EQ(r.status, EXIT_USAGE);
    EXPECT_NE(r.err.find("no lossless H.264 encoder"), std::string::npos) << r.err;
  }
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(ToolTest, FramesOverTheOneXLimitRenderThroughTheAviUtl2FilterAndSaySo) {
  write_text(path("c.csv"), SCENE_CORRECTIONS);
  std::string error;
  // 2100 is over the older filter's limit of 2048, so the tool has to change filters by itself.
  // The 48x36 frame fits both filters and gets the AviUtl2 one through --api 2.
  for (const auto& size : {std::make_pair(2100, 30), std::make_pair(48, 36)}) {
    SCOPED_TRACE(size.first);
    const rgb_image frame = scene_frame(size.first, size.second, 1);
    ASSERT_TRUE(write_png_file(path("in.png"), frame, error)) << error;
    const bool automatic = size.first > 2048;
    std::vector<std::string> args = {"render", "in.png", "-o", "out.png", "--corrections", "c.csv",
                                     "--mask-type", "3", "--hole-fill-limit", "0", "--pen-size", "3"};
    if (!automatic) args.insert(args.end(), {"--api", "2"});
    const run_result r = run_tool(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The notice belongs to the tool's own choice: it must appear for the large frame and must not
    // when the user asked for this filter.
    EXPECT_EQ(r.err.find("rendering with the AviUtl2 filter (--api 2)") != std::string::npos, automatic) << r.err;
    // A setting that this filter does not have is reported and left out, and the run still
    // succeeds. That is why the direct run below gets no pen size.
    EXPECT_NE(r.err.find("--pen-size 3: the AviUtl2 filter has no such setting"), std::string::npos) << r.err;

    filter2_runner direct(choose_filter2_path(""));
    direct.load(path("c.csv"), "");
    control_setting mask_type, hole_fill;
    mask_type.index = 9, mask_type.value = 3;
    hole_fill.index = 8, hole_fill.value = 0;
    // Both settings exist in this filter, so apply() must have nothing to report.
    EXPECT_TRUE(direct.apply({mask_type, hole_fill}).empty());
    rgb_image expected = frame;
    // process() works in place, so it gets a copy and frame stays available for the last
    // comparison.
    direct.process(expected, 0);
    // The limit holds for the whole test program. It is raised just to read a picture 2100 wide,
    // and put back before the ASSERT that follows, which could leave the test.
    set_largest_frame_side(MAX_FILTER2_FRAME_SIDE);
    const std::vector<rgb_image> rendered = read_all(path("out.png"));
    set_largest_frame_side(MAX_FRAME_SIDE);
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(differing_pixels(rendered[0], expected), 0);
    // Mask type 3 repaints the picture, so for 2100 by 30 it is 63000 pixels. This rules out two
    // equal pictures that nobody touched.
    EXPECT_EQ(differing_pixels(rendered[0], frame), size.first * size.second);
  }
}

// The settings that only the AviUtl2 filter has: with one of them fenumipo2 renders through
// that filter by itself, says so, and gives what the filter gives with the setting.
TEST_F(ToolTest, AviUtl2SettingsRenderThroughTheAviUtl2FilterAndSaySo) {
  // Pairs an option of the tool with the method of filter2_runner that makes the same setting, so
  // one loop body serves both.
  struct case_ {
    const char* option;
    void (filter2_runner::*set)(int);
  };
  const case_ cases[] = {{"--grow-fills", &filter2_runner::set_grow_fills},
                         {"--line-detection", &filter2_runner::set_line_detection}};
  write_text(path("c.csv"), SCENE_CORRECTIONS);
  std::string error;
  const rgb_image frame = scene_frame(48, 36, 1);
  ASSERT_TRUE(write_png_file(path("in.png"), frame, error)) << error;
  for (const case_& c : cases) {
    SCOPED_TRACE(c.option);
    // --grow-fills gets 2 and --line-detection 1, values within the limits of both options and
    // different from 0, which is off for --grow-fills.
    const int value = std::string(c.option) == "--grow-fills" ? 2 : 1;
    // Hole filling would fill the whole of so small a frame.
    const run_result r = run_tool({"render", "in.png", "-o", "out.png", "--corrections", "c.csv", "--hole-fill-limit",
                                   "0", c.option, std::to_string(value)},
                                  dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string(c.option) + " is a setting of the AviUtl2 filter: rendering with it (--api 2)"),
              std::string::npos)
        << r.err;

    // Builds a new runner for each value, so nothing is carried over from the run with another
    // one. The hole filling is off here as in the tool's run.
    const auto direct = [&](int setting) {
      filter2_runner filter(choose_filter2_path(""));
      filter.load(path("c.csv"), "");
      control_setting hole_fill;
      hole_fill.index = 8, hole_fill.value = 0;
      filter.apply({hole_fill});
      (filter.*c.set)(setting);
      rgb_image out = frame;
      filter.process(out, 0);
      return out;
    };
    const std::vector<rgb_image> rendered = read_all(path("out.png"));
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(differing_pixels(rendered[0], direct(value)), 0);
    // The same run with 0 has to look different; otherwise the test would also pass if the option
    // had no effect.
    EXPECT_GT(differing_pixels(rendered[0], direct(0)), 0);
  }
}

TEST_F(ToolTest, BadInputGivesOneLineNamingTheFileAndNoOutput) {
  std::string error;
  std::vector<rgb_image> frames = {scene_frame(24, 16, 0)};
  write_png_frames(frames, "in");
  rgb_image wide;
  // One pixel more than the 2048 of the older filter, and below that 8193, one more than the 8192
  // of the newer one.
  wide.resize(2049, 4);
  ASSERT_TRUE(write_png_file(path("wide.png"), wide, error)) << error;
  rgb_image huge;
  huge.resize(8193, 2);
  ASSERT_TRUE(write_png_file(path("huge.png"), huge, error)) << error;
  write_text(path("garbage.mp4"), "this is not a video\n");
  // A PNG file begins with 8 bytes of signature and 25 of header chunk, so 60 bytes keep the size
  // readable and break off later. The reason given must be the cut, not an unknown format.
  write_text(path("short.png"), read_text(path("in/000.png")).substr(0, 60));
  std::string bad_pixels = read_text(path("in/000.png"));
  bad_pixels[45] ^= 0x55;  // inside the image data: the CRC no longer matches
  write_text(path("crc.png"), bad_pixels);
  // A sequence with the broken image in the middle.
  fs::create_directories(path("mixed"));
  // Two good images around the bad one: the error has to name mixed/2.png, and the good 1.png
  // before it must not leave an output file.
  for (const char* name : {"1.png", "3.png"}) fs::copy_file(path("in/000.png"), path("mixed/") + name);
  fs::copy_file(path("crc.png"), path("mixed/2.png"));
  write_text(path("c.csv"), SCENE_CORRECTIONS);
  // The file starts with a name and version text followed by zeros, so it is the filter that has
  // to turn it down, not the tool for want of a file.
  std::string wrong_table(200, '\0');
  wrong_table.replace(0, 14, "FenuMipo FV2.0");
  write_text(path("wrong.mipo2"), wrong_table);
  fs::create_directories(path("folder.csv"));

  struct bad_case {
    std::vector<std::string> args;
    const char* message;
    // In these rows 1 is for files that cannot be read or used, and 2 for commands that make no
    // sense as given, like an output that would replace an input.
    int status;
    bool needs_ffmpeg;
  };
  const bad_case cases[] = {
      {{"render", "missing.mkv", "-o", "o.mkv"}, "missing.mkv: No such file or directory", 1, false},
      {{"render", "missing/%03d.png", "-o", "o/"}, "missing/%03d.png: no image matches this pattern", 1, false},
      {{"render", "garbage.mp4", "-o", "o.mkv"}, "garbage.mp4: ffmpeg cannot read this file", 1, true},
      {{"render", "wide.png", "-o", "o.png", "--api", "1"}, "wide.png: frames of 2049x4 are larger than the filter's limit",
       1, false},
      {{"render", "huge.png", "-o", "o.png"}, "huge.png: frames of 8193x2 are larger than the filter's limit of 8192x8192",
       1, false},
      {{"render", "short.png", "-o", "o.png"}, "short.png: the PNG image is cut short", 1, false},
      {{"render", "crc.png", "-o", "o.png"}, "crc.png: not a readable PNG image", 1, false},
      {{"render", "mixed", "-o", "o/"}, "mixed/2.png: not a readable PNG image", 1, false},
      {{"render", "in", "-o", "o/", "--corrections", "none.csv"}, "none.csv: No such file or directory", 1, false},
      {{"render", "in", "-o", "o/", "--corrections", "folder.csv"}, "folder.csv: is a folder, not a file", 1, false},
      {{"render", "in", "-o", "o/", "--colour-table", "wrong.mipo2"}, "wrong.mipo2: the filter refused the file: ", 1,
       true},
      {{"render", "in/000.png", "-o", "in/000.png"}, "in/000.png: this is an input", 2, false},
      {{"render", "in", "-o", "in/"}, "writes into the input folder", 2, false},
      {{"render", "in/%03d.png", "-o", "in/%03d.png"}, "would replace the input in/000.png", 2, false},
      {{"render", "in", "-o", "c.csv"}, "c.csv: unknown kind of output", 2, false},
      {{"render", "in", "-o", "o/", "--frames", "5:"}, "starts after the last frame (the input has 1 frame, 0 to 0)",
       2, false},
      {{"render", "in", "-o", "o/", "--plugin", "nothere.so"}, "cannot load nothere.so", 1, false},
      {{"render", "in", "-o", "o/", "--ffmpeg", "/no/ffmpeg"}, "/no/ffmpeg: not a program that can be run", 2, false},
  };
  for (const bad_case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Leaves out just the rows that need ffmpeg, so the others are still checked on a machine
    // without it.
    if (c.needs_ffmpeg && !ffmpeg_present()) continue;
    std::vector<std::string> args = c.args;
    // With -q the error is the one line left on stderr, which the line count below relies on.
    args.push_back("-q");
    const run_result r = run_tool(args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind("fenumipo2: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_FALSE(path_exists(path("o.mkv")));
    EXPECT_FALSE(path_exists(path("o.png")));
    // The folder itself may have been made before the error turned up, but it must hold no file.
    EXPECT_TRUE(!path_exists(path("o")) || names_in(path("o")).empty());
    EXPECT_FALSE(has_temporary_files(dir));
  }
  // The refused table's message is the filter's own, in UTF-8.
  if (ffmpeg_present()) {
    const run_result r = run_tool({"render", "in", "-o", "o/", "--colour-table", "wrong.mipo2"}, dir);
    EXPECT_NE(r.err.find("フォーマットが異なるバージョンのは読めません"), std::string::npos) << r.err;
  }
  // The inputs are untouched.
  rgb_image back;
  // Some of the rows named their own input as the output, so the input is compared with the
  // picture it was written from.
  ASSERT_TRUE(read_png_file(path("in/000.png"), back, WHITE_PAPER, error)) << error;
  EXPECT_EQ(differing_pixels(back, frames[0]), 0);
  EXPECT_EQ(read_text(path("c.csv")), SCENE_CORRECTIONS);
}

TEST_F(ToolTest, UnreadableInputIsNamed) {
  // File permissions do not stop root, so the test would find no error to check.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  write_text(path("locked.mkv"), "x");
  chmod(path("locked.mkv").c_str(), 0);
  const run_result r = run_tool({"render", "locked.mkv", "-o", "o.mkv"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("locked.mkv: Permission denied"), std::string::npos) << r.err;
}

TEST_F(ToolTest, EmptyCorrectionFileIsAWarningNotAnError) {
  REQUIRE_FFMPEG();
  write_png_frames({scene_frame(24, 16, 0)}, "in");
  write_text(path("empty.csv"), "frame, duration, pen, x, y\n");
  const run_result r = run_tool({"render", "in", "-o", "o/", "--corrections", "empty.csv", "-q"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // The file has a heading and no records. The render succeeds, and the warning has to come
  // through in spite of -q.
  EXPECT_NE(r.err.find("warning: empty.csv holds no corrections"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------------------------
// Ctrl-C

TEST_F(ToolTest, CtrlCKeepsAPlayablePartialVideoAndNothingUnderTheFinalName) {
  REQUIRE_FFMPEG();
  ASSERT_NO_FATAL_FAILURE(write_long_clip("long.mp4"));
  // Started without waiting, so the pid is at hand for the signal. collect() afterwards also reaps
  // the process.
  const pid_t pid = spawn_tool({"render", "long.mp4", "-o", "out.mkv"}, dir, {});
  // Wait until frames are being written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The temporary output file is the sign that writing has begun. After 20 seconds the loop gives
  // up and the checks below report what went wrong.
  while (!has_temporary_files(dir) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The file exists before it has frames in it; the extra time lets some be written, so that there
  // is something to keep.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The signal goes to the tool alone, whereas Ctrl-C in a terminal also reaches the ffmpeg
  // programs of the same process group.
  kill(pid, SIGINT);
  const run_result r = collect(pid, dir);
  // The tool has to catch the signal, put the partial file in order and leave with its own status.
  EXPECT_EQ(r.status, EXIT_INTERRUPTED) << r.err;
  EXPECT_FALSE(path_exists(path("out.mkv")));
  EXPECT_FALSE(has_temporary_files(dir));
  ASSERT_TRUE(path_exists(path("out.partial.mkv"))) << r.err;
  EXPECT_NE(r.err.find("the partial output is out.partial.mkv"), std::string::npos) << r.err;
  // The partial video decodes to the end without errors, and is shorter than the input.
  const std::vector<rgb_image> kept = read_all(path("out.partial.mkv"));
  EXPECT_GT(kept.size(), 0u);
  // The clip has 1000 frames, so fewer of them show that the signal came before the end.
  EXPECT_LT(kept.size(), 1000u);
}

// ---------------------------------------------------------------------------------------------
// settings, help and the demo

TEST_F(ToolTest, SettingsListsEveryControlWithItsLabelRangeAndDefault) {
  const run_result r = run_tool({"settings"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The space after the name keeps a longer option with the same beginning from passing for this
  // one.
  for (int i = 0; i < TRACK_CONTROLS; ++i)
    EXPECT_NE(r.out.find(std::string("--") + track_control(i).name + " "), std::string::npos) << i;
  for (int i = 0; i < CHECK_CONTROLS; ++i)
    EXPECT_NE(r.out.find(std::string("--") + check_control(i).name + " "), std::string::npos) << i;
  for (const char* row : {"--mask-type", "\"ﾏｽｸType\"", "0..3", "--hole-fill-limit", "\"穴埋P数\"", "0..9999",
                          "3000", "\"手持続F \"", "\"*塗潰しの接触検知自動消滅\"", "--grow-fills", "\"線下まで塗る\"", "--line-detection", "\"線の検出\""})
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
  // Spelled out in blocks: a track bar takes one line and a check box two, and the other numbers
  // are headings, blank lines and the settings of the AviUtl2 filter. With 12 track bars and 8
  // check boxes that makes 37, so a new control without a row is noticed.
  EXPECT_EQ(line_count(r.out), 2 + TRACK_CONTROLS + 1 + 2 + 2 * CHECK_CONTROLS + 2 + 2);

  const run_result help = run_tool({"render", "--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("those given on the command line win over the file"), std::string::npos);
  // Without a command there is nothing to do, which counts as wrong usage.
  EXPECT_EQ(run_tool({}, dir).status, EXIT_USAGE);
}

TEST_F(ToolTest, DemoRendersTheBuiltInClipWithItsCorrectionsAndColourTable) {
  REQUIRE_FFMPEG();
  const run_result r = run_tool({"demo", "-o", "d", "-q"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("results in d/"), std::string::npos) << r.out;
  for (const char* name : {"input.mkv", "output.mkv", "contact-sheet.png", "corrections.csv", "colour-table.mipo2"})
    EXPECT_TRUE(is_regular_file(path(std::string("d/") + name))) << name;
  EXPECT_FALSE(has_temporary_files(path("d")));

  rgb_image sheet;
  std::string error;
  ASSERT_TRUE(read_png_file(path("d/contact-sheet.png"), sheet, WHITE_PAPER, error)) << error;
  // Two pictures side by side with margins of 8 pixels to the left, between them and to the right.
  EXPECT_EQ(sheet.w, 2 * DEMO_WIDTH + 3 * 8);

  const std::vector<rgb_image> input = read_all(path("d/input.mkv"));
  const std::vector<rgb_image> output = read_all(path("d/output.mkv"));
  ASSERT_EQ(input.size(), static_cast<std::size_t>(DEMO_FRAMES));
  ASSERT_EQ(output.size(), static_cast<std::size_t>(DEMO_FRAMES));
  // The clip is stored without loss, so it must give back the drawn frames exactly.
  for (int n = 0; n < DEMO_FRAMES; ++n) EXPECT_EQ(differing_pixels(input[static_cast<std::size_t>(n)], demo_frame(n)), 0);

  // The house fills below the stray line and the guide line: the roof stroke closed its gap,
  // the erasing stroke opened the stray line and the colour table removed the guide line.
  // The paper stays as it was, also where the circle's first fill point was once the circle
  // has moved on: auto-extinction switched that point off.
  const PIXEL blue = host_yc_to_rgb(host_rgb_to_yc(PIXEL{255, 0, 0}));
  // Turned into red, green, blue, the order of the pictures' bytes, so that memcmp can compare it
  // directly.
  const unsigned char fill[3] = {blue.r, blue.g, blue.b};
  // The first and the last frame show that the fills last through the whole clip.
  for (int n : {0, DEMO_FRAMES - 1}) {
    SCOPED_TRACE(n);
    const rgb_image& in = input[static_cast<std::size_t>(n)];
    const rgb_image& out = output[static_cast<std::size_t>(n)];
    EXPECT_EQ(std::memcmp(out.at(70, 190), fill, 3), 0);
    EXPECT_EQ(std::memcmp(out.at(70, 60), fill, 3), 0);
    EXPECT_EQ(std::memcmp(out.at(300, 20), in.at(300, 20), 3), 0);
    EXPECT_EQ(std::memcmp(out.at(160, 200), in.at(160, 200), 3), 0);
  }
  const rgb_image& last = output.back();
  EXPECT_EQ(std::memcmp(last.at(168, 84), input.back().at(168, 84), 3), 0);

  // The kept files render the same output again.
  const run_result again = run_tool({"render", "d/input.mkv", "-o", "again.mkv", "--corrections", "d/corrections.csv",
                                     "--colour-table", "d/colour-table.mipo2", "--auto-extinction", "on",
                                     "--show-fill-points", "on", "-q"},
                                    dir);
  ASSERT_EQ(again.status, 0) << again.err;
  const std::vector<rgb_image> rerun = read_all(path("again.mkv"));
  ASSERT_EQ(rerun.size(), output.size());
  // The options above repeat the settings the demo uses, so its files are enough to get the same
  // pictures without it.
  for (std::size_t n = 0; n < output.size(); ++n) EXPECT_EQ(differing_pixels(rerun[n], output[n]), 0) << n;
}

TEST_F(ToolTest, DemoWithoutFfmpegWritesPngImages) {
  const run_result r = run_tool({"demo", "-o", "d", "-q", "--ffmpeg", "none"}, dir);
  // A machine without ffmpeg is no error for the demo: it writes folders of PNG images where the
  // videos would be, and says why.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ffmpeg was not found"), std::string::npos) << r.out;
  const std::vector<std::string> names = names_in(path("d/output"));
  ASSERT_EQ(names.size(), static_cast<std::size_t>(DEMO_FRAMES));
  EXPECT_EQ(names.front(), "000000.png");
  rgb_image first_in, first_out;
  std::string error;
  ASSERT_TRUE(read_png_file(path("d/input/000000.png"), first_in, WHITE_PAPER, error)) << error;
  ASSERT_TRUE(read_png_file(path("d/output/000000.png"), first_out, WHITE_PAPER, error)) << error;
  EXPECT_EQ(differing_pixels(first_in, demo_frame(0)), 0);
  // Some pixels have to differ from the input; a plain copy of it would pass the other checks.
  EXPECT_GT(differing_pixels(first_out, first_in), 0);
  ASSERT_TRUE(read_png_file(path("d/contact-sheet.png"), first_out, WHITE_PAPER, error, 4096)) << error;
  // The frames are compressed: a few solid shapes take far less than their raw bytes.
  EXPECT_LT(fs::file_size(path("d/output/000000.png")), first_in.byte_count() / 20);

  // The correction file has the CR LF line ends of the files the filter saves.
  const std::string csv = read_text(path("d/corrections.csv"));
  ASSERT_FALSE(csv.empty());
  // Goes from one LF to the next and asks for a CR in front of it, stopping at the first that
  // stands alone. The test at > 0 guards csv[at - 1] for an LF at the very start.
  for (std::size_t at = csv.find('\n'); at != std::string::npos; at = csv.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && csv[at - 1] == '\r') << "a bare LF at byte " << at;
  EXPECT_EQ(csv.back(), '\n');

  // PNG images are read without ffmpeg too.
  const run_result read = run_tool({"render", "d/output", "-o", "x/", "--ffmpeg", "none", "-q"}, dir);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(names_in(path("x")).size(), static_cast<std::size_t>(DEMO_FRAMES));
}

// ---------------------------------------------------------------------------------------------
// track

// Records of a correction file, as the filter reads them.
std::vector<std::vector<int>> csv_records(const std::string& text) {
  std::vector<std::vector<int>> records;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<int> numbers;
    std::istringstream fields(line);
    // atoi skips the padding in front of a number and stops at the CR behind the last one, so "
    // 9\r" gives 9. Text without a number gives 0, which means that a heading would show up as a
    // record of zeros.
    std::string field;
    while (std::getline(fields, field, ',')) numbers.push_back(std::atoi(field.c_str()));
    records.push_back(numbers);
  }
  return records;
}

TEST_F(ToolTest, TrackFollowsAFillPointThroughItsRangeIntoAnOrdinaryCorrectionFile) {
  // The box moves 2 pixels a frame: from frame 4 its left line lies on the point of frame 0.
  std::vector<rgb_image> frames;
  for (int n = 0; n < 8; ++n) frames.push_back(scene_frame(48, 36, n));
  write_png_frames(frames, "in");
  // A heading and four records: the point to follow, a stroke, a point of one frame and a stroke
  // with pen 4. The heading is not copied, so the output should hold 6 points and 3 unchanged
  // records.
  write_text(path("c.csv"), "heading\n" + std::string(SCENE_CORRECTIONS) + "     2,     3,   4,   30,   12\n");

  // The range ":5" is frames 0 to 5, the six frames that the first record covers with its duration
  // of 5 more.
  const run_result r = run_tool({"track", "in", "--corrections", "c.csv", "-o", "out.csv", "--ffmpeg", "none",
                                 "--frames", ":5", "--auto-extinction", "on"},
                                dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("record 1 (frame 0 at 14,9, 6 frames): frames 0 to 5 (6 of 6), end of its range"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 of 4 records followed over 6 frames; 9 records written to out.csv"), std::string::npos) << r.out;
  const std::string text = read_text(path("out.csv"));
  const std::vector<std::vector<int>> out = csv_records(text);
  ASSERT_EQ(out.size(), 9u) << text;
  // In the point's place, one point per frame moving with the box; the rest as it was, in order.
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(out[static_cast<std::size_t>(n)].size(), 5u);
    // A followed point becomes one record for each frame with a duration of 0, so that
    // neighbouring positions do not overlap.
    EXPECT_EQ(out[static_cast<std::size_t>(n)][0], n);
    EXPECT_EQ(out[static_cast<std::size_t>(n)][1], 0);
    EXPECT_EQ(out[static_cast<std::size_t>(n)][2], 1);
    const int x = out[static_cast<std::size_t>(n)][3], y = out[static_cast<std::size_t>(n)][4];
    const int left = 6 + 2 * n;
    EXPECT_GT(x, left + 2);
    // The bounds move with the box: x is 9 to 27 in frame 0 and 19 to 37 in frame 5, and y stays
    // in the upper room above the line in row 18. A point left at 14 would fail from frame 3 on,
    // where x must be above 14.
    EXPECT_LT(x, left + 22);
    EXPECT_GT(y, 6);
    EXPECT_LT(y, 36 / 2 - 1);
  }
  EXPECT_EQ(out[6], (std::vector<int>{0, 5, 3, 20, 26}));
  EXPECT_EQ(out[7], (std::vector<int>{1, 0, 1, 40, 26}));
  EXPECT_EQ(out[8], (std::vector<int>{2, 3, 4, 30, 12}));
  // Frame and duration are padded to 6 characters, the pen to 4 and the coordinates to 5. The 22
  // characters reach up to the padding of x, whose value is not fixed here.
  EXPECT_EQ(text.substr(0, 22), "     0,     0,   1,   ") << "the filter's own line format";
  EXPECT_NE(text.find("\r\n"), std::string::npos);

  // The same input and settings give the same file.
  ASSERT_EQ(run_tool({"track", "in", "--corrections", "c.csv", "-o", "again.csv", "--ffmpeg", "none", "--frames",
                      ":5", "--auto-extinction", "on", "-q"},
                     dir)
                .status,
            0);
  // Followed positions must not depend on timing or leftover state, so the files are compared byte
  // for byte.
  EXPECT_EQ(read_text(path("again.csv")), text);

  // Both filters fill the box in frames 4 and 5, where the point left alone lies on its line.
  for (const char* api : {"1", "2"}) {
    SCOPED_TRACE(api);
    for (const char* csv : {"out.csv", "c.csv"}) {
      // Each pair of filter and correction file gets a folder of its own, such as r1out.csv, so
      // that no run finds pictures of another.
      const std::string folder = std::string("r") + api + csv;
      const run_result render = run_tool({"render", "in", "-o", folder + "/", "--corrections", csv, "--ffmpeg",
                                          "none", "--api", api, "--frames", ":5", "--auto-extinction", "on",
                                          "--hole-fill-limit", "0", "-q"},
                                         dir);
      ASSERT_EQ(render.status, 0) << render.err;
      const std::vector<rgb_image> rendered = read_all(path(folder));
      ASSERT_EQ(rendered.size(), 6u);
      for (int n = 4; n < 6; ++n) {
        // A place in the upper room, 12 pixels right of the box's left edge: 26,10 in frame 4 and
        // 28,10 in frame 5. It is paper in the input, so any change there is the fill.
        const int x = 6 + 2 * n + 12, y = 10;
        const bool filled =
            std::memcmp(rendered[static_cast<std::size_t>(n)].at(x, y), frames[static_cast<std::size_t>(n)].at(x, y), 3) != 0;
        // With c.csv the point stays at 14,9. The left line covers columns 14 and 15 in frame 4,
        // and in frame 5 the box starts at 16, so the point no longer lies within it. The followed
        // points have to make the difference in both filters.
        EXPECT_EQ(filled, std::string(csv) == "out.csv") << csv << " frame " << n;
      }
    }
  }
}

TEST_F(ToolTest, TrackKeepsWhatItCannotFollowAndRefusesToWriteOverItsInputs) {
  std::vector<rgb_image> frames;
  for (int n = 0; n < 4; ++n) frames.push_back(scene_frame(48, 36, n));
  write_png_frames(frames, "in");
  // On the box's line at frame 0; made at frame 3, after the frames given; in the box.
  write_text(path("c.csv"), "     0,     3,   1,    6,    9\n     3,     9,   1,   22,    9\n     0,     3,   1,   14,    9\n");
  const run_result r =
      run_tool({"track", "in", "--corrections", "c.csv", "-o", "out.csv", "--ffmpeg", "none", "--frames", "0:2"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("record 1 (frame 0 at 6,9, 4 frames): not followed, kept as it was: lies on a line"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("record 2 (frame 3 at 22,9, 10 frames): not followed, kept as it was: its frame is outside"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("record 3 (frame 0 at 14,9, 4 frames): frames 0 to 2 (3 of 4), the frames ended"),
            std::string::npos)
      << r.out;
  const std::vector<std::vector<int>> out = csv_records(read_text(path("out.csv")));
  // One record each for the two points that are kept and four for the third, whose range is frames
  // 0 to 3.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], (std::vector<int>{0, 3, 1, 6, 9}));
  EXPECT_EQ(out[1], (std::vector<int>{3, 9, 1, 22, 9}));
  // Frame 3 of its range, past the frames given, keeps a point where it arrived.
  EXPECT_EQ(out[5][0], 3);
  EXPECT_EQ(out[5][1], 0);
  // Frame 2 is the last one given, so the record for frame 3 repeats its x. Without that record
  // the fill would end a frame earlier than the original point did.
  EXPECT_EQ(out[5][3], out[4][3]);

  const std::string before = read_text(path("c.csv"));
  const run_result over = run_tool({"track", "in", "--corrections", "c.csv", "-o", "c.csv", "--ffmpeg", "none"}, dir);
  EXPECT_EQ(over.status, EXIT_USAGE);
  EXPECT_NE(over.err.find("that is an input of this run"), std::string::npos) << over.err;
  // The refusal must come before the file is opened for writing, or the corrections would already
  // be gone.
  EXPECT_EQ(read_text(path("c.csv")), before);
  const run_result none = run_tool({"track", "in", "-o", "x.csv"}, dir);
  EXPECT_EQ(none.status, EXIT_USAGE);
  EXPECT_NE(none.err.find("no correction file given (--corrections IN.csv)"), std::string::npos) << none.err;
  EXPECT_FALSE(path_exists(path("x.csv")));
}

TEST_F(ToolTest, TrackInterruptedWritesNothing) {
  REQUIRE_FFMPEG();
  ASSERT_NO_FATAL_FAILURE(write_long_clip("long.mp4"));
  // A duration of 999 more frames covers the 1000 frames of the clip, which keeps the tool busy
  // following when the signal arrives.
  write_text(path("c.csv"), "     0,   999,   1,  100,  100\n");
  const pid_t pid = spawn_tool({"track", "long.mp4", "--corrections", "c.csv", "-o", "out.csv"}, dir, {});
  // A fixed wait, because track leaves no growing output file to watch for as the render test
  // does.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGINT);
  const run_result r = collect(pid, dir);
  EXPECT_EQ(r.status, EXIT_INTERRUPTED) << r.err;
  EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  // Unlike an interrupted render this keeps no partial file: half a correction file would look
  // like a complete one.
  EXPECT_FALSE(path_exists(path("out.csv")));
  EXPECT_FALSE(has_temporary_files(dir));
}

}  // namespace
