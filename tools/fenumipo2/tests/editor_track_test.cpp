// The editor's follow of the fill points of its current frame, in process: the followed log
// goes into the filter as one step, and its undo puts back the log from before it.
#include <gtest/gtest.h>

#include "plugin/buttons.h"
#include "tools/fenumipo2/editor_session.h"

namespace {

// A box outlined two pixels thick that moves 3 pixels right a frame.
rgb_image moving_box(int n) {
  rgb_image f;
  f.resize(48, 30);
  std::fill(f.rgb.begin(), f.rgb.end(), 250);
  // Frame n has its outline from column 5 + 3n to 30 + 3n: 5 to 30 in frame 0 and 14 to 39 in
  // frame 3, which still fits the 48 columns.
  const int left = 5 + 3 * n;
  for (int y = 5; y <= 24; ++y)
    for (int x = left; x <= left + 25; ++x)
      if (x <= left + 1 || x >= left + 24 || y <= 6 || y >= 23) f.at(x, y)[0] = f.at(x, y)[1] = f.at(x, y)[2] = 20;
  return f;
}

class EditorFollowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_ = std::make_unique<plugin_runner>(FM2_PLUGIN_PATH);
    plugin_->start("/tmp/fm2-editor-test/clip.avi", 0);
    // Track bar 8 at 0 switches hole filling off, which could otherwise fill so small a picture
    // without any click.
    plugin_->apply({control_setting{false, 8, 0, ""}});
    std::vector<rgb_image> frames;
    for (int n = 0; n < 4; ++n) frames.push_back(moving_box(n));
    session_ = std::make_unique<editor_session>(*plugin_, std::move(frames), 0);
  }
  void TearDown() override {
    // The session was built on *plugin_, so it has to go before the plug-in does.
    session_.reset();
    plugin_.reset();
  }
  // A fill point at (x, y) of the current frame lasting `further` more frames.
  editor_state click(int x, int y, int further) {
    // Track bar 7 is the duration and has to be set before the press that makes the point: 3 at
    // frame 0 covers frames 0 to 3.
    session_->set_controls({control_setting{true, 0, 1, ""}, control_setting{false, 7, further, ""}});
    return session_->send_messages({mouse_message(WM_FILTER_MAIN_MOUSE_DOWN, x, y, true, false, false, 1),
                                    mouse_message(WM_FILTER_MAIN_MOUSE_UP, x, y, false, false, false, 1)});
  }

  std::unique_ptr<plugin_runner> plugin_;
  std::unique_ptr<editor_session> session_;
};

TEST_F(EditorFollowTest, FollowLoadsOnePointPerFrameAndUndoPutsTheClickBack) {
  ASSERT_EQ(click(10, 15, 3).step_count, 1);
  // The follow is asked for at frame 2, inside the point's range of 0 to 3, yet the path below has
  // four steps: it covers the range from its start, not from the current frame.
  session_->show_frame(2);
  auto outcome = std::make_shared<follow_outcome>();
  editor_state s = session_->follow_fill_points(outcome);
  ASSERT_TRUE(outcome->done) << outcome->error;
  EXPECT_EQ(outcome->frame, 2);
  ASSERT_EQ(outcome->points.size(), 1u);
  const followed_point& p = outcome->points[0];
  EXPECT_EQ(p.end, follow_end::range_end);
  ASSERT_EQ(p.path.size(), 4u);
  for (const path_step& step : p.path) {
    // Frame 3 takes x from 17 to 37. A point left at 10 would already fail in frame 1, where x
    // must be above 10.
    EXPECT_GT(step.x, 5 + 3 * step.frame + 2) << "frame " << step.frame;
    EXPECT_LT(step.x, 5 + 3 * step.frame + 24) << "frame " << step.frame;
  }
  EXPECT_EQ(s.step_count, 4);
  EXPECT_TRUE(s.corrections_unsaved);
  EXPECT_EQ(s.frame, 2);
  EXPECT_GT(session_->following_progress().total, 0);

  outcome = std::make_shared<follow_outcome>();
  s = session_->undo_follow(outcome);
  EXPECT_TRUE(outcome->done) << outcome->error;
  EXPECT_EQ(s.step_count, 1);
  // A new outcome keeps the done flag of the first undo from being read as the result of the
  // second.
  outcome = std::make_shared<follow_outcome>();
  session_->undo_follow(outcome);
  EXPECT_FALSE(outcome->done);
  EXPECT_EQ(outcome->error, "nothing followed to undo");
}

TEST_F(EditorFollowTest, UndoWaitsForLaterCorrectionsAndAFrameWithoutPointsSaysSo) {
  auto outcome = std::make_shared<follow_outcome>();
  session_->follow_fill_points(outcome);
  EXPECT_FALSE(outcome->done);
  EXPECT_NE(outcome->error.find("no fill point active at frame 0"), std::string::npos) << outcome->error;

  click(10, 15, 3);
  outcome = std::make_shared<follow_outcome>();
  ASSERT_EQ(session_->follow_fill_points(outcome).step_count, 4);
  ASSERT_TRUE(outcome->done) << outcome->error;
  // This click is a fifth step on top of the four followed ones. Putting the old log back now
  // would lose it, so the undo is refused and the count stays at 5 until the click itself is
  // undone.
  click(40, 4, 0);
  outcome = std::make_shared<follow_outcome>();
  editor_state s = session_->undo_follow(outcome);
  EXPECT_FALSE(outcome->done);
  EXPECT_NE(outcome->error.find("changed since the follow"), std::string::npos) << outcome->error;
  EXPECT_EQ(s.step_count, 5);
  s = session_->press_button(BUTTON_UNDO);
  outcome = std::make_shared<follow_outcome>();
  s = session_->undo_follow(outcome);
  EXPECT_TRUE(outcome->done) << outcome->error;
  EXPECT_EQ(s.step_count, 1);
}

}  // namespace
