// Tests of the editor's parts in process: the view's changed areas, the command line, the
// server's checks, and the session that serialises the filter and waits for the page's answers.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/test_hooks.h"
#include "tools/fenumipo2/command_line.h"
#include "tools/fenumipo2/editor_server.h"
#include "tools/fenumipo2/editor_session.h"
#include "tools/fenumipo2/tool_error.h"
#include "tools/fenumipo2/view_history.h"

namespace {

rgb_image paper(int w, int h) {
  rgb_image image;
  image.resize(w, h);
  std::fill(image.rgb.begin(), image.rgb.end(), 250);
  return image;
}

// Changes the green byte alone, so a comparison that looked at red or blue only would miss it.
void set(rgb_image& image, int x, int y, unsigned char v) { image.at(x, y)[1] = v; }

TEST(ViewHistory, ChangedAreaIsTheBoundingBoxOfTheDifferingPixels) {
  const rgb_image before = paper(10, 6);
  struct change_case {
    const char* name;
    std::vector<std::pair<int, int>> pixels;
    int x, y, w, h;
  };
  // The size counts both ends. In the last case x runs from 4 to 9 and y from 1 to 4, giving 6 by
  // 4, with the left edge coming from one pixel and the top from the other. No difference gives a
  // width and height of 0.
  const change_case cases[] = {
      {"nothing", {}, 0, 0, 0, 0},
      {"one pixel", {{3, 2}}, 3, 2, 1, 1},
      {"corners", {{0, 0}, {9, 5}}, 0, 0, 10, 6},
      {"rows apart, right edge first", {{9, 1}, {4, 4}}, 4, 1, 6, 4},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    rgb_image after = before;
    for (auto [x, y] : c.pixels) set(after, x, y, 0);
    const image_rect r = changed_area(before, after);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.w, c.w);
    EXPECT_EQ(r.h, c.h);
  }
  // Pictures of different sizes cannot be compared pixel by pixel, so the area is the whole of the
  // new one, 4 by 3.
  const image_rect resized = changed_area(before, paper(4, 3));
  EXPECT_EQ(resized.w, 4);
  EXPECT_EQ(resized.h, 3);
}

