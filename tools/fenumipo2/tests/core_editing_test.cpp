// The editor painting through the painting core and the AviUtl2 filter: the same strokes give
// the 1.x filter's records, frames over 2048 paint and render, the AviUtl2 filter's own
// settings reach it, and a stroke past the project's capacity is refused whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "tools/fenumipo2/core_editing.h"
#include "tools/fenumipo2/editor_session.h"
#include "tools/fenumipo2/filter2_runner.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

// A box of dark lines on paper, the same on every frame.
rgb_image boxed(int w, int h) {
  // The line is two pixels thick and stands five pixels in from the edge: at 40 by 30 it covers
  // columns 5, 6, 33, 34 and rows 5, 6, 23, 24. The strokes below depend on this, since (15, 15)
  // lies inside the box and (6, 10) on its left line.
  rgb_image f;
  f.resize(w, h);
  std::fill(f.rgb.begin(), f.rgb.end(), 250);
  for (int y = 5; y < h - 5; ++y)
    for (int x = 5; x < w - 5; ++x)
      if (x <= 6 || x >= w - 7 || y <= 6 || y >= h - 7) f.at(x, y)[0] = f.at(x, y)[1] = f.at(x, y)[2] = 20;
  return f;
}

std::vector<rgb_image> frames_of(int w, int h, int count) { return std::vector<rgb_image>(count, boxed(w, h)); }

// Read in binary, so line ends and zero bytes come through as stored. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A temporary folder that lasts for one test. rmdir takes an empty folder only, so a test has to
// get the name of whatever it writes here from path(), which puts it on the list the destructor
// deletes.
class scratch {
 public:
  scratch() {
    char pattern[] = "/tmp/fm2-core-editing-XXXXXX";
    folder_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~scratch() {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(folder_.c_str());
  }
  std::string path(const std::string& name) {
    files_.push_back(folder_ + "/" + name);
    return files_.back();
  }

 private:
  std::string folder_;
  std::vector<std::string> files_;
};

// Builds the messages of one whole stroke: the pen's digit key, the button down at the first
// point, a move for each further point and the button up at the last. Two points give four
// messages. The path must hold at least one point, because the release uses path.back(), and the
// pen must be a single digit.
std::vector<main_window_message> stroke(int pen, std::vector<std::pair<int, int>> path, bool ctrl = false) {
  std::vector<main_window_message> m = {key_message('0' + pen)};
  for (std::size_t i = 0; i < path.size(); ++i)
    m.push_back(mouse_message(i == 0 ? WM_FILTER_MAIN_MOUSE_DOWN : WM_FILTER_MAIN_MOUSE_MOVE, path[i].first,
                              path[i].second, true, ctrl, false, 1));
  m.push_back(mouse_message(WM_FILTER_MAIN_MOUSE_UP, path.back().first, path.back().second, false, false, false, 1));
  return m;
}

// The two editors side by side on the same frames, as fenumipo2 edit makes them.
struct both_editors {
  // Each editor has a plugin_runner of its own, so painting in one does not show up in the other.
  // The runners are declared first and so are destroyed last, after the core and the sessions
  // built on them.
  std::unique_ptr<plugin_runner> one_x_plugin = std::make_unique<plugin_runner>(FM2_PLUGIN_PATH);
  std::unique_ptr<plugin_runner> table_plugin = std::make_unique<plugin_runner>(FM2_PLUGIN_PATH);
  std::unique_ptr<core_editing> core;
  std::unique_ptr<editor_session> one_x, through_core;

