// The painting panel's model: the picture the filter received for the focused effect's frame
// with the filter's result over it, the view (what is shown, opacity, zoom, pan), the pen and
// the painting modes, and the message line. It takes plain events in panel client pixels; the
// window (or a stand-in without windows) translates its messages into them and draws what the
// model holds. Every member runs on the panel's thread except post_from_any_thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aviutl2/filter_instance.h"
#include "aviutl2/general_abi.h"
#include "aviutl2/panel_capture.h"
#include "aviutl2/project_strokes.h"

enum class panel_view { result = 0, mask_only = 1, source = 2 };

// What the panel's thread is asked to do when a post arrives.
enum class panel_post { follow = 1, capture_ready = 2 };

struct panel_rect {
  int left, top, right, bottom;
};

struct panel_modifiers {
  bool control = false;
  bool shift = false;
};

class painting_panel {
 public:
  // post(window, kind) queues kind for the panel's thread (PostMessage on Windows); it may be
  // called from any thread and must not wait.
  typedef void (*poster)(void* window, int kind);
  painting_panel(general2::EditHandle* edit, poster post, void* window);
  ~painting_panel();
  painting_panel(const painting_panel&) = delete;
  painting_panel& operator=(const painting_panel&) = delete;

  // Host events and the filter's hand-over call these on their own threads: they only post.
  static void on_host_event(void* self);
  static void on_capture(void* self);
  static void on_rendered(void* self, int frame, const void* rgba, int width, int height, int pitch);

  // A post arriving on the panel's thread.
  void run_post(int kind);
  // Reads the focused effect and asks the host for its picture at the cursor's frame.
  void follow();

  // The picture's part of the client area.
  void set_view_area(int x, int y, int width, int height);

  void left_down(int x, int y, panel_modifiers mods);
  void left_up(int x, int y, panel_modifiers mods);
  void middle_down(int x, int y);
  void middle_up(int x, int y);
  void pointer_move(int x, int y, bool left, bool middle, panel_modifiers mods);
  void pointer_leave();
  // delta > 0 zooms in about the pointer.
  void wheel(int delta, int x, int y);
  // A key on the panel (virtual-key codes); true when the panel used it.
  bool key_down(int key, panel_modifiers mods);
  bool key_up(int key);

  void fit();
  void actual_size();
  void set_view(panel_view view);
  void set_opacity(int percent);
  void set_pen_size(int size);
  void set_pen_duration(int frames);
  void set_record_corrections(bool on);
  void set_record_colours(bool on);
  void undo_stroke();
  void clear_fill_points();
  void clear_extinction();
  void import_csv(const std::u16string& path);
  void export_csv(const std::u16string& path);
  void save_colour_table();

  // What the window draws: the picture at image size (b, g, r, a bytes), and where image
  // pixel (0, 0) lies in the client area at which zoom.
  const unsigned char* picture() const { return shown_.empty() ? nullptr : shown_.data(); }
  int picture_width() const { return width_; }
  int picture_height() const { return height_; }
  double zoom() const { return zoom_; }
  double origin_x() const { return origin_x_; }
  double origin_y() const { return origin_y_; }
  // The image pixel under a client point.
  int image_x(int client_x) const;
  int image_y(int client_y) const;
  // The pen cursor: the client rectangles of the image pixels the pen would cover under the
  // pointer, at the panel's zoom (adjacent pixels' rectangles abut); none while it is not shown.
  std::vector<panel_rect> pen_cursor_cells() const;

  const std::u16string& message() const { return message_; }
  int step_count() const { return strokes_.log().count; }
  // The followed effect's colour table was changed here and not saved since.
  bool colour_table_unsaved() const;
  bool has_effect() const { return strokes_.has_effect(); }
  const painting_settings& settings() const { return settings_; }
  panel_view view() const { return view_; }
  int opacity() const { return opacity_; }
  // The number of times the panel ran the pass itself, and asked the host to render.
  int passes_run() const { return passes_run_; }
  int renders_asked() const { return renders_asked_; }

 private:
  bool may_paint();
  // One dab; true when the picture needs making again.
  bool paint_at(int x, int y, bool control, bool first);
  void after_write(stroke_write result, const char16_t* done);
  void ask_for_picture();
  void take_picture();
  void run_preview();
  void compose_shown();

  general2::EditHandle* edit_;
  poster post_;
  void* window_;
  project_strokes strokes_;
  painting_settings settings_;

  // The picture as captured, and the panel's own instance for the pass over it.
  captured_frame capture_;
  bool has_picture_ = false;
  // The digest of the picture held, once a pass has taken it: the dabs' passes reuse it.
  bool knows_digest_ = false;
  std::uint64_t picture_digest_ = 0;
  filter_instance pass_;
  std::vector<unsigned char> result_;  // the pass's output, RGBA
  std::vector<unsigned char> shown_;   // BGRA
  int width_ = 0;
  int height_ = 0;

  panel_view view_ = panel_view::result;
  int opacity_ = 100;
  double zoom_ = 1.0;
  double origin_x_ = 0;
  double origin_y_ = 0;
  int area_x_ = 0, area_y_ = 0, area_w_ = 0, area_h_ = 0;
  bool fitted_once_ = false;

  bool painting_ = false;
  bool colour_stroke_ = false;
  int last_x_ = 0, last_y_ = 0;
  bool last_control_ = false;
  bool panning_ = false;
  bool space_held_ = false;
  int pan_x_ = 0, pan_y_ = 0;
  bool pointer_inside_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;

  std::unique_ptr<unsigned char[]> colour_table_;  // the panel's copy while colour recording
  // The effects whose instances hold a table changed here and not saved: switching to another
  // effect and back still says so.
  std::vector<std::int64_t> unsaved_tables_;
  std::u16string message_;
  int passes_run_ = 0;
  int renders_asked_ = 0;
};
