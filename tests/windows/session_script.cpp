#include "tests/windows/session_script.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr int BUTTON_CORRECTIONS_LOAD = 40121;
constexpr int BUTTON_CORRECTIONS_SAVE = 40122;
constexpr int BUTTON_UNDO = 40123;
constexpr int BUTTON_CLEAR_FRAME_FILLS = 40124;
constexpr int BUTTON_CLEAR_VANISH = 40125;
constexpr int BUTTON_TABLE_LOAD = 40126;
constexpr int BUTTON_TABLE_SAVE = 40127;
constexpr int BUTTON_TABLE_ERASE = 40128;

constexpr int KEY_U = 0x55;

// ---------------------------------------------------------------------------------------
// The picture: integer drawing only, so that every build paints the same bytes.

void put(host_frame& f, int x, int y, PIXEL p) {
  if (x >= 0 && y >= 0 && x < f.w && y < f.h) f.set_rgb(x, y, p);
}

void fill_rect(host_frame& f, int x0, int y0, int x1, int y1, PIXEL p) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) put(f, x, y, p);
}

void rect_outline(host_frame& f, int x0, int y0, int x1, int y1, PIXEL p) {
  for (int x = x0; x <= x1; ++x) {
    put(f, x, y0, p);
    put(f, x, y1, p);
  }
  for (int y = y0; y <= y1; ++y) {
    put(f, x0, y, p);
    put(f, x1, y, p);
  }
}

void draw_line(host_frame& f, int x0, int y0, int x1, int y1, PIXEL p) {
  const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int dy = y1 > y0 ? y0 - y1 : y1 - y0;  // negative length
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    put(f, x0, y0, p);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

void ring(host_frame& f, int cx, int cy, int inner, int outer, PIXEL p) {
  for (int y = cy - outer; y <= cy + outer; ++y) {
    for (int x = cx - outer; x <= cx + outer; ++x) {
      const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d >= inner * inner && d <= outer * outer) put(f, x, y, p);
    }
  }
}

std::string decimal(long long v) { return std::to_string(v); }

PIXEL paper(int x, int y) {
  const int v = 236 - y / 8 - x / 16;
  return PIXEL{static_cast<unsigned char>(v), static_cast<unsigned char>(v - 2), static_cast<unsigned char>(v + 4)};
}

}  // namespace

host_frame session_picture(int n, int w, int h, int pitch) {
  host_frame f(w, h, pitch);
  // The row padding beyond the width carries a colour of its own: it must come back untouched.
  for (int y = 0; y < f.h; ++y)
    for (int x = f.w; x < f.max_w; ++x) f.at(x, y) = PIXEL_YC{1234, -321, 210};
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) f.set_rgb(x, y, paper(x, y));

  const PIXEL ink{24, 20, 28};
  const PIXEL grey{100, 96, 104};
  const PIXEL red{22, 26, 214};
  const int o = n % 3;

  rect_outline(f, 8 + o, 8, 64 + o, 56, ink);  // a thin closed outline
  fill_rect(f, 76, 8, 82, 70, ink);            // a bar seven pixels wide
  ring(f, 128 + o, 36, 21, 23, ink);           // a ring three pixels thick
  rect_outline(f, 8, 66, 58, 132, ink);        // an outline with a gap of one and one of two pixels
  put(f, 30, 66, paper(30, 66));
  put(f, 58, 95, paper(58, 95));
  put(f, 58, 96, paper(58, 96));
  draw_line(f, 100, 132, 182, 132, ink);  // a triangle with sharp corners
  draw_line(f, 182, 132, 141, 78, ink);
  draw_line(f, 141, 78, 100, 132, ink);
  draw_line(f, 90, 62, 186, 74, red);  // an unwanted line of its own colour
  // Loose specks for the isolated-particle pass.
  unsigned int seed = 12345u + static_cast<unsigned int>(n);
  for (int i = 0; i < 14; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(w));
    seed = seed * 1103515245u + 12345u;
    const int y = static_cast<int>((seed >> 8) % static_cast<unsigned>(h));
    put(f, x, y, grey);
  }
  return f;
}

std::string session_message_box_line(const std::string& caption, const std::string& text, bool yes_no,
                                      bool icon, bool owned_by_settings) {
  std::string line = "box [" + caption + "] " + text + (yes_no ? " (yes/no)" : " (ok)");
  if (icon) line += " icon";
  if (!owned_by_settings) line += " not-owned-by-settings";
  return line;
}

namespace {

class session_runner {
 public:
  session_runner(host_session& session, session_platform& platform, const std::string& folder, char separator)
      : s_(session), p_(platform), folder_(folder), separator_(separator) {}

  void run();

 private:
  std::string path(const std::string& name) const { return folder_ + separator_ + name; }