  explicit both_editors(int first_frame) {
    // The 1.x runner is started on the clip, while the second one just lends its table to the
    // core. Both sides get the same clip path, so the default file names they offer can be
    // compared.
    one_x_plugin->start("/tmp/fm2-core-editing/clip.avi", first_frame);
    core = std::make_unique<core_editing>(choose_filter2_path(""), table_plugin->table(), "/tmp/fm2-core-editing/clip.avi");
    one_x = std::make_unique<editor_session>(*one_x_plugin, frames_of(40, 30, 4), first_frame);
    through_core = std::make_unique<editor_session>(*table_plugin, frames_of(40, 30, 4), first_frame, core.get());
  }
  ~both_editors() {
    one_x.reset();
    through_core.reset();
  }
  template <typename Action>
  void each(Action action) {
    // The 1.x session goes first. The tests that number their output files with which++ count on
    // this order: index 0 is the 1.x file and index 1 the core's.
    action(*one_x);
    action(*through_core);
  }
};

TEST(CoreEditing, TheSameStrokesGiveTheSameRecordsAndFileAsThe1xFilter) {
  both_editors editors(10);
  scratch files;
  editors.each([](editor_session& s) {
    EXPECT_EQ(s.buttons().size(), 8u);
    // Off: a click paints nothing.
    s.send_messages(stroke(1, {{15, 15}}));
    // The first member tells a check (true) from a track (false), followed by its index and value.
    // Check 0 turns painting on; track 7 is how many further frames a fill point lasts.
    s.set_controls({control_setting{true, 0, 1, ""}, control_setting{false, 7, 3, ""}});
    s.send_messages(stroke(1, {{15, 15}}));                    // a fill point lasting 3 further frames
    s.send_messages(stroke(3, {{8, 10}, {9, 10}, {9, 10}, {12, 11}}));  // a repeat stored once
    s.send_messages(stroke(2, {{20, 20}, {21, 21}}, true));    // erasing
    s.show_frame(12);
    s.send_messages(stroke(5, {{30, 8}, {31, 9}}));
    s.send_messages(stroke(1, {{16, 16}}));
    // Undone, then redone on another frame with another pen: the stroke's own come back.
    s.undo_stroke();
    s.undo_stroke();
    s.show_frame(11);
    s.send_messages({key_message('4')});
    EXPECT_EQ(s.redo_stroke().redo_strokes, 1);
    EXPECT_EQ(s.redo_stroke().redo_strokes, 0);
    s.show_frame(12);
    s.set_controls({control_setting{false, 7, 0, ""}});
    s.send_messages(stroke(4, {{25, 25}}));
    s.send_messages({key_message('U')});                       // one record, as the filter's own undo
    s.undo_stroke();
    s.press_button(BUTTON_CLEAR_VANISH_FRAMES);
  });
  const editor_state a = editors.one_x->state(), b = editors.through_core->state();
  EXPECT_EQ(a.step_count, b.step_count);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.undo_strokes, b.undo_strokes);
  EXPECT_EQ(a.redo_strokes, b.redo_strokes);
  EXPECT_EQ(a.cursor_id, b.cursor_id);
  EXPECT_EQ(a.frame, b.frame);
  for (int i = 0; i < TRACK_CONTROLS; ++i) EXPECT_EQ(a.track[i], b.track[i]) << "track " << i;
  for (int i = 0; i < CHECK_CONTROLS; ++i) EXPECT_EQ(a.check[i], b.check[i]) << "check " << i;
  editors.one_x->set_snapshot_path(files.path("a.csv"));
  editors.through_core->set_snapshot_path(files.path("b.csv"));
  const std::string painted = editors.one_x->corrections_csv();
  EXPECT_EQ(std::count(painted.begin(), painted.end(), '\n'), a.step_count) << painted;
  EXPECT_EQ(editors.through_core->corrections_csv(), painted);

  // The frame's fill points cleared; then saved with the button, as the user does.
  const std::string saved[] = {files.path("one_x.csv"), files.path("core.csv")};
  int which = 0;
  // An ASSERT in here returns from the lambda alone, so the other session and the rest of the test
  // still run. The macro also needs the lambda to return void.
  editors.each([&](editor_session& s) {
    s.press_button(BUTTON_CLEAR_FRAME_FILLS);
    editor_state q = s.press_button(BUTTON_SAVE_CORRECTIONS);
    ASSERT_EQ(q.question.kind, question_kind::save_file);
    EXPECT_EQ(q.question.default_name, "/tmp/fm2-core-editing/clip_HandWork.csv");
    q = s.answer(q.question.id, IDOK, saved[which++]);
    EXPECT_EQ(q.question.kind, question_kind::none);
    EXPECT_FALSE(q.corrections_unsaved);
  });
  EXPECT_EQ(editors.one_x->state().step_count, a.step_count - 1) << "the fill point at frame 12";
  EXPECT_EQ(read_file(saved[1]), read_file(saved[0]));

