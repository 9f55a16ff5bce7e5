// The painting panel in the module as the host loads it: RegisterPlugin's window (a stand-in
// natively, the real window under Wine) driven by messages at image positions computed from
// its view, against our general host: records as the painting core makes them, one Undo step
// per stroke, the picture of the cursor's frame with the result of every dab at once, the
// capacity, the message line and the threads events come on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "aviutl2/panel_window.h"
#include "correction/painting.h"
#include "correction/record_blocks.h"
#include "host/filter2_host.h"
#include "host/general_host.h"
#include "tests/filter2_support.h"

#if !defined(_WIN32) && !defined(FM2_TESTS_WITHOUT_1X)
#include "plugin/correction_store.h"
#include "plugin/filter_settings.h"
#include "tests/painting_support.h"
#endif

namespace {

constexpr int PANEL_WIDTH = 400;
// Leaves a 400 × 300 area for the picture under the controls, so the 160 × 120 cel fits it exactly
// at zoom 2.5 in both directions.
constexpr int PANEL_HEIGHT = PANEL_CONTROL_STRIP + 300;
constexpr int CEL_WIDTH = 160;
constexpr int CEL_HEIGHT = 120;

struct image_point {
  int x;
  int y;
};

// The panel's window as the host holds it: messages in, its state out.
class panel_driver {
 public:
  // Takes the handle the module registered; the driver does not own it and does not destroy the
  // window.
  explicit panel_driver(general2::WindowHandle handle) : handle_(handle) {}

  // A message as the window would get it: posted and dispatched on Windows, sent to the stand-in.
  void deliver(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
#if defined(_WIN32)
    PostMessageW(hwnd(), message, wparam, lparam);
    // A posted message waits in the queue, so it is run here to let the caller read its effect
    // straight after deliver().
    pump();
#else
    stand_in()->send(stand_in(), message, wparam, lparam);
#endif
  }

  // Runs what was posted to the panel's thread (this one).
  int pump() {
#if defined(_WIN32)
    MSG msg;
    int n = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      ++n;
    }
    return n;
#else
    return stand_in()->pump(stand_in());
#endif
  }

  // Asks the panel to fill a panel_state on this stack. That works because the query is sent, not
  // posted: it has returned before s goes out of scope. Its bgra member is a pointer to the
  // picture, not a copy, so use shown() to keep the pixels.
  panel_state state() {
    panel_state s;
#if defined(_WIN32)
    SendMessageW(hwnd(), panel_message::QUERY, 0, reinterpret_cast<LPARAM>(&s));
#else
    stand_in()->send(stand_in(), panel_message::QUERY, 0, reinterpret_cast<std::intptr_t>(&s));
#endif
    return s;
  }