  // The log names the output folder "<out>/" so that both platforms write the same lines.
  std::string portable(std::string text) const {
    const std::string prefix = folder_ + separator_;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
      text.replace(at, prefix.size(), "<out>/");
      at += 6;
    }
    const std::string subfolder = "<out>/no_such_folder" + std::string(1, separator_);
    for (std::size_t at = text.find(subfolder); at != std::string::npos; at = text.find(subfolder, at)) {
      text[at + subfolder.size() - 1] = '/';
      at += subfolder.size();
    }
    return text;
  }

  void note(const std::string& line) {
    log_ += portable(line);
    log_ += '\n';
  }

  // After every message: the answer, the title, and what the plug-in asked the host and user.
  void note_answer(const std::string& what, BOOL result) {
    note(what + " -> " + decimal(result) + " title=" + p_.settings_title() +
         " window_updates=" + decimal(s_.window_updates));
    for (const auto& call : s_.dialog_calls)
      note(std::string("  dialog ") + (call.save ? "save" : "load") + " filter=" + call.filter +
           " default=" + call.default_name);
    s_.dialog_calls.clear();
    for (const auto& box : p_.take_message_boxes()) note("  " + box);
  }

  void write_file(const std::string& name, const void* data, std::size_t size) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    files_.push_back(name);
  }

  // Files the plug-in was asked to save join the folder's list when they exist.
  void keep_if_written(const std::string& name) {
    if (std::ifstream(path(name), std::ios::binary)) files_.push_back(name);
  }

  void show(int n, const std::string& what) {
    s_.current_frame = n;
    host_frame frame = session_picture(n);
    const BOOL result = s_.process(frame);
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%03d.yc", frame_count_++);
    write_file(name, frame.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC));
    note_answer(std::string(name) + " n=" + decimal(n) + " " + what, result);
  }

  // The frame cache knows frames by number alone: odd frames get numbers of their own.
  void show_odd(int n, const std::string& what) {
    s_.current_frame = n;
    host_frame frame = session_picture(n, SESSION_ODD_FRAME_W, SESSION_ODD_FRAME_H, SESSION_ODD_FRAME_PITCH);
    const BOOL result = s_.process(frame);
    char name[32];
    std::snprintf(name, sizeof(name), "odd_%03d.yc", odd_count_++);
    write_file(name, frame.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC));
    note_answer(std::string(name) + " n=" + decimal(n) + " " + what, result);
  }

  // A mouse message at image (x, y) with the pointer where a display of ratio percent / 100
  // puts it.
  void mouse(UINT message, int x, int y, WPARAM keys, int percent) {
    const RECT main = p_.main_window_rect();
    p_.set_pointer(main.left + 5 + x * percent / 100, main.top + 40 + y);
    p_.reset_cursor();
    const LPARAM position = static_cast<LPARAM>((static_cast<unsigned>(y & 0xFFFF) << 16) | (x & 0xFFFF));
    const BOOL result = s_.send(message, keys, position);
    note_answer(std::string(message == WM_FILTER_MAIN_MOUSE_DOWN ? "down" : "move") + " (" + decimal(x) + "," +
                    decimal(y) + ") keys=" + decimal(static_cast<long long>(keys)) + " ratio%=" + decimal(percent) +
                    " cursor=" + decimal(p_.cursor_id()),
                result);
  }

  void key(int code) {
    const BOOL result = s_.send(WM_FILTER_MAIN_KEY_DOWN, static_cast<WPARAM>(code), 0);
    note_answer("key " + decimal(code) + " pen=" + decimal(s_.track()[6]), result);
  }

  void button(int id, int notification = 0) {
    const WPARAM wparam = (static_cast<WPARAM>(notification) << 16) | static_cast<WPARAM>(id);
    const BOOL result = s_.send(WM_COMMAND, wparam, 0);
    note_answer("command " + decimal(id) + " code=" + decimal(notification), result);
  }

  void note_controls(const std::string& what) {
    std::string line = what + " tracks";
    for (int i = 0; i < 12; ++i) line += " " + decimal(s_.track()[i]);
    line += " checks";
    for (int i = 0; i < 8; ++i) line += " " + decimal(s_.check()[i]);
    note(line);
  }

  void set_track(int index, int value) {
    s_.track()[index] = value;
    note("track " + decimal(index) + " = " + decimal(value));
  }

  void set_check(int index, int value) {
    s_.check()[index] = value;
    note("check " + decimal(index) + " = " + decimal(value));
  }

  host_session& s_;
  session_platform& p_;
  std::string folder_;
  char separator_;
  std::string log_;
  std::vector<std::string> files_;
  int frame_count_ = 0;
  int odd_count_ = 0;
};