  // Loaded back, the file gives the same records again; a missing one is said as 1.x says it.
  editors.each([&](editor_session& s) {
    editor_state q = s.press_button(BUTTON_LOAD_CORRECTIONS);
    q = s.answer(q.question.id, IDOK, "/nonexistent/c.csv");
    ASSERT_EQ(q.question.kind, question_kind::message);
    EXPECT_EQ(q.question.text, "手動修正データ(CSV)ファイルが開けません[/nonexistent/c.csv]");
    EXPECT_EQ(q.question.caption, "フェヌ塗り絵フィルタ");
    // The message has to be answered before the next button is pressed, because an action waiting
    // on a question keeps others from starting.
    s.answer(q.question.id, IDOK, "");
    q = s.press_button(BUTTON_LOAD_CORRECTIONS);
    q = s.answer(q.question.id, IDOK, saved[0]);
    EXPECT_EQ(q.step_count, a.step_count - 1);
  });
}

TEST(CoreEditing, ColoursRecordedOnTheSamePictureGiveTheSameTableAsThe1xFilter) {
  both_editors editors(0);
  scratch files;
  const std::string saved[] = {files.path("one_x.mipo2"), files.path("core.mipo2")};
  int which = 0;
  editors.each([&](editor_session& s) {
    // Check 1 turns on colour recording, so the strokes that follow mark colours in the table.
    s.set_controls({control_setting{true, 1, 1, ""}});
    s.send_messages(stroke(3, {{6, 10}, {6, 14}}));
    s.send_messages(stroke(1, {{6, 12}}, true));  // Ctrl unmarks
    editor_state q = s.press_button(BUTTON_SAVE_COLOR_TABLE);
    ASSERT_EQ(q.question.kind, question_kind::save_file);
    EXPECT_EQ(q.question.default_name, "/tmp/fm2-core-editing/clip_ColorTable.mipo2");
    q = s.answer(q.question.id, IDOK, saved[which++]);
    EXPECT_FALSE(q.colour_table_unsaved);
    EXPECT_EQ(q.step_count, 0) << "colour recording adds no correction";
  });
  const std::string one_x = read_file(saved[0]);
  ASSERT_EQ(one_x.size(), static_cast<std::size_t>(TABLE_FILE_BYTES));
  // The search starts after the header and the settings, because a nonzero byte there would say
  // nothing about marked colours.
  EXPECT_NE(one_x.find_first_not_of('\0', TABLE_HEADER_BYTES + TABLE_SETTINGS_BYTES), std::string::npos)
      << "the stroke marked colours";
  EXPECT_TRUE(read_file(saved[1]) == one_x) << "the same table bytes";

  // Erasing asks first; No keeps the table.
  editors.each([](editor_session& s) {
    editor_state q = s.press_button(BUTTON_ERASE_COLOR_TABLE);
    ASSERT_EQ(q.question.kind, question_kind::message);
    EXPECT_EQ(q.question.text, "色抜きテーブルのデータを初期化するの。");
    EXPECT_TRUE(q.question.yes_no);
    q = s.answer(q.question.id, IDNO, "");
    EXPECT_FALSE(q.colour_table_unsaved);
  });
}

// The filter's pixel at (x, y) of frame frame_number after the core's records.
std::array<unsigned char, 3> rendered(core_editing& core, const rgb_image& input, int frame_number, int x, int y) {
  rgb_image out;
  core.process(input, out, frame_number);
  return {out.at(x, y)[0], out.at(x, y)[1], out.at(x, y)[2]};
}