  // A control set to value (a check 0 or 1, a list's entry, a field's number) or pressed.
  void command(int id, int value = 0) {
#if defined(_WIN32)
    HWND control = GetDlgItem(hwnd(), id);
    if (id == CONTROL_RECORD_CORRECTIONS || id == CONTROL_RECORD_COLOURS) {
      // CheckDlgButton changes the box without notifying the parent, so the click is sent
      // separately, after the state it reports is in place.
      CheckDlgButton(hwnd(), id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
      SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    } else if (id == CONTROL_PEN_SIZE || id == CONTROL_VIEW) {
      // The pen list starts at entry 0 for size 1, so size 3 selects entry 2; the view's value is
      // already an entry number. CB_SETCURSEL sends no CBN_SELCHANGE, hence the message that
      // follows.
      SendMessageW(control, CB_SETCURSEL, id == CONTROL_PEN_SIZE ? value - 1 : value, 0);
      SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    } else if (id == CONTROL_PEN_DURATION || id == CONTROL_OPACITY) {
      SetDlgItemInt(hwnd(), id, static_cast<UINT>(value), TRUE);  // the field tells the window
    } else {
      SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    }
    pump();
#else
    stand_in()->send(stand_in(), panel_message::COMMAND, static_cast<std::uintptr_t>(id), value);
#endif
  }

  void key(int code, bool control = false) {
#if defined(_WIN32)
    // A real WM_KEYDOWN does not carry Ctrl, so the thread's key state is changed instead. It has
    // to stay changed until pump() has dispatched the messages, and is then put back so later keys
    // are not read with Ctrl.
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE was = keys[VK_CONTROL];
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(hwnd(), WM_KEYDOWN, static_cast<WPARAM>(code), 1);
    PostMessageW(hwnd(), WM_KEYUP, static_cast<WPARAM>(code), 1 | 0xC0000000u);
    pump();
    keys[VK_CONTROL] = was;
    SetKeyboardState(keys);
#else
    stand_in()->send(stand_in(), panel_message::KEY_DOWN, static_cast<std::uintptr_t>(code), control ? 0x100 : 0);
    stand_in()->send(stand_in(), panel_message::KEY_UP, static_cast<std::uintptr_t>(code), 0);
#endif
  }

  void wheel(int delta, int x, int y) {
#if defined(_WIN32)
    POINT p{x, y};
    ClientToScreen(hwnd(), &p);
    deliver(panel_message::WHEEL, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16, position(p.x, p.y));
#else
    deliver(panel_message::WHEEL, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16, position(x, y));
#endif
  }

  // Packs x into the low word and y into the high word. The cast to 16 bits keeps a negative x
  // from spilling into y: -1 becomes 0xFFFF and the high word stays as given.
  static std::intptr_t position(int x, int y) {
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                                      static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
  }

  // The client point at the middle of an image pixel, from the panel's view.
  std::intptr_t at(image_point p) {
    // The view is asked for at each call, so points remain right after a zoom or pan. At zoom 2.5
    // with origin 0, pixel 40 gives floor(40.5 * 2.5) = 101, and 101 / 2.5 = 40.4 falls in pixel
    // 40 again.
    const panel_state s = state();
    return position(static_cast<int>(std::floor(s.origin_x + (p.x + 0.5) * s.zoom)),
                    static_cast<int>(std::floor(s.origin_y + (p.y + 0.5) * s.zoom)));
  }

  // Press at the first point, moves through the others, release at the last.
  void stroke(const std::vector<image_point>& points, bool control = false) {
    // Needs at least one point, since the release uses points.back(). One point gives a press and
    // a release with no move between them.
    const std::uintptr_t keys = panel_message::LEFT_BUTTON | (control ? panel_message::CONTROL_KEY : 0);
    for (std::size_t i = 0; i < points.size(); ++i)
      deliver(i == 0 ? panel_message::LEFT_DOWN : panel_message::MOUSE_MOVE, keys, at(points[i]));
    // The left button is already up in the keys of its own release; only Ctrl is passed on.
    deliver(panel_message::LEFT_UP, control ? panel_message::CONTROL_KEY : 0, at(points.back()));
  }

#if defined(_WIN32)
  HWND hwnd() const { return static_cast<HWND>(handle_); }
#else
  panel_stand_in* stand_in() const { return static_cast<panel_stand_in*>(handle_); }
#endif

 private:
  // An HWND on Windows, a panel_stand_in pointer elsewhere; hwnd() and stand_in() cast it back.
  general2::WindowHandle handle_;
};

// The module loaded through RegisterPlugin, one object on layer 2 from frame 10 to 200 with
// the effect, the cursor at frame 12 (object frame 2; the records count frame 5, the effect's
// CSVフレーム補正 being 3), and the host's renders running the filter on a cel.
class panel_setup {
 public:
  // Has to run in SetUp: a failed ASSERT only leaves this function, but GoogleTest then skips the
  // test body and still calls TearDown.
  void start() {
    std::string error;
    ASSERT_TRUE(host.load(FM2_GENERAL_PLUGIN_PATH, error, filter2_entry::register_plugin)) << error;
    general = host.general();
    ASSERT_NE(general, nullptr);
    ASSERT_EQ(general->window_handles.size(), 1u);
    driver = std::make_unique<panel_driver>(general->window_handles[0]);
#if defined(_WIN32)
    // The host's side of docking: the popup becomes a child of a window of the host's.
    frame_window = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, PANEL_WIDTH + 40, PANEL_HEIGHT + 60,
                                   nullptr, nullptr, nullptr, nullptr);
    HWND panel = driver->hwnd();
    // SetParent does not change the style bits, so WS_POPUP is exchanged for WS_CHILD by hand
    // before it; SWP_FRAMECHANGED below makes the new style take effect.
    SetWindowLongPtrW(panel, GWL_STYLE, (GetWindowLongPtrW(panel, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
    SetParent(panel, frame_window);
    SetWindowPos(panel, nullptr, 0, 0, PANEL_WIDTH, PANEL_HEIGHT, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    // The window gets its size as a docked client would.
    driver->deliver(WM_SIZE, SIZE_RESTORED, panel_driver::position(PANEL_WIDTH, PANEL_HEIGHT));
#else
    driver->deliver(panel_message::SIZE, 0, panel_driver::position(PANEL_WIDTH, PANEL_HEIGHT));
#endif

    auto object = std::make_unique<general_object>();
    object->layer = 2;
    object->start = 10;
    object->end = 200;
    general_effect effect = effect_declared_by(host);
    // The correction is set here for the panel, which reads the object, and again below on the
    // filter instance that renders. Both must agree, or the panel would store records at a frame
    // the render doesn't use: 12 - 10 + 3 = 5.
    effect.values[u"CSVフレーム補正"] = "3";
    effect.values[u"手動修正CSV"] = "";
    object->effects.push_back(effect);
    // Taken before the move below empties the local pointer; the object itself stays where it is,
    // so focus remains valid.
    general->focus = object.get();
    general->objects.push_back(std::move(object));
    general->info.frame = 12;

    // A filter instance apart from the object's stored values. Its layer and span repeat the
    // object's, and the callback below brings the stored data over at each render.
    filter_effect = host.create_effect();
    filter_effect->layer = 2;
    filter_effect->span_start = 10;
    filter_effect->span_end = 200;
    host.set_check(filter_effect, "*塗潰しポイント確認", true);
    host.set_track(filter_effect, "CSVフレーム補正", 3);
    // Stands for the host's render of an object. It captures this, so the panel_setup must stay in
    // place as long as the host can render.
    general->render_object = [this](general2::Object* o, int frame, rgba_image& picture) {
      const general_object* object = reinterpret_cast<const general_object*>(o);
      if (object == nullptr || object->effects.empty()) return false;
      // Copies the data items from the project into the filter instance, so that the render works
      // on the records the panel has just stored.
      for (const auto& item : object->effects[0].data) filter_effect->data[host.index_of(utf8_of(item.first))] = item.second;
      // The filter changes the picture in place, so each render starts from a fresh cel at the
      // object's own frame: project frame 12 gives 2.
      picture = make_cel(cel_width, cel_height, 3, frame - object->start);
      const bool answer = host.process(filter_effect, picture, frame - object->start);
      // Kept whatever the filter answers, for comparing the panel's picture with the host's.
      last_render = picture;
      return answer;
    };
  }

  void stop() {
    // The host shuts down first: destroying the frame window would also destroy the panel, its
    // child, while the module still used it.
    host.shutdown();
#if defined(_WIN32)
    if (frame_window != nullptr) DestroyWindow(frame_window);
#endif
  }

  // Tells the panel the focus changed, and runs what that sets going.
  void follow() {
    general->fire_event(general2::EVENT_FOCUS_OBJECT_CHANGED);
    driver->pump();  // reads the effect and asks for the picture
    driver->pump();  // the filter's picture arrives
  }

  // Goes by position, not by focus, so the stored data can still be read while no object is
  // focused.
  general_effect& effect() { return general->objects[0]->effects[0]; }

  // Reads the records back from the effect's data items, the way the project holds them, and not
  // from the panel's own state.
  std::vector<correction_record> project_records() {
    // Value-initialised, so a block the project has no data for yet stays zero and unpacks as no
    // records.
    auto blocks = std::make_unique<record_blocks>();
    for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
      // Block 0 is stored under the name ending in 1. operator[] adds a missing item as an empty
      // vector, which copies nothing.
      const std::vector<unsigned char>& data = effect().data[u"手動修正データ" + utf16_of(std::to_string(b + 1))];
      std::memcpy(blocks->bytes[b], data.data(), data.size());
    }
    std::vector<correction_record> records(RECORD_BLOCKS_CAPACITY);
    int count = 0;
    EXPECT_NE(unpack_record_blocks(*blocks, records.data(), count), record_blocks_state::damaged);
    records.resize(static_cast<std::size_t>(count));
    return records;
  }

  // The host's picture in the panel's byte order.
  static std::vector<unsigned char> as_bgra(const rgba_image& image) {
    // Red and blue change places, and alpha is written as 255 whatever the image holds, because
    // the comparisons also cover the fourth byte.
    std::vector<unsigned char> bytes(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      bytes[4 * i] = image.pixels[i].b;
      bytes[4 * i + 1] = image.pixels[i].g;
      bytes[4 * i + 2] = image.pixels[i].r;
      bytes[4 * i + 3] = 255;
    }
    return bytes;
  }

  // Copies the pixels out, so a picture taken before a stroke can be compared with the one after
  // it. Empty while the panel has no picture.
  static std::vector<unsigned char> shown(const panel_state& s) {
    if (s.bgra == nullptr) return {};
    return std::vector<unsigned char>(s.bgra, s.bgra + static_cast<std::size_t>(s.width) * s.height * 4);
  }

  // Counts exact matches of the name in the host's list of calls.
  int calls_of(const std::string& slot) const {
    int n = 0;
    for (const std::string& call : general->calls) n += call == slot;
    return n;
  }

  filter2_host host;
  general_host* general = nullptr;
  filter2_effect* filter_effect = nullptr;
  std::unique_ptr<panel_driver> driver;
  // Changes with each render, so a test that needs an earlier picture has to copy it first.
  rgba_image last_render;
  // Read at each render: a test that wants another cel size sets it before follow().
  int cel_width = CEL_WIDTH;
  int cel_height = CEL_HEIGHT;
#if defined(_WIN32)
  HWND frame_window = nullptr;
#endif
};

// Each test loads the module into a host of its own, so records, undo steps and pass counts start
// afresh.
class PaintingPanel : public ::testing::Test {
 protected:
  void SetUp() override { setup.start(); }
  void TearDown() override { setup.stop(); }

  // The same strokes straight to the painting core: press, moves, each point one dab.
  struct core_stroke {
    int pen_size;
    int duration;
    bool control;
    std::vector<image_point> points;
  };
  // Makes the expected records. The frame is the one records count in (5 in the usual setup), not
  // the project's. No points are added between those given, so joined lines have to be written out
  // by the caller.
  static std::vector<correction_record> core_records(const std::vector<core_stroke>& strokes, int frame) {
    // Room for 64 dabs in all; beyond that paint() refuses and the expected list would come out
    // short without an error here.
    std::vector<correction_record> storage(64);
    painting_context ctx;
    ctx.log.records = storage.data();
    ctx.log.capacity = 64;
    for (const core_stroke& s : strokes) {
      painting_settings settings;
      settings.record_corrections = true;
      settings.pen_size = s.pen_size;
      settings.pen_duration = s.duration;
      for (const image_point& p : s.points) {
        pointer_event event;
        event.left_button = true;
        event.control = s.control;
        event.frame = frame;
        event.x = p.x;
        event.y = p.y;
        paint(ctx, settings, event);
      }
    }
    storage.resize(static_cast<std::size_t>(ctx.log.count));
    return storage;
  }

  // Pen and duration are set before each stroke. The pen goes through the digit keys, so the size
  // must be 1 to 5.
  void paint_strokes(const std::vector<core_stroke>& strokes) {
    for (const core_stroke& s : strokes) {
      setup.driver->key('0' + s.pen_size);
      setup.driver->command(CONTROL_PEN_DURATION, s.duration);
      setup.driver->stroke(s.points, s.control);
    }
  }

  panel_setup setup;
};

// Compares what a stroke decides and leaves vanish_frame out. The sizes are checked first, so b[i]
// is in range.
bool same_records(const std::vector<correction_record>& a, const std::vector<correction_record>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].frame != b[i].frame || a[i].duration != b[i].duration || a[i].pen_code != b[i].pen_code || a[i].x != b[i].x ||
        a[i].y != b[i].y)
      return false;
  return true;
}

TEST_F(PaintingPanel, RegistersItsWindowAndHearsTheHostsEventsOnlyByPosting) {
  general_host& general = *setup.general;
  EXPECT_EQ(general.window_clients, std::vector<std::u16string>{u"フェヌみぽ２"});
  std::vector<int> types;
  for (const general_event_listener& l : general.listeners) types.push_back(l.type);
  // One listener for each of the four event types, in the order they were registered.
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 4}));

  // The event thread only posts: nothing is read or rendered until the panel's thread runs it.
  for (int type : {1, 2, 3, 4}) general.fire_event(type);
  EXPECT_EQ(setup.calls_of("call_read_section_param"), 0);
  EXPECT_EQ(general.renders, 0);
  EXPECT_FALSE(setup.driver->state().has_effect);

  // This pump reads the effect and has the host render; natively the filter's picture needs the
  // next one.
  setup.driver->pump();
  panel_state s = setup.driver->state();
  EXPECT_TRUE(s.has_effect);
  EXPECT_GE(general.renders, 1);
  EXPECT_FALSE(general.rendered_inside_section);
  // The filter handed its picture over on the render's thread; it shows once the panel runs
  // the post (a window's message loop runs it in the same pump).