void session_runner::run() {
  // Forget what an earlier run left, so that a stale file can never pass for a new one.
  for (const auto& old : session_manifest(folder_, separator_)) std::remove(path(old).c_str());
  std::remove(path("manifest.txt").c_str());
  for (const char* name : {"corrections.csv", "empty_table.mipo2", "colour_table.mipo2", "corrections_again.csv"})
    std::remove(path(name).c_str());

  s_.file_name = path("clip.avi");
  p_.set_yes_no_answer(IDNO);
  note("init -> " + decimal(s_.init()));
  note_answer("filter init", s_.send(WM_FILTER_INIT, 0, 0));
  note_controls("start");

  // Line art: defaults, the three edge operators, sensitivities and split, the clean-ups.
  show(0, "defaults");
  set_track(0, 1);
  show(0, "compass");
  set_track(0, 2);
  show(0, "forward difference");
  set_track(0, 0);
  set_track(1, 230);
  set_track(2, 120);
  set_track(3, 40);
  show(1, "sensitivities");
  set_track(1, 192);
  set_track(2, 192);
  set_track(3, 70);
  set_check(3, 1);
  show(1, "thinning");
  set_track(4, 2);
  show(1, "completion 2");
  set_track(4, 0);
  set_check(2, 0);
  show(1, "no completion, no particle pass");
  set_track(4, 1);
  set_check(2, 1);
  set_check(3, 0);

  // Corrections: fill points, pens 2 to 5, erasing, durations, at several display ratios.
  set_check(0, 1);
  key('1');
  set_track(7, 9);
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 36, 32, MK_LBUTTON, 100);    // inside the thin outline
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 128, 36, MK_LBUTTON, 200);   // inside the ring
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 33, 100, MK_LBUTTON, 150);   // inside the outline with gaps
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 141, 118, MK_LBUTTON, 250);  // inside the triangle
  set_track(7, 0);
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 170, 12, MK_LBUTTON, 300);  // on the paper, this frame only
  set_track(8, 0);
  show(1, "fill points without hole filling");
  set_track(8, 3000);
  show(1, "fill points");
  key('3');
  set_track(7, 4);
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 30, 66, MK_LBUTTON, 200);  // closes the one-pixel gap
  mouse(WM_FILTER_MAIN_MOUSE_MOVE, 58, 95, MK_LBUTTON, 200);  // and the two-pixel gap
  mouse(WM_FILTER_MAIN_MOUSE_MOVE, 58, 96, MK_LBUTTON, 200);
  mouse(WM_FILTER_MAIN_MOUSE_MOVE, 58, 96, MK_LBUTTON, 200);  // the same dab again
  mouse(WM_FILTER_MAIN_MOUSE_MOVE, 90, 100, 0, 100);          // no button: nothing painted
  key('4');
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 79, 40, MK_LBUTTON | MK_CONTROL, 100);  // erases part of the bar
  key('5');
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 2, 141, MK_LBUTTON, 0);  // clipped by the frame's corner
  key('2');
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 191, 140, MK_LBUTTON, 100);
  key(0x80 | '1');  // only the low seven bits count
  set_track(7, 0);
  show(1, "corrections");
  show(3, "corrections later");
  show(6, "corrections ended");

  // Rounding, views, auto-extinction, hole filling and the mask types.
  set_check(4, 1);
  show(3, "rounding");
  show_odd(7, "rounding");
  set_check(6, 1);
  show(3, "fill-point view");
  set_check(3, 1);
  set_track(4, 2);
  show_odd(7, "fill-point view, thinning, completion 2");
  set_track(0, 1);
  show_odd(7, "compass");
  set_track(0, 0);
  set_check(3, 0);
  set_track(4, 1);
  set_check(7, 1);
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 9, 30, MK_LBUTTON, 100);  // a fill point on a line
  set_track(7, 3);
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 150, 120, MK_LBUTTON, 100);
  set_track(7, 0);
  show(4, "auto-extinction");
  show(5, "auto-extinction later");
  set_check(5, 0);
  show(5, "no contour view");
  set_check(5, 1);
  set_track(8, 0);
  show(5, "no hole filling");
  set_track(8, 40);
  show(5, "small hole filling");
  set_track(8, 3000);
  for (int type = 0; type <= 3; ++type) {
    set_track(9, type);
    set_track(10, 7 - type);
    set_track(11, type * 2);
    show(5, "mask type");
    show_odd(8, "mask type");
  }
  set_track(9, 1);
  set_track(10, 1);
  set_track(11, 6);
  key(KEY_U);
  key(0x80 | KEY_U);
  show(5, "after two undos");

  // Files: the corrections and the colour table, saved, changed and loaded back.
  s_.save_dialog_answers.push_back(path("corrections.csv"));
  button(BUTTON_CORRECTIONS_SAVE);
  keep_if_written("corrections.csv");
  s_.save_dialog_answers.push_back(path("empty_table.mipo2"));
  button(BUTTON_TABLE_SAVE);
  keep_if_written("empty_table.mipo2");

  // Colour recording over the red line, at two display ratios, with a Ctrl stroke.
  set_check(1, 1);
  set_track(5, 8);
  key('3');
  for (int x = 96; x <= 180; x += 12) mouse(WM_FILTER_MAIN_MOUSE_MOVE, x, 62 + (x - 90) / 8, MK_LBUTTON, 200);
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 132, 67, MK_LBUTTON | MK_CONTROL, 100);
  show(5, "colours recorded");
  s_.save_dialog_answers.push_back(path("colour_table.mipo2"));
  button(BUTTON_TABLE_SAVE);
  keep_if_written("colour_table.mipo2");
  set_check(1, 0);

  p_.set_yes_no_answer(IDNO);
  button(BUTTON_TABLE_ERASE);
  show(5, "erase answered no");
  p_.set_yes_no_answer(IDYES);
  button(BUTTON_TABLE_ERASE);
  p_.set_yes_no_answer(IDNO);
  show(5, "erase answered yes");
  set_track(8, 77);
  set_track(9, 3);
  set_check(4, 0);
  s_.load_dialog_answers.push_back(path("colour_table.mipo2"));
  button(BUTTON_TABLE_LOAD);
  note_controls("after table load");
  show(5, "table loaded");

  // The correction store's buttons.
  s_.current_frame = 1;
  button(BUTTON_CLEAR_FRAME_FILLS, 3);
  button(BUTTON_CLEAR_VANISH);
  button(BUTTON_UNDO);
  show(1, "fills of frame 1 cleared");
  s_.load_dialog_answers.push_back(path("corrections.csv"));
  button(BUTTON_CORRECTIONS_LOAD);
  show(1, "corrections loaded");
  s_.save_dialog_answers.push_back(path("corrections_again.csv"));
  button(BUTTON_CORRECTIONS_SAVE);
  keep_if_written("corrections_again.csv");
  button(BUTTON_CORRECTIONS_LOAD);  // cancelled: the title is rewritten all the same

  // What the user is told when a file cannot be used.
  s_.load_dialog_answers.push_back(path("missing.csv"));
  button(BUTTON_CORRECTIONS_LOAD);
  s_.save_dialog_answers.push_back(path("no_such_folder") + separator_ + "x.csv");
  button(BUTTON_CORRECTIONS_SAVE);
  s_.load_dialog_answers.push_back(path("missing.mipo2"));
  button(BUTTON_TABLE_LOAD);
  s_.load_dialog_answers.push_back(path("corrections.csv"));
  button(BUTTON_TABLE_LOAD);
  s_.save_dialog_answers.push_back(path("no_such_folder") + separator_ + "x.mipo2");
  button(BUTTON_TABLE_SAVE);
  button(999, 1);
  button(999, 0);

  // Refusals while no video is open and while the host saves.
  s_.editing = false;
  key('4');
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 40, 40, MK_LBUTTON, 100);
  show(2, "not editing");
  s_.saving = true;
  show(2, "saving");
  s_.editing = true;
  mouse(WM_FILTER_MAIN_MOUSE_DOWN, 40, 40, MK_LBUTTON, 100);
  s_.saving = false;
  note("exit -> " + decimal(s_.exit()));

  write_file("session.log", log_.data(), log_.size());
  std::string manifest;
  for (const auto& name : files_) manifest += name + "\n";
  std::ofstream out(path("manifest.txt"), std::ios::binary | std::ios::trunc);
  out << manifest;
}

std::string* line_dda_out = nullptr;

void CALLBACK note_line_dda_point(int x, int y, LPARAM) {
  *line_dda_out += " " + decimal(x) + "," + decimal(y);
}

}  // namespace

void run_shared_session(host_session& session, session_platform& platform, const std::string& folder,
                        char separator) {
  session_runner(session, platform, folder, separator).run();
}

std::string line_dda_chords_text() {
  std::string text;
  line_dda_out = &text;
  const POINT origins[] = {{100, 50}, {0, 0}};
  for (const POINT& o : origins) {
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        text += "(" + decimal(o.x) + "," + decimal(o.y) + ")+(" + decimal(dx) + "," + decimal(dy) + "):";
        LineDDA(o.x, o.y, o.x + dx, o.y + dy, note_line_dda_point, 0);
        text += "\n";
      }
    }
  }
  line_dda_out = nullptr;
  return text;
}

std::vector<std::string> session_manifest(const std::string& folder, char separator) {
  std::vector<std::string> names;
  std::ifstream in(folder + separator + "manifest.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) names.push_back(line);
  return names;
}