// Sends one mouse message straight to the core, with no session between. The position is packed as
// Win32 does, y in the high 16 bits and x in the low: (2050, 20) becomes 20 * 65536 + 2050 =
// 1312770. x must stay below 65536 or it would run into y. The tests read TRUE as a dab taken and
// FALSE as one refused.
BOOL dab(core_editing& core, UINT message, int x, int y, bool ctrl = false) {
  return core.send(message, MK_LBUTTON | (ctrl ? MK_CONTROL : 0), static_cast<LPARAM>((y << 16) | x),
                   MAIN_WINDOW_IMAGE_LEFT + x);
}

TEST(CoreEditing, AFrameOver2048PaintsAndItsRenderShowsTheFill) {
  plugin_runner table(FM2_PLUGIN_PATH);
  core_editing core(choose_filter2_path(""), table.table(), "/tmp/wide.png");
  const rgb_image wide = boxed(2100, 40);
  // Track 8 at 0 turns hole filling off, which would otherwise be a second way for the picture to
  // change.
  core.apply({control_setting{false, 8, 0, ""}, control_setting{true, 0, 1, ""}});
  // At 2100 by 40 the inside of the box runs from x = 7 to 2092, so both 2050, where the fill
  // starts, and 2000, where it is looked for, lie in it. The fill has to spread 50 pixels to be
  // seen.
  const auto before = rendered(core, wide, 0, 2000, 20);
  EXPECT_EQ(dab(core, WM_FILTER_MAIN_MOUSE_DOWN, 2050, 20), TRUE) << "a fill point far right of 2048";
  core.send(WM_FILTER_MAIN_MOUSE_UP, 0, 0);
  EXPECT_EQ(core.step_count(), 1);
  const auto after = rendered(core, wide, 0, 2000, 20);
  EXPECT_NE(after, before) << "the region is filled";
  EXPECT_EQ(rendered(core, wide, 1, 2000, 20), before) << "the fill point lasts its own frame only";
  EXPECT_EQ(core.send(WM_FILTER_MAIN_KEY_DOWN, 'U', 0), TRUE);
  EXPECT_EQ(rendered(core, wide, 0, 2000, 20), before);
}

// The saved file rendered as fenumipo2 render --api 2 renders it gives the editor's picture:
// the settings start where the filter's own items do.
TEST(CoreEditing, TheEditorShowsWhatTheAviUtl2FilterRendersFromTheSavedFile) {
  plugin_runner table(FM2_PLUGIN_PATH);
  scratch files;
  const std::string saved = files.path("saved.csv");
  const rgb_image wide = boxed(2100, 40);
  rgb_image shown;
  {
    core_editing core(choose_filter2_path(""), table.table(), "/tmp/wide.png");
    // Track 7 at 2 makes the fill point last through frame 2, so the picture compared at frame 1
    // shows a record made on frame 0.
    core.apply({control_setting{false, 8, 0, ""}, control_setting{true, 0, 1, ""}, control_setting{false, 7, 2, ""}});
    dab(core, WM_FILTER_MAIN_MOUSE_DOWN, 2050, 20);
    core.send(WM_FILTER_MAIN_KEY_DOWN, '3', 0);
    dab(core, WM_FILTER_MAIN_MOUSE_DOWN, 100, 10);
    dab(core, WM_FILTER_MAIN_MOUSE_MOVE, 100, 30);
    // The core asks for a file name through this callback and saves to the name it returns. The
    // lambda holds saved by reference; saved is declared outside the block and outlives the core.
    core.file_dialog = [&saved](const core_file_question&) { return saved; };
    core.send(WM_COMMAND, BUTTON_SAVE_CORRECTIONS, 0);
    core.process(wide, shown, 1);
  }
  // The core is gone by now, which matters because the filter module's items belong to the process
  // and one filter is loaded at a time.
  filter2_runner render(choose_filter2_path(""));
  render.load(saved, "");
  render.apply({control_setting{false, 8, 0, ""}});
  // Unlike core_editing::process, this one paints over the image it is given, so it works on a
  // copy and wide stays unchanged for the last check.
  rgb_image rendered = wide;
  render.process(rendered, 1);
  EXPECT_TRUE(rendered.rgb == shown.rgb);
  EXPECT_FALSE(rendered.rgb == wide.rgb);
}