#if !defined(_WIN32)
  EXPECT_EQ(s.bgra, nullptr);
#endif
  setup.driver->pump();
  s = setup.driver->state();
  ASSERT_NE(s.bgra, nullptr);
  EXPECT_EQ(s.width, CEL_WIDTH);
  EXPECT_EQ(s.height, CEL_HEIGHT);
  // The panel's own pass gives what the host rendered, and the view fits the picture.
  EXPECT_EQ(panel_setup::shown(s), panel_setup::as_bgra(setup.last_render));
  // Both directions agree: 400 / 160 and 300 / 120 are 2.5, so no margin is left and the picture
  // starts right below the controls.
  EXPECT_DOUBLE_EQ(s.zoom, 2.5);
  EXPECT_DOUBLE_EQ(s.origin_y, PANEL_CONTROL_STRIP);
}

TEST_F(PaintingPanel, StrokesAreStoredAsTheCoreMakesThemOneUndoStepEachAndShownAtOnce) {
  setup.follow();
  const std::vector<unsigned char> before = panel_setup::shown(setup.driver->state());
  const int passes_before = setup.driver->state().passes_run;
  const int renders_before = setup.general->renders;

  // The first dab: the panel shows the fill point before the host renders anything.
  setup.driver->key('1');
  setup.driver->command(CONTROL_PEN_DURATION, 40);
  // Only the press, with the release held back, so that the state read next belongs to an
  // unfinished stroke.
  setup.driver->deliver(panel_message::LEFT_DOWN, panel_message::LEFT_BUTTON, setup.driver->at({40, 30}));
  panel_state s = setup.driver->state();
  EXPECT_EQ(s.passes_run, passes_before + 1);
  EXPECT_EQ(setup.general->renders, renders_before);
  EXPECT_NE(panel_setup::shown(s), before);
  setup.driver->deliver(panel_message::LEFT_UP, 0, setup.driver->at({40, 30}));

  // The repeated point (11, 10) is stored once, so the strokes give 1, 3 and 3 records.
  const std::vector<core_stroke> rest = {{4, 0, true, {{10, 10}, {11, 10}, {11, 10}, {12, 11}}},
                                         {2, 7, false, {{60, 50}, {61, 50}, {62, 50}}}};
  paint_strokes(rest);
  std::vector<core_stroke> all = {{1, 40, false, {{40, 30}}}};
  all.insert(all.end(), rest.begin(), rest.end());
  const std::vector<correction_record> stored = setup.project_records();
  EXPECT_TRUE(same_records(stored, core_records(all, 5)));
  EXPECT_EQ(setup.general->undo_steps.size(), 3u);
  // steps counts records, not strokes: 7 here against 3 undo steps.
  EXPECT_EQ(setup.driver->state().steps, static_cast<int>(stored.size()));

  // After the stroke the host renders the new records; the panel shows that render.
  setup.driver->pump();
  s = setup.driver->state();
  EXPECT_GT(setup.general->renders, renders_before);
  EXPECT_EQ(panel_setup::shown(s), panel_setup::as_bgra(setup.last_render));
  EXPECT_FALSE(setup.general->rendered_inside_section);

  // The host's Undo takes back one stroke at a time.
  ASSERT_TRUE(setup.general->undo());
  // The last stroke held three dabs, so 4 of the 7 records remain.
  EXPECT_EQ(setup.project_records().size(), stored.size() - 3);
}