TEST(ViewHistory, APageGetsTheUnionOfTheChangesSinceItsVersionOrTheWhole) {
  view_history history;
  rgb_image picture = paper(20, 10);
  EXPECT_EQ(history.add(picture), 1);
  set(picture, 2, 3, 0);
  EXPECT_EQ(history.add(picture), 2);
  set(picture, 15, 8, 0);
  EXPECT_EQ(history.add(picture), 3);
  EXPECT_EQ(history.add(picture), 4);  // a redraw that changed nothing

  auto area = [&](long have) {
    const image_rect r = history.needed_since(have);
    return std::vector<int>{r.x, r.y, r.w, r.h};
  };
  EXPECT_EQ(area(4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(area(3), (std::vector<int>{0, 0, 0, 0}));
  // Between versions 2 and 4 lie the change at (15, 8) and an empty one, which must not pull the
  // area towards (0, 0).
  EXPECT_EQ(area(2), (std::vector<int>{15, 8, 1, 1}));
  // The union of (2, 3) and (15, 8): x from 2 to 15 is 14 wide, y from 3 to 8 is 6 high.
  EXPECT_EQ(area(1), (std::vector<int>{2, 3, 14, 6}));
  // Versions that were not handed out, below 1 or beyond the newest, say nothing about what the
  // page holds, so it gets everything.
  for (long unknown : {0L, -3L, 5L}) EXPECT_EQ(area(unknown), (std::vector<int>{0, 0, 20, 10})) << unknown;
  // A page further behind than the kept changes gets the whole picture.
  for (std::size_t i = 0; i < view_history::KEPT_CHANGES; ++i) history.add(picture);
  EXPECT_EQ(area(2), (std::vector<int>{0, 0, 20, 10}));

  // The crop starts at (14, 7), so the changed pixel (15, 8) lands at (1, 1) in it.
  const rgb_image part = crop(*history.picture(), {14, 7, 3, 2});
  EXPECT_EQ(part.w, 3);
  EXPECT_EQ(part.at(1, 1)[1], 0);
  EXPECT_EQ(part.at(0, 0)[1], 250);
}

TEST(EditCommandLine, TakesTheEditorsOptionsAndRefusesTheRenderersOutput) {
  const command_line cl = parse_command_line({"edit", "clip.mkv", "--port", "8123", "--no-browser", "--corrections",
                                              "c.csv", "--frames", "10:20", "--pen-size", "3", "--background", "black"});
  EXPECT_EQ(cl.command, command_kind::edit);
  EXPECT_EQ(cl.input, "clip.mkv");
  EXPECT_EQ(cl.port, 8123);
  EXPECT_FALSE(cl.open_browser);
  EXPECT_EQ(cl.corrections, "c.csv");
  EXPECT_EQ(cl.frames.first, 10);
  // --pen-size is a filter control and lands in controls; the other options given here have fields
  // of their own.
  ASSERT_EQ(cl.controls.size(), 1u);
  EXPECT_EQ(cl.background.r, 0);
  EXPECT_TRUE(parse_command_line({"edit", "clip.mkv"}).open_browser);

  // Each message is matched as part of the error text, so the parser may add words around it.
  // 70000 is refused because port numbers end at 65535.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"edit"}, "edit: no input given"},
      {{"edit", "a.mkv", "-o", "b.mkv"}, "--output: not an option of fenumipo2 edit"},
      {{"edit", "a.mkv", "--fps", "24"}, "--fps: not an option of fenumipo2 edit"},
      {{"edit", "a.mkv", "--port", "70000"}, "--port 70000: give a port number"},
      {{"render", "a.mkv", "-o", "b.mkv", "--port", "80"}, "--port: not an option of fenumipo2 render"},
      {{"edit", "a.mkv", "b.mkv"}, "edit: one input only"},
  };
  for (const auto& [args, message] : refused) {
    SCOPED_TRACE(message);
    try {
      parse_command_line(args);
      ADD_FAILURE() << "accepted";
    } catch (const tool_error& e) {
      EXPECT_EQ(e.status, EXIT_USAGE);
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(EditorServer, AnswersOnlyToItsOwnAddressWithAFreshToken) {
  // Name and port must both match as a whole. The refused list has a wrong port, a missing one and
  // a name that merely starts with the right text; other local forms such as [::1] are refused
  // too.
  for (const char* host : {"127.0.0.1:8000", "localhost:8000"}) EXPECT_TRUE(host_header_allowed(host, 8000)) << host;
  for (const char* host : {"127.0.0.1:8001", "evil.example:8000", "127.0.0.1", "", "127.0.0.1:8000.evil.example",
                           "[::1]:8000", "0.0.0.0:8000"})
    EXPECT_FALSE(host_header_allowed(host, 8000)) << host;
  const std::string a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// The filter started as the editor starts it, on a small clip: a box with a fill point inside.
class EditorSessionTest : public ::testing::Test {
 protected:
  // The order counts: the filter is started on the clip and its setting applied before the session
  // takes it over. The box line is two pixels thick and its inside runs from x = 7 to 28 and y = 7
  // to 22, which is where the correction strokes go.
  void SetUp() override {
    plugin_ = std::make_unique<plugin_runner>(FM2_PLUGIN_PATH);
    plugin_->start("/tmp/fm2-editor-test/clip.avi", 0);
    plugin_->apply({control_setting{false, 8, 0, ""}});  // no hole filling on so small a frame
    std::vector<rgb_image> frames;
    for (int n = 0; n < 3; ++n) {
      rgb_image f = paper(40, 30);
      for (int y = 5; y <= 24; ++y)
        for (int x = 5; x <= 30; ++x)
          if (x <= 6 || x >= 29 || y <= 6 || y >= 23) f.at(x, y)[0] = f.at(x, y)[1] = f.at(x, y)[2] = 20;
      frames.push_back(f);
    }
    session_ = std::make_unique<editor_session>(*plugin_, std::move(frames), 0);
  }
  void TearDown() override {
    // The session was built on *plugin_, so it has to go before the runner does.
    session_.reset();
    plugin_.reset();
  }

  std::unique_ptr<plugin_runner> plugin_;
  std::unique_ptr<editor_session> session_;
};

TEST_F(EditorSessionTest, MessagesReachTheFilterAndARedrawFollowsWhatChanged) {
  const long first = session_->state().view_version;
  editor_state s = session_->send_messages({mouse_message(WM_FILTER_MAIN_MOUSE_DOWN, 15, 15, true, false, false, 1)});
  EXPECT_EQ(s.step_count, 0) << "painting is off";
  EXPECT_EQ(s.view_version, first);

  s = session_->set_controls({control_setting{true, 0, 1, ""}});
  EXPECT_EQ(s.check[0], 1);
  EXPECT_EQ(s.view_version, first + 1);
  // The button down and the move store one record each and the release none, so the count is 2.
  // The last argument is the zoom, which the cursor depends on.
  s = session_->send_messages({key_message('2'), mouse_message(WM_FILTER_MAIN_MOUSE_DOWN, 15, 15, true, false, false, 2),
                               mouse_message(WM_FILTER_MAIN_MOUSE_MOVE, 17, 15, true, false, false, 2),
                               mouse_message(WM_FILTER_MAIN_MOUSE_UP, 17, 15, false, false, false, 2)});
  EXPECT_EQ(s.track[6], 2);
  EXPECT_EQ(s.step_count, 2);
  EXPECT_EQ(s.cursor_id, 50022) << "pen 2 at zoom 2";
  EXPECT_TRUE(s.corrections_unsaved);
  EXPECT_EQ(s.view_version, first + 2) << "one redraw for the whole run of messages";
  EXPECT_NE(s.title.find("手動修正Step数=2"), std::string::npos) << s.title;

  s = session_->show_frame(7);
  EXPECT_EQ(s.frame, 2) << "clamped to the last frame";
  // The filter's own undo button takes one record, not the whole stroke of two.
  s = session_->press_button(BUTTON_UNDO);
  EXPECT_EQ(s.step_count, 1);
}

TEST_F(EditorSessionTest, AQuestionWaitsForThePageAndAGonePageAnswersNo) {
  // The erase question: the action returns with the question open, and nothing else starts.
  editor_state s = session_->press_button(BUTTON_ERASE_COLOR_TABLE);
  ASSERT_EQ(s.question.kind, question_kind::message);
  EXPECT_TRUE(s.question.yes_no);
  EXPECT_EQ(s.question.caption, "フェヌみぽ２フィルタ");
  const editor_state busy = session_->show_frame(1);
  EXPECT_TRUE(busy.busy);
  EXPECT_EQ(busy.frame, 0);
  // A stale answer changes nothing.
  EXPECT_EQ(session_->answer(s.question.id + 1, IDYES, "").question.id, s.question.id);

  const auto asked = std::chrono::steady_clock::now();
  // page_gone is called from a second thread 100 ms later, so the question is settled while this
  // thread is polling. The loop gives up after 5 seconds, and the test then fails instead of
  // hanging.
  auto gone = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session_->page_gone();
  });
  // Waits, as the page's next request would, until the question is settled.
  while (session_->state().question.kind != question_kind::none &&
         std::chrono::steady_clock::now() - asked < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  gone.get();
  EXPECT_EQ(session_->state().question.kind, question_kind::none);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  ASSERT_FALSE(platform_test::message_boxes().empty());
  // The log of message boxes shows the answer the filter got: No, so the table was not erased.
  EXPECT_EQ(platform_test::message_boxes().back().answer, IDNO);
  EXPECT_FALSE(session_->state().colour_table_unsaved);

  // A file dialog answered with a name; the filter then reports its error as a question.
  s = session_->press_button(BUTTON_LOAD_CORRECTIONS);
  ASSERT_EQ(s.question.kind, question_kind::open_file);
  EXPECT_EQ(s.question.default_name, "/tmp/fm2-editor-test/clip_HandWork.csv");
  // The folder does not exist, so the load fails and the filter's error message opens as the next
  // question of the same action. busy ends once that one is answered too.
  s = session_->answer(s.question.id, IDOK, "/nonexistent/folder/c.csv");
  ASSERT_EQ(s.question.kind, question_kind::message);
  EXPECT_NE(s.question.text.find("/nonexistent/folder/c.csv"), std::string::npos) << s.question.text;
  s = session_->answer(s.question.id, IDOK, "");
  EXPECT_EQ(s.question.kind, question_kind::none);
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(session_->show_frame(1).frame, 1);
}

// A stroke of pen pen along row y from x0 to x1, one move per pixel, as the page sends it.
std::vector<main_window_message> line_stroke(int pen, int x0, int x1, int y) {
  // Makes x1 - x0 + 1 dabs: the button down gives the first and each move one more, so 8 to 12
  // makes 5. With x0 equal to x1 the loop adds no move and one dab is left.
  std::vector<main_window_message> m = {key_message('0' + pen),
                                        mouse_message(WM_FILTER_MAIN_MOUSE_DOWN, x0, y, true, false, false, 1)};
  for (int x = x0 + 1; x <= x1; ++x) m.push_back(mouse_message(WM_FILTER_MAIN_MOUSE_MOVE, x, y, true, false, false, 1));
  m.push_back(mouse_message(WM_FILTER_MAIN_MOUSE_UP, x1, y, false, false, false, 1));
  return m;
}

TEST_F(EditorSessionTest, StrokesAreUndoneAndRedoneWholeAroundTheFiltersOwnUndo) {
  session_->set_controls({control_setting{true, 0, 1, ""}});
  session_->send_messages(line_stroke(3, 8, 12, 10));  // 5 records
  editor_state s = session_->send_messages(line_stroke(2, 8, 10, 15));  // 3 records
  ASSERT_EQ(s.step_count, 8);
  EXPECT_EQ(s.undo_strokes, 2);
  // The process number in the name keeps test runs going on at the same time out of each other's
  // file.
  session_->set_snapshot_path("/tmp/fm2-editor-test-records-" + std::to_string(getpid()) + ".csv");
  const std::string painted = session_->corrections_csv();
  EXPECT_EQ(std::count(painted.begin(), painted.end(), '\n'), 8) << painted;

  s = session_->undo_stroke();
  EXPECT_EQ(s.step_count, 5);
  // Redone on another frame and with another pen: the stroke's own come back.
  session_->show_frame(2);
  session_->send_messages({key_message('5')});
  s = session_->redo_stroke();
  EXPECT_EQ(s.step_count, 8);
  // The records return with their own frame and pen, while the session stays on what was chosen
  // since: pen 5 here and frame 2 below.
  EXPECT_EQ(s.track[6], 5);
  EXPECT_EQ(s.frame, 2);
  EXPECT_EQ(session_->corrections_csv(), painted);

  // A new stroke after an undo ends what could be redone.
  session_->undo_stroke();
  // 5 records are left after the undo and this stroke adds 2, making 7. Redo is emptied, and
  // calling it then changes nothing.
  s = session_->send_messages(line_stroke(4, 20, 21, 20));
  EXPECT_EQ(s.redo_strokes, 0);
  EXPECT_EQ(session_->redo_stroke().step_count, s.step_count);

  // Once the filter's own undo button took a record, U goes one record at a time.
  const int before = session_->press_button(BUTTON_UNDO).step_count;
  EXPECT_EQ(session_->state().undo_strokes, 0);
  EXPECT_EQ(session_->undo_stroke().step_count, before - 1);
}

TEST_F(EditorSessionTest, TheRecoveryCopyFollowsEveryStrokeASaveRetiresItALoadKeepsItAside) {
  char folder[] = "/tmp/fm2-recovery-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  recovery_files files;
  files.corrections = std::string(folder) + "/clip.fenumipo2-recovery.csv";
  files.colour_table = std::string(folder) + "/clip.fenumipo2-recovery.mipo2";
  session_->keep_recovery(files);
  session_->set_controls({control_setting{true, 0, 1, ""}});
  // The button goes down and is not released, so the stroke is still open when the state comes
  // back.
  editor_state s = session_->send_messages({mouse_message(WM_FILTER_MAIN_MOUSE_DOWN, 15, 15, true, false, false, 1)});
  EXPECT_TRUE(s.recovery_path.empty()) << "not while the stroke goes on";
  s = session_->send_messages({mouse_message(WM_FILTER_MAIN_MOUSE_UP, 15, 15, false, false, false, 1)});
  EXPECT_EQ(s.recovery_path, files.corrections);
  EXPECT_EQ(s.recovery_steps, 1);
  EXPECT_TRUE(s.question.kind == question_kind::none) << "the page is not asked for the copy's name";

  s = session_->press_button(BUTTON_SAVE_CORRECTIONS);
  ASSERT_EQ(s.question.kind, question_kind::save_file);
  s = session_->answer(s.question.id, IDOK, std::string(folder) + "/saved.csv");
  EXPECT_FALSE(s.corrections_unsaved);
  EXPECT_TRUE(s.recovery_path.empty());
  EXPECT_NE(access(files.corrections.c_str(), F_OK), 0) << "what it held is in the saved file";

  // A load over unsaved work keeps that work aside, under the time of its copy.
  s = session_->send_messages(line_stroke(1, 16, 16, 16));
  // The project now has 2 records, one of them in saved.csv. Loading brings the count back to 1,
  // and the second survives in the copy put aside.
  ASSERT_EQ(s.recovery_path, files.corrections);
  s = session_->press_button(BUTTON_LOAD_CORRECTIONS);
  s = session_->answer(s.question.id, IDOK, std::string(folder) + "/saved.csv");
  EXPECT_EQ(s.step_count, 1);
  EXPECT_TRUE(s.recovery_path.empty());
  EXPECT_NE(access(files.corrections.c_str(), F_OK), 0);
  // rfind with position 0 tests for a prefix. The hyphen after "recovery" tells a copy put aside
  // from the running ones, whose names go on with a dot.
  std::vector<std::string> aside;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("clip.fenumipo2-recovery-", 0) == 0) aside.push_back(std::string(folder) + "/" + e->d_name);
    closedir(d);
  }
  ASSERT_EQ(aside.size(), 1u);
  std::remove(aside[0].c_str());

  // A stroke that records colours keeps a copy of the colour table.
  session_->set_controls({control_setting{true, 1, 1, ""}});
  s = session_->send_messages({mouse_message(WM_FILTER_MAIN_MOUSE_DOWN, 5, 10, true, false, false, 1),
                               mouse_message(WM_FILTER_MAIN_MOUSE_UP, 5, 10, false, false, false, 1)});
  EXPECT_TRUE(s.colour_table_unsaved);
  EXPECT_EQ(s.recovery_table_path, files.colour_table);
  EXPECT_EQ(access(files.colour_table.c_str(), F_OK), 0);
  std::remove(files.colour_table.c_str());
  // Recording is turned off again so that the next stroke adds a correction, which is what calls
  // for a copy of the corrections.
  session_->set_controls({control_setting{true, 1, 0, ""}});

  // A copy that cannot be written is reported, and nobody is asked.
  session_->keep_recovery(recovery_files{std::string(folder) + "/missing/c.csv", "", "", "", 0});
  s = session_->send_messages(line_stroke(1, 15, 15, 15));
  EXPECT_TRUE(s.question.kind == question_kind::none);
  EXPECT_TRUE(s.recovery_path.empty());
  // rmdir needs the folder empty; the copy put aside and the colour table's copy were removed
  // above.
  std::remove((std::string(folder) + "/saved.csv").c_str());
  rmdir(folder);
}

}  // namespace