TEST(CoreEditing, TheAviUtl2FiltersOwnSettingsReachIt) {
  plugin_runner table(FM2_PLUGIN_PATH);
  // A faint step between two greys, which the edge map does not take for a line.
  rgb_image step;
  step.resize(60, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) step.at(x, y)[0] = step.at(x, y)[1] = step.at(x, y)[2] = x < 30 ? 240 : 230;
  // One filter loaded at a time: the module's items are the process's own.
  const auto render_with = [&](const rgb_image& frame, void (core_editing::*set)(int), int value) {
    core_editing core(choose_filter2_path(""), table.table(), "/tmp/clip.png");
    core.apply({control_setting{false, 8, 0, ""}, control_setting{true, 0, 1, ""}});
    dab(core, WM_FILTER_MAIN_MOUSE_DOWN, 15, 20);
    // The setting is changed after the dab, so it is the rendering of a record already stored that
    // must respond. A null pointer leaves the setting alone and gives the picture to compare with.
    if (set != nullptr) (core.*set)(value);
    rgb_image out;
    core.process(frame, out, 0);
    return out.rgb;
  };
  const rgb_image box = boxed(60, 40);
  // C++ may run the two calls in either order but does not interleave them, so one core is gone
  // before the other is made.
  EXPECT_NE(render_with(box, &core_editing::set_grow_fills, 3), render_with(box, nullptr, 0)) << "grow fills";
  for (int way : {1, 2})
    EXPECT_NE(render_with(step, &core_editing::set_line_detection, way), render_with(step, nullptr, 0))
        << "line detection " << way;
}

TEST(CoreEditing, AStrokePastTheCapacityIsRefusedWholeAndAFileTooLargeIsNotLoaded) {
  plugin_runner table(FM2_PLUGIN_PATH);
  scratch files;
  // Writes count records as five numbers and CRLF; "wb" keeps the line ends as given. For i = 25
  // the line is 4,0,2,15,11. The lines start over after 2800, so a file near the capacity holds
  // repeats, and the counts below show that loading keeps them.
  const auto write_records = [&](const std::string& name, int count) {
    const std::string path = files.path(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int i = 0; i < count; ++i) std::fprintf(f, "%d,0,2,%d,%d\r\n", i % 7, 10 + i % 20, 10 + i / 20 % 20);
    std::fclose(f);
    return path;
  };
  core_editing core(choose_filter2_path(""), table.table(), "/tmp/clip.png");
  // Two places are left: two dabs are stored and the third is one too many.
  core.load(write_records("nearly.csv", core_editing::CAPACITY - 2), "");
  core.apply({control_setting{true, 0, 1, ""}});
  EXPECT_EQ(dab(core, WM_FILTER_MAIN_MOUSE_DOWN, 1, 1), TRUE);
  EXPECT_EQ(dab(core, WM_FILTER_MAIN_MOUSE_MOVE, 2, 1), TRUE);
  EXPECT_EQ(dab(core, WM_FILTER_MAIN_MOUSE_MOVE, 3, 1), FALSE) << "the third dab does not fit";
  EXPECT_EQ(core.step_count(), core_editing::CAPACITY - 2) << "the stroke's two records taken back";
  EXPECT_EQ(dab(core, WM_FILTER_MAIN_MOUSE_MOVE, 4, 1), FALSE) << "the rest of the stroke is ignored";
  EXPECT_TRUE(core.take_refusal().empty()) << "said once the stroke ends";
  core.send(WM_FILTER_MAIN_MOUSE_UP, 0, 0);
  EXPECT_NE(core.take_refusal().find("10912"), std::string::npos);
  EXPECT_TRUE(core.take_refusal().empty());
  // This dab brings the count to CAPACITY - 1, which the check after the refused load relies on.
  EXPECT_EQ(dab(core, WM_FILTER_MAIN_MOUSE_DOWN, 1, 1), TRUE) << "a short stroke still fits";
  core.send(WM_FILTER_MAIN_MOUSE_UP, 0, 0);

  // A file of more records than the project keeps is refused, and the records stay.
  const std::string too_many = write_records("too_many.csv", core_editing::CAPACITY + 1);
  std::string said;
  // Loading with the button reports through this callback, while core.load at the end of the test
  // throws a tool_error for the same file.
  core.message_box = [&said](const std::string& text, const std::string&, bool) {
    said = text;
    return IDOK;
  };
  core.file_dialog = [&too_many](const core_file_question&) { return too_many; };
  core.send(WM_COMMAND, BUTTON_LOAD_CORRECTIONS, 0);
  EXPECT_NE(said.find("10912"), std::string::npos) << said;
  EXPECT_EQ(core.step_count(), core_editing::CAPACITY - 1);
  EXPECT_THROW(core.load(too_many, ""), tool_error);
}