TEST_F(PaintingPanel, LinesAreJoinedAlongThePointersPathAndFillPointsAreNot) {
  setup.follow();
  setup.driver->key('3');
  setup.driver->stroke({{20, 20}, {26, 20}});  // one move of six pixels
  setup.driver->key('5');
  setup.driver->stroke({{20, 40}, {32, 46}});
  setup.driver->key('1');
  setup.driver->stroke({{50, 50}, {56, 50}});
  std::vector<image_point> pen3, pen5;
  for (int x = 20; x <= 26; ++x) pen3.push_back({x, 20});
  // Pen 5 sets a dab every 3 pixels along the longer axis: 12 pixels across make 4 steps. The y
  // values are rounded half up, 40, 41.5, 43, 44.5, 46 giving 40, 42, 43, 45, 46. Pen 3 above has
  // a dab on each pixel, and pen 1 keeps just the two points it was given.
  for (int i = 0; i <= 4; ++i) pen5.push_back({20 + 3 * i, static_cast<int>(std::floor(40 + 6.0 * i / 4 + 0.5))});
  const std::vector<correction_record> expected =
      core_records({{3, 0, false, pen3}, {5, 0, false, pen5}, {1, 0, false, {{50, 50}, {56, 50}}}}, 5);
  EXPECT_TRUE(same_records(setup.project_records(), expected));

  // The picture is made once for the dabs of one move.
  setup.driver->key('3');
  const int passes = setup.driver->state().passes_run;
  setup.driver->deliver(panel_message::LEFT_DOWN, panel_message::LEFT_BUTTON, setup.driver->at({20, 100}));
  setup.driver->deliver(panel_message::MOUSE_MOVE, panel_message::LEFT_BUTTON, setup.driver->at({60, 100}));
  // One pass for the press and one for the 40-pixel move, however many dabs the move was filled
  // with.
  EXPECT_EQ(setup.driver->state().passes_run, passes + 2);
  setup.driver->deliver(panel_message::LEFT_UP, 0, setup.driver->at({60, 100}));
}

TEST_F(PaintingPanel, UndoTakesBackTheLastStrokeWholeInOneStep) {
  setup.follow();
  setup.driver->key('2');
  setup.driver->stroke({{30, 30}, {31, 30}, {32, 31}});
  setup.driver->key('3');
  setup.driver->stroke({{70, 70}, {71, 70}});
  const std::vector<correction_record> both = setup.project_records();
  ASSERT_EQ(both.size(), 5u);

  setup.driver->key('U');
  EXPECT_EQ(setup.project_records().size(), 3u);
  // Undo in the panel is itself an edit the host can undo: two strokes and one undo make three
  // steps.
  EXPECT_EQ(setup.general->undo_steps.size(), 3u);
  setup.driver->key('Z', true);  // Ctrl+Z in the panel
  EXPECT_EQ(setup.project_records().size(), 0u);
  setup.driver->key('U');
  // Nothing was left to undo, so the count stays at the 4 that Ctrl+Z brought it to, and no empty
  // step is added.
  EXPECT_EQ(setup.general->undo_steps.size(), 4u);
  EXPECT_NE(std::u16string(setup.driver->state().message).find(u"No stroke to undo"), std::u16string::npos);

  // The host's Undo brings the records back exactly.
  ASSERT_TRUE(setup.general->undo());
  ASSERT_TRUE(setup.general->undo());
  EXPECT_TRUE(same_records(setup.project_records(), both));
}

TEST_F(PaintingPanel, ClearsThisFramesFillPointsAndTheExtinctionRecordInOneStepEach) {
  setup.follow();
  setup.driver->key('1');
  setup.driver->stroke({{20, 20}});
  setup.driver->stroke({{40, 40}});
  setup.driver->key('3');
  setup.driver->stroke({{60, 60}, {61, 60}});
  const std::size_t steps = setup.general->undo_steps.size();
  // Takes out both pen 1 records in a single step, although they came from two strokes, and leaves
  // the two dabs of the line.
  setup.driver->command(CONTROL_CLEAR_FILL_POINTS);
  const std::vector<correction_record> left = setup.project_records();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].pen_code, 3);
  EXPECT_EQ(setup.general->undo_steps.size(), steps + 1);

  setup.driver->command(CONTROL_CLEAR_EXTINCTION);
  // The button leaves the records alone and signals through a data item of its own, whose first
  // byte is 1 after one press.
  const std::vector<unsigned char>& clears = setup.effect().data[u"自動消滅クリア"];
  ASSERT_EQ(clears.size(), 4u);
  EXPECT_EQ(clears[0], 1);
  EXPECT_EQ(setup.general->undo_steps.size(), steps + 2);
  EXPECT_EQ(setup.project_records().size(), 2u);
}

TEST_F(PaintingPanel, AStrokePastTheCapacityIsRefusedWithAMessageAndNothingIsLost) {
  // Leaves room for exactly one more record. The changing x keeps neighbouring records different
  // and inside the cel.
  std::vector<correction_record> full(RECORD_BLOCKS_CAPACITY - 1);
  for (std::size_t i = 0; i < full.size(); ++i)
    full[i] = correction_record{0, 0, 2, static_cast<std::int16_t>(i % 150), 1, VANISH_NEVER};
  auto blocks = std::make_unique<record_blocks>();
  // Stored in the effect before follow(), which is when the panel reads it.
  ASSERT_TRUE(pack_record_blocks(full.data(), static_cast<int>(full.size()), *blocks));
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
    setup.effect().data[u"手動修正データ" + utf16_of(std::to_string(b + 1))].assign(blocks->bytes[b],
                                                                                  blocks->bytes[b] + RECORD_BLOCK_BYTES);
  const auto data_before = setup.effect().data;
  setup.follow();
  const std::vector<unsigned char> picture_before = panel_setup::shown(setup.driver->state());

  setup.driver->key('3');
  setup.driver->stroke({{5, 100}, {6, 100}, {7, 100}});
  const panel_state s = setup.driver->state();
  EXPECT_NE(std::u16string(s.message).find(u"10912"), std::u16string::npos);
  // The stroke goes in whole or not at all: its first dab would have fitted, but is taken back
  // with the other two.
  EXPECT_EQ(s.steps, RECORD_BLOCKS_CAPACITY - 1);
  EXPECT_TRUE(setup.general->undo_steps.empty());
  EXPECT_EQ(setup.effect().data, data_before);
  // The picture no longer shows the dabs taken back.
  EXPECT_EQ(panel_setup::shown(s), picture_before);
  // One that fits still goes in.
  setup.driver->stroke({{5, 110}});
  EXPECT_EQ(setup.project_records().size(), static_cast<std::size_t>(RECORD_BLOCKS_CAPACITY));
}