TEST(CoreEditing, RecoveryCopiesFollowTheStrokesAsOverThe1xFilter) {
  plugin_runner table(FM2_PLUGIN_PATH);
  scratch files;
  core_editing core(choose_filter2_path(""), table.table(), "/tmp/clip.png");
  editor_session session(table, frames_of(40, 30, 1), 0, &core);
  recovery_files recovery;
  recovery.corrections = files.path("clip.fenumipo2-recovery.csv");
  recovery.colour_table = files.path("clip.fenumipo2-recovery.mipo2");
  session.keep_recovery(recovery);
  session.set_snapshot_path(files.path("snapshot.csv"));
  session.set_controls({control_setting{true, 0, 1, ""}});
  editor_state s = session.send_messages(stroke(2, {{15, 15}, {16, 15}}));
  EXPECT_EQ(s.recovery_path, recovery.corrections);
  EXPECT_EQ(s.recovery_steps, 2);
  EXPECT_EQ(read_file(recovery.corrections), session.corrections_csv());
  s = session.undo_stroke();
  EXPECT_EQ(read_file(recovery.corrections), "") << "the copy follows the undo";

  session.set_controls({control_setting{true, 1, 1, ""}});
  s = session.send_messages(stroke(1, {{6, 10}}));
  EXPECT_TRUE(s.colour_table_unsaved);
  EXPECT_EQ(s.recovery_table_path, recovery.colour_table);
  EXPECT_EQ(read_file(recovery.colour_table).size(), static_cast<std::size_t>(TABLE_FILE_BYTES));
}

TEST(CoreEditing, TheSessionSaysWhenAStrokeWasNotStored) {
  plugin_runner table(FM2_PLUGIN_PATH);
  scratch files;
  const std::string nearly = files.path("nearly.csv");
  std::FILE* f = std::fopen(nearly.c_str(), "wb");
  // Fills the project to the last place, all on frame 0: i = 65 gives 0,0,2,5,2.
  for (int i = 0; i < core_editing::CAPACITY; ++i) std::fprintf(f, "0,0,2,%d,%d\r\n", i % 30, i / 30 % 20);
  std::fclose(f);
  core_editing core(choose_filter2_path(""), table.table(), "/tmp/clip.png");
  core.load(nearly, "");
  editor_session session(table, frames_of(40, 30, 1), 0, &core);
  session.set_controls({control_setting{true, 0, 1, ""}});
  editor_state s = session.send_messages(stroke(2, {{15, 15}, {16, 15}}));
  EXPECT_EQ(s.step_count, core_editing::CAPACITY);
  EXPECT_NE(s.notice.find("not stored"), std::string::npos) << s.notice;
  // U frees one place and the one-dab stroke takes it, so the count ends where it began and the
  // earlier notice is gone.
  s = session.send_messages({key_message('U')});
  s = session.send_messages(stroke(2, {{15, 15}}));
  EXPECT_TRUE(s.notice.empty()) << "the next stroke fitted";
  EXPECT_EQ(s.step_count, core_editing::CAPACITY);
}

}  // namespace