TEST_F(PaintingPanel, NoFocusedObjectAndAHostWritingOutputAreSaidAndNothingIsStored) {
  setup.follow();
  // Set after follow(), so the panel already has its effect and picture, and the state of the host
  // is the only thing in the way.
  setup.general->edit_state = general2::EDIT_STATE_OUTPUT;
  setup.driver->stroke({{20, 20}});
  EXPECT_NE(std::u16string(setup.driver->state().message).find(u"writing output"), std::u16string::npos);
  EXPECT_TRUE(setup.project_records().empty());
  setup.general->edit_state = general2::EDIT_STATE_EDITING;
  // Once the output is written, painting works and the message goes.
  setup.driver->stroke({{22, 22}});
  EXPECT_EQ(std::u16string(setup.driver->state().message), u"");
  ASSERT_EQ(setup.project_records().size(), 1u);
  // Empties the log again, so the checks for the missing object can expect no records.
  setup.driver->key('U');
  EXPECT_TRUE(setup.project_records().empty());

  // Only the focus is dropped; the object stays in the project, so its records can still be
  // checked and the focus given back below.
  setup.general->focus = nullptr;
  setup.follow();
  panel_state s = setup.driver->state();
  EXPECT_FALSE(s.has_effect);
  EXPECT_EQ(s.bgra, nullptr);
  EXPECT_NE(std::u16string(s.message).find(u"No object"), std::u16string::npos);
  const std::size_t steps = setup.general->undo_steps.size();
  setup.driver->stroke({{20, 20}});
  EXPECT_EQ(setup.general->undo_steps.size(), steps);
  EXPECT_TRUE(setup.project_records().empty());

  // Focus back: the message goes and painting works again.
  setup.general->focus = setup.general->objects[0].get();
  setup.follow();
  setup.driver->stroke({{20, 20}});
  EXPECT_EQ(std::u16string(setup.driver->state().message), u"");
  EXPECT_EQ(setup.project_records().size(), 1u);
}

TEST_F(PaintingPanel, ACursorPastTheObjectShowsAndPaintsItsLastFrame) {
  setup.general->info.frame = 250;  // the object ends at 200
  setup.follow();
  ASSERT_NE(setup.driver->state().bgra, nullptr);
  // The last frame counted from the object's start: 200 - 10 = 190. View 2 shows the source, which
  // must then be the cel of that frame.
  const rgba_image last = make_cel(CEL_WIDTH, CEL_HEIGHT, 3, 190);
  setup.driver->command(CONTROL_VIEW, 2);
  EXPECT_EQ(panel_setup::shown(setup.driver->state()), panel_setup::as_bgra(last));
  setup.driver->stroke({{20, 20}});
  const std::vector<correction_record> stored = setup.project_records();
  ASSERT_EQ(stored.size(), 1u);
  // The stored frame is held to the object's end like the picture, and the correction is added
  // after that: 193 and not 243.
  EXPECT_EQ(stored[0].frame, 190 + 3);
}

TEST_F(PaintingPanel, TheWheelZoomsAboutThePointerAndTheMiddleButtonOrSpacePans) {
  setup.follow();
  panel_state s = setup.driver->state();
  // The inverse of the view: the image position under a client point.
  const auto image_at = [](const panel_state& st, double cx, double cy) {
    return std::pair<double, double>((cx - st.origin_x) / st.zoom, (cy - st.origin_y) / st.zoom);
  };
  const auto before = image_at(s, 150, 200);
  setup.driver->wheel(120, 150, 200);
  s = setup.driver->state();
  // One notch goes from the fitted 2.5 to 3, and one back goes to 2, not to 2.5. To hold the point
  // under the pointer the origin has to move: with origin x 0, client x 150 is image x 60, so the
  // new origin x is 150 - 60 * 3 = -30.
  EXPECT_DOUBLE_EQ(s.zoom, 3.0);
  const auto after = image_at(s, 150, 200);
  EXPECT_NEAR(after.first, before.first, 1e-9);
  EXPECT_NEAR(after.second, before.second, 1e-9);
  setup.driver->wheel(-120, 150, 200);
  EXPECT_DOUBLE_EQ(setup.driver->state().zoom, 2.0);

  setup.driver->command(CONTROL_ACTUAL_SIZE);
  s = setup.driver->state();
  EXPECT_DOUBLE_EQ(s.zoom, 1.0);
  // At actual size the picture is narrower than the panel and centred: (400 - 160) / 2 = 120.
  EXPECT_DOUBLE_EQ(s.origin_x, (PANEL_WIDTH - CEL_WIDTH) / 2);
  setup.driver->deliver(panel_message::MIDDLE_DOWN, panel_message::MIDDLE_BUTTON, panel_driver::position(100, 200));
  setup.driver->deliver(panel_message::MOUSE_MOVE, panel_message::MIDDLE_BUTTON, panel_driver::position(130, 190));
  setup.driver->deliver(panel_message::MIDDLE_UP, 0, panel_driver::position(130, 190));
  panel_state panned = setup.driver->state();
  // The origin follows the pointer pixel for pixel in client units, whatever the zoom: 100 to 130
  // and 200 to 190.
  EXPECT_DOUBLE_EQ(panned.origin_x, s.origin_x + 30);
  EXPECT_DOUBLE_EQ(panned.origin_y, s.origin_y - 10);
  // Space-drag pans and paints nothing.
#if defined(_WIN32)
  PostMessageW(setup.driver->hwnd(), WM_KEYDOWN, VK_SPACE, 1);
  setup.driver->pump();
#else
  // Only the press of the space bar is sent. key() would add the release, and space has to be down
  // through the whole drag.
  setup.driver->stand_in()->send(setup.driver->stand_in(), panel_message::KEY_DOWN, 0x20, 0);
#endif
  setup.driver->deliver(panel_message::LEFT_DOWN, panel_message::LEFT_BUTTON, panel_driver::position(200, 200));
  setup.driver->deliver(panel_message::MOUSE_MOVE, panel_message::LEFT_BUTTON, panel_driver::position(190, 220));
  setup.driver->deliver(panel_message::LEFT_UP, 0, panel_driver::position(190, 220));
  EXPECT_DOUBLE_EQ(setup.driver->state().origin_x, panned.origin_x - 10);
  EXPECT_DOUBLE_EQ(setup.driver->state().origin_y, panned.origin_y + 20);
  EXPECT_TRUE(setup.project_records().empty());
  setup.driver->command(CONTROL_FIT);
  EXPECT_DOUBLE_EQ(setup.driver->state().zoom, 2.5);
}

TEST_F(PaintingPanel, ThePenCursorCoversThePixelsTheDabWouldAtTheZoom) {
  setup.follow();
  const panel_state s = setup.driver->state();
  ASSERT_DOUBLE_EQ(s.zoom, 2.5);
  struct cursor_case {
    int pen;
    // Pixels in the footprint: 2 × 2 for pen 2, 3 × 3 for pen 3, 5 × 5 less the corners = 21 for
    // pen 4, and 37 within 7 × 7 for pen 5.
    int cells;
    int first_dx, last_dx;  // the footprint's columns about the pointer's pixel
  };
  for (const cursor_case& c : {cursor_case{1, 1, 0, 0}, cursor_case{2, 4, 0, 1}, cursor_case{3, 9, -1, 1},
                               cursor_case{4, 21, -2, 2}, cursor_case{5, 37, -3, 3}}) {
    setup.driver->key('0' + c.pen);
    // A move with no button down, so the cursor is placed but nothing is painted.
    setup.driver->deliver(panel_message::MOUSE_MOVE, 0, setup.driver->at({50, 40}));
    const panel_state p = setup.driver->state();
    EXPECT_EQ(p.cursor_cells, c.cells) << c.pen;
    EXPECT_EQ(p.cursor_left, static_cast<int>(std::floor(s.origin_x + (50 + c.first_dx) * 2.5))) << c.pen;
    // The right edge is the left edge of the next column, hence 51: with origin x 0, pen 2 spans
    // from 50 * 2.5 = 125 to 52 * 2.5 = 130.
    EXPECT_EQ(p.cursor_right, static_cast<int>(std::floor(s.origin_x + (51 + c.last_dx) * 2.5))) << c.pen;
    // Holds at zoom 2.5 because 50 and 40 are both even, so the half pixels round alike across and
    // down; an odd and an even coordinate could differ by one.
    EXPECT_EQ(p.cursor_bottom - p.cursor_top, p.cursor_right - p.cursor_left) << c.pen;
  }
  // None with both painting modes off.
  setup.driver->command(CONTROL_RECORD_CORRECTIONS, 0);
  // Another pixel than before, so the panel gets a real move to work the cursor out again.
  setup.driver->deliver(panel_message::MOUSE_MOVE, 0, setup.driver->at({51, 40}));
  EXPECT_EQ(setup.driver->state().cursor_cells, 0);
}

TEST_F(PaintingPanel, TheViewShowsTheResultTheMaskOnlyOrTheSource) {
  setup.follow();
  const std::vector<unsigned char> result = panel_setup::shown(setup.driver->state());
  setup.driver->command(CONTROL_VIEW, 2);
  rgba_image source = make_cel(CEL_WIDTH, CEL_HEIGHT, 3, 2);
  EXPECT_EQ(panel_setup::shown(setup.driver->state()), panel_setup::as_bgra(source));
  setup.driver->command(CONTROL_VIEW, 0);
  setup.driver->command(CONTROL_OPACITY, 0);
  // At opacity 0 the result view must equal the source to the byte, and at 100 it must be the
  // result from the start again.
  EXPECT_EQ(panel_setup::shown(setup.driver->state()), panel_setup::as_bgra(source));
  setup.driver->command(CONTROL_OPACITY, 100);
  EXPECT_EQ(panel_setup::shown(setup.driver->state()), result);
  setup.driver->command(CONTROL_VIEW, 1);
  const std::vector<unsigned char> mask = panel_setup::shown(setup.driver->state());
  const std::vector<unsigned char> plain = panel_setup::as_bgra(source);
  // The mask view is checked against the other two: a pixel the filter left unchanged shows as
  // grey level 64, a changed one keeps its colour from the result. Only the first byte of each
  // pixel is compared.
  for (std::size_t i = 0; i < mask.size(); i += 4)
    if (result[i] == plain[i] && result[i + 1] == plain[i + 1] && result[i + 2] == plain[i + 2]) {
      ASSERT_EQ(mask[i], 64) << i / 4;
    } else {
      ASSERT_EQ(mask[i], result[i]) << i / 4;
    }
}

TEST_F(PaintingPanel, ColourRecordingChangesTheInstancesTableAndShowsItUnsaved) {
  setup.follow();
  const std::vector<unsigned char> before = panel_setup::as_bgra(setup.last_render);
  setup.driver->command(CONTROL_RECORD_COLOURS, 1);
  setup.driver->key('5');
  // Across the picture, over the colours of the cel's outlines: lines go, and the panel and
  // the host's next render (over the masks both keep from before) must show it.
  setup.driver->stroke({{0, 20}, {CEL_WIDTH - 1, 20}, {CEL_WIDTH - 1, 60}, {0, 60}, {0, 100}, {CEL_WIDTH - 1, 100}});
  panel_state s = setup.driver->state();
  EXPECT_TRUE(s.unsaved_table);
  // Painting colours adds neither records nor undo steps; the change lives in the instance's table
  // and is reported as unsaved.
  EXPECT_EQ(s.steps, 0);
  EXPECT_TRUE(setup.general->undo_steps.empty());
  const std::vector<unsigned char> painted = panel_setup::shown(s);
  EXPECT_NE(painted, before);
  // The instance takes the table at its next frame: the host's render is what the panel showed.
  setup.follow();
  s = setup.driver->state();
  // Rendering with the new table doesn't count as saving it.
  EXPECT_TRUE(s.unsaved_table);
  EXPECT_EQ(panel_setup::as_bgra(setup.last_render), painted);
  // Without a table file there is nowhere to save it.
  setup.driver->command(CONTROL_SAVE_TABLE);
  EXPECT_NE(std::u16string(setup.driver->state().message).find(u"No colour table file"), std::u16string::npos);
}

#if defined(_WIN32)
// The panel as a user sees it, written as a 24-bit BMP to the path FM2_PANEL_PICTURE names
// (tests/windows/panel_picture.sh makes the README's picture from it).
TEST_F(PaintingPanel, PictureForTheReadme) {
  const char* path = std::getenv("FM2_PANEL_PICTURE");
  // Without a path the test is skipped, so an ordinary run writes no file.
  if (path == nullptr || path[0] == '\0') GTEST_SKIP() << "FM2_PANEL_PICTURE is not set";
  constexpr int width = 640, height = PANEL_CONTROL_STRIP + 360;
  HWND frame = setup.frame_window;
  // The extra 16 and 39 pixels leave room for the frame's borders and title bar around the panel.
  SetWindowPos(frame, HWND_TOP, 0, 0, width + 16, height + 39, SWP_SHOWWINDOW);
  SetWindowPos(setup.driver->hwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
  // Set before follow(), whose render reads the size.
  setup.cel_width = 400;
  setup.cel_height = 300;
  setup.follow();
  setup.driver->command(CONTROL_OPACITY, 60);
  setup.driver->key('1');
  for (image_point p : {image_point{120, 80}, image_point{260, 120}, image_point{200, 230}}) setup.driver->stroke({p});
  setup.driver->key('3');
  setup.driver->stroke({{60, 180}, {100, 184}, {140, 180}});
  setup.driver->key('5');
  // A move without a button comes last, so the pen's cursor is in the picture but no dab is added.
  setup.driver->deliver(WM_MOUSEMOVE, 0, setup.driver->at({330, 220}));
  SetWindowTextW(frame, L"フェヌみぽ２");
  // Gives messages and repainting about half a second (20 × 25 ms) before the window is copied.
  for (int i = 0; i < 20; ++i) {
    setup.driver->pump();
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(25);
  }
  RECT client;
  GetClientRect(setup.driver->hwnd(), &client);
  const int w = client.right, h = client.bottom;
  HDC window_dc = GetDC(setup.driver->hwnd());
  HDC memory = CreateCompatibleDC(window_dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  // A positive height makes the rows run bottom-up, the order a BMP file has, so the bits can be
  // written out as they are.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, window_dc, 0, 0, SRCCOPY);
  // GDI may still hold the copy in its batch; the bits must not be read directly before it is
  // flushed.
  GdiFlush();
  // Rows are padded to a multiple of 4 bytes: 641 pixels need 1923 bytes and take 1924.
  const int row = (w * 3 + 3) / 4 * 4;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, as a 24-bit picture has no palette.
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(row * h);
  info.bmiHeader.biSizeImage = static_cast<DWORD>(row * h);
  std::FILE* out = std::fopen(path, "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(&file, sizeof(file), 1, out);
  std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out);
  std::fwrite(bits, 1, static_cast<std::size_t>(row * h), out);
  std::fclose(out);
  // A bitmap can't be deleted while it is selected into a device context, so the old one goes back
  // first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(setup.driver->hwnd(), window_dc);
}
#endif

#if !defined(_WIN32) && !defined(FM2_TESTS_WITHOUT_1X)  // the 1.x side scripts the Win32 stand-ins (platform/test_hooks.h)
// The panel and the 1.x main window given the same strokes, the panel's at the frame its
// records count in.
class PaintingPanelAnd1x : public painting_test {
 protected:
  void SetUp() override {
    // Sets up the 1.x session first, then loads the panel's module beside it; the two share no
    // log.
    painting_test::SetUp();
    setup.start();
  }
  void TearDown() override { setup.stop(); }
  panel_setup setup;
};

TEST_F(PaintingPanelAnd1x, TheSameStrokesGiveTheRecordsOf1x) {
  struct stroke_1x {
    int pen_size;
    int duration;
    bool control;
    std::vector<image_point> points;
  };
  const std::vector<stroke_1x> strokes = {
      {1, 0, false, {{10, 10}}},
      {1, 25, true, {{12, 14}, {13, 14}}},
      {3, 4, false, {{30, 30}, {31, 30}, {31, 30}, {32, 31}, {33, 32}}},
      {5, 0, true, {{80, 60}, {81, 61}, {82, 62}}},
      {2, 9, false, {{100, 90}, {100, 91}}},
  };
  setup.follow();
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  // The 1.x side has no object or correction, so it is put straight at the frame the panel's
  // records count in: 12 - 10 + 3 = 5.
  session->current_frame = 5;
  for (const stroke_1x& s : strokes) {
    session->track()[TRACK_PEN_SIZE] = s.pen_size;
    session->track()[TRACK_PEN_DURATION] = s.duration;
    const WPARAM keys = MK_LBUTTON | (s.control ? MK_CONTROL : 0);
    // Each point is sent as a press, so 1.x sets one dab per point. The points of each line lie at
    // most a pixel apart, which leaves the panel no gaps to fill, and the two logs can match.
    for (const image_point& p : s.points) session->send(WM_FILTER_MAIN_MOUSE_DOWN, keys, position(p.x, p.y));

    setup.driver->key('0' + s.pen_size);
    setup.driver->command(CONTROL_PEN_DURATION, s.duration);
    setup.driver->stroke(s.points, s.control);
  }
  const std::vector<correction_record> stored = setup.project_records();
  // Has to hold before the comparison; the repeated point is stored once on both sides, which
  // makes 12 records from 13 points.
  ASSERT_EQ(static_cast<int>(stored.size()), correction_count);
  EXPECT_TRUE(same_records(stored, std::vector<correction_record>(correction_log, correction_log + correction_count)));
  EXPECT_EQ(setup.general->undo_steps.size(), strokes.size());
}
#endif

}  // namespace
