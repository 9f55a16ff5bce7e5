/*
 * Drives a painting window: pointer and key input becomes correction records or colour table
 * marks, and a four-byte-per-pixel preview of the filter's result is kept for drawing. For a
 * picture, follow reads the project, ask_for_picture requests a capture and a render, and the
 * posted capture leads through take_picture to run_preview and compose_shown. A stroke runs from
 * left_down over pointer_move to left_up, and painting_ marks that span: meanwhile no new picture
 * is taken and the project is not read again. The host's callbacks merely post; the work follows
 * in run_post.
 */
#include "aviutl2/painting_panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "aviutl2/process_video.h"
#include "aviutl2/project_files.h"
#include "correction/colour_recording.h"
#include "pipeline/row_bands.h"

namespace {

// In ascending order, which the search in wheel depends on. A fitted zoom may lie between two
// steps.
constexpr double ZOOM_STEPS[] = {1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5,
                                 2.0,      3.0,     4.0,     6.0,     8.0,     12.0,    16.0,    24.0, 32.0};
constexpr int ZOOM_STEP_COUNT = sizeof(ZOOM_STEPS) / sizeof(ZOOM_STEPS[0]);

// The farthest two dabs of a joined stroke lie apart (in either direction, by pen size) so
// that their footprints still overlap side by side, as in the editor.
constexpr int JOIN_STEP[6] = {1, 1, 1, 1, 2, 3};

// Windows virtual key codes, as key_down and key_up receive them.
constexpr int KEY_SPACE = 0x20;
constexpr int KEY_Z = 0x5A;

// Some of these texts double as state: follow and take_picture compare message_ with them to
// decide whether it is theirs to clear. They must therefore stay distinct from one another.
constexpr const char16_t* NO_EFFECT = u"フェヌみぽ２の付いたオブジェクトが選ばれていません / No object with フェヌみぽ２ is focused";
constexpr const char16_t* OUTPUT_RUNNING = u"出力中のため描けません / The host is writing output: painting is refused";
constexpr const char16_t* NO_PICTURE_YET = u"画像を待っています / Waiting for the host's picture";
constexpr const char16_t* NOTHING_TO_UNDO = u"戻す手動修正はありません / No stroke to undo";
constexpr const char16_t* DAMAGED_RECORDS =
    u"プロジェクトの手動修正データが壊れているので描けません(CSV読込で置き換えられます) / The project's corrections "
    u"are damaged: nothing is painted until a CSV import replaces them";
constexpr const char16_t* NO_TABLE_FILE = u"色抜テーブルのファイルが指定されていません / No colour table file is set";

// Digits and the minus sign are ASCII, so widening them one by one gives valid UTF-16.
std::u16string decimal(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// Gives the same text on each call, which follow needs when it compares message_ with it.
std::u16string file_too_large() {
  return u"手動修正CSVが上限の" + decimal(RECORD_BLOCKS_CAPACITY) +
         u"件を超えるため、ここでは描けません / The correction file holds more than the " +
         decimal(RECORD_BLOCKS_CAPACITY) + u" records a project holds: painting here would lose the rest";
}

std::u16string capacity_refusal() {
  return u"手動修正が上限の" + decimal(RECORD_BLOCKS_CAPACITY) +
         u"件を超えるため、このストロークは記録しませんでした / The stroke would pass the " +
         decimal(RECORD_BLOCKS_CAPACITY) + u" records a project holds: not stored, nothing lost";
}

// Halves go up, also below zero: -0.5 gives 0 and 1.5 gives 2.
int rounded(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// A plain cast would cut -0.5 to 0 and make a point just left of the picture count as column 0;
// the floor gives -1, which left_down rejects.
int floor_of(double v) { return static_cast<int>(std::floor(v)); }

}  // namespace

// The panel starts out recording corrections with pen size 1. post and window are kept for the
// host callbacks, which need them to get back to the panel.
painting_panel::painting_panel(general2::EditHandle* edit, poster post, void* window)
    : edit_(edit), post_(post), window_(window), strokes_(edit), pass_(0) {
  settings_.record_corrections = true;
  settings_.pen_size = 1;
}

// The capture request holds a pointer to this panel, so it has to end before the panel does.
painting_panel::~painting_panel() { stop_capture(); }

// The panel arrives as the untyped pointer of the registration. Nothing is read from the project
// here; the post leads to follow later.
void painting_panel::on_host_event(void* self) {
  painting_panel* panel = static_cast<painting_panel*>(self);
  if (panel != nullptr && panel->post_ != nullptr) panel->post_(panel->window_, static_cast<int>(panel_post::follow));
}

void painting_panel::on_capture(void* self) {
  painting_panel* panel = static_cast<painting_panel*>(self);
  if (panel != nullptr && panel->post_ != nullptr)
    panel->post_(panel->window_, static_cast<int>(panel_post::capture_ready));
}

// The picture comes from the filter's hand-over, which the render runs into; the host's
// rendered frame itself is not needed.
void painting_panel::on_rendered(void*, int, const void*, int, int, int) {}

// Receives the kinds posted by the two callbacks above; an unknown kind is ignored.
void painting_panel::run_post(int kind) {
  if (kind == static_cast<int>(panel_post::capture_ready)) {
    // Not held back here during a stroke, because take_picture makes that test itself.
    take_picture();
  } else if (kind == static_cast<int>(panel_post::follow)) {
    // A stroke reads the records once, at its press; what changed meanwhile is read after it.
    if (!painting_) follow();
  }
}

// Reads the project's state again and asks for a picture that fits it. When the records cannot be
// used, the reason goes into message_ and the old picture is dropped, so that the panel does not
// show one that belongs to something else.
void painting_panel::follow() {
  if (painting_) return;
  if (!strokes_.refresh()) {
    switch (strokes_.blocked()) {
      case project_strokes::blocked_by::damaged_records:
        message_ = DAMAGED_RECORDS;
        break;
      case project_strokes::blocked_by::file_too_large:
        message_ = file_too_large();
        break;
      default:
        message_ = NO_EFFECT;
        break;
    }
    // With this false, may_paint refuses strokes and run_preview does nothing.
    has_picture_ = false;
    shown_.clear();
    width_ = height_ = 0;
    return;
  }
  // Clears just the messages that follow sets itself; a result reported by another action stays
  // readable.
  if (message_ == NO_EFFECT || message_ == DAMAGED_RECORDS || message_ == file_too_large()) message_.clear();
  ask_for_picture();
}

void painting_panel::ask_for_picture() {
  const int start = strokes_.span_start();
  // An end before the start is treated as a span of one frame.
  const int end = strokes_.span_end() < start ? start : strokes_.span_end();
  int frame = strokes_.cursor_frame();
  // A cursor outside the object is moved to its nearest frame: with a span of 10 to 20 and the
  // cursor at 5, frame 10 is rendered and object_frame is 0.
  frame = frame < start ? start : (frame > end ? end : frame);
  capture_target target;
  target.layer = strokes_.layer();
  target.start = start;
  target.end = strokes_.span_end();
  target.object_frame = frame - start;
  // Registered before the render is asked for; the other way round, the filter could run before
  // anyone wanted its picture.
  want_capture(target, on_capture, this);
  ++renders_asked_;
  // Asked outside any section; the render's completion only posts.
  bool asked = edit_ != nullptr && edit_->rendering_object_video != nullptr &&
               edit_->rendering_object_video(strokes_.object(), frame, true, this, on_rendered);
  // When the object cannot be rendered by itself, the whole scene is asked for at the same frame;
  // the filter runs in that render too if the object is part of it.
  if (!asked && edit_ != nullptr && edit_->rendering_scene_video != nullptr)
    asked = edit_->rendering_scene_video(frame, this, on_rendered);
  (void)asked;
}

void painting_panel::take_picture() {
  if (painting_) return;  // taken once the stroke ends
  // Kept because take_capture overwrites capture_, and the table test below needs to know whether
  // the effect is still the same.
  const std::int64_t last_effect = capture_.effect_id;
  // With nothing handed over, the picture shown so far stays.
  if (!take_capture(capture_)) return;
  const int w = capture_.width;
  const int h = capture_.height;
  if (w < 1 || h < 1 || !size_buffers_to(pass_, w, h)) {
    has_picture_ = false;
    return;
  }
  // The panel's own changed table stays over a picture the filter handed over before it had
  // the table.
  if (!(colour_table_unsaved() && pass_.color_table && capture_.effect_id == last_effect)) {
    // Reached unless the panel holds unsaved marks for this same effect; a table of another effect
    // is always replaced.
    pass_.color_table = std::move(capture_.colour_table);
    ++pass_.color_table_version;  // the kept mask was made with the table before
  }
  // A picture of the same size keeps the zoom and position the user chose; a new size, or the
  // first picture, is fitted.
  const bool resized = w != width_ || h != height_;
  width_ = w;
  height_ = h;
  has_picture_ = true;
  // The digest belonged to the previous picture, and run_preview must not offer it for this one.
  knows_digest_ = false;
  if (message_ == NO_PICTURE_YET) message_.clear();
  if (resized || !fitted_once_) {
    fitted_once_ = true;
    fit();
  }
  run_preview();
}

namespace {

// Shared by the row bands of one run_row_bands call. The bands read the same pictures and write
// separate rows of out.
struct compose_job {
  const filter2::PixelRGBA* result;
  const filter2::PixelRGBA* source;
  unsigned char* out;
  int width;
  panel_view view;
  int opacity;
};

// What the view shows of rows first..end: the result over the source at the opacity, what the
// filter changed on grey, or the source.
void compose_rows(int first_row, int end_row, void* context) {
  const compose_job& job = *static_cast<const compose_job*>(context);
  // Widened before the multiplication, so a large picture cannot overflow an int.
  const std::size_t begin = static_cast<std::size_t>(first_row) * job.width;
  const std::size_t end = static_cast<std::size_t>(end_row) * job.width;
  const filter2::PixelRGBA* result = job.result;
  const filter2::PixelRGBA* source = job.source;
  unsigned char* out = job.out;
  switch (job.view) {
    case panel_view::result: {
      // Weights in 1/256ths: the opacity's percent rounded.
      const int a = (job.opacity * 256 + 50) / 100;
      // The weights add up to 256. At 100 percent a is 25650 / 100 = 256 and the result comes
      // through unchanged; at 50 percent it is 128, so 10 in the source and 20 in the result give
      // (1280 + 2560) >> 8 = 15.
      for (std::size_t i = begin; i < end; ++i) {
        // The output is in blue, green, red, alpha order, with alpha fixed at 255.
        out[4 * i] = static_cast<unsigned char>((source[i].b * (256 - a) + result[i].b * a) >> 8);
        out[4 * i + 1] = static_cast<unsigned char>((source[i].g * (256 - a) + result[i].g * a) >> 8);
        out[4 * i + 2] = static_cast<unsigned char>((source[i].r * (256 - a) + result[i].r * a) >> 8);
        out[4 * i + 3] = 255;
      }
      break;
    }
    case panel_view::mask_only:
      for (std::size_t i = begin; i < end; ++i) {
        // Alpha is left out of the comparison. A pixel painted in the colour it already had counts
        // as unchanged and turns grey.
        const bool changed = result[i].r != source[i].r || result[i].g != source[i].g || result[i].b != source[i].b;
        out[4 * i] = changed ? result[i].b : 64;
        out[4 * i + 1] = changed ? result[i].g : 64;
        out[4 * i + 2] = changed ? result[i].r : 64;
        out[4 * i + 3] = 255;
      }
      break;
    case panel_view::source:
      for (std::size_t i = begin; i < end; ++i) {
        out[4 * i] = source[i].b;
        out[4 * i + 1] = source[i].g;
        out[4 * i + 2] = source[i].r;
        out[4 * i + 3] = 255;
      }
      break;
  }
}

struct copy_job {
  filter2::PixelRGBA* to;
  const filter2::PixelRGBA* from;
  int width;
};

void copy_rows(int first_row, int end_row, void* context) {
  const copy_job& job = *static_cast<const copy_job*>(context);
  const std::size_t begin = static_cast<std::size_t>(first_row) * job.width;
  // Rows lie back to back without padding, so a band is one block of memory.
  std::memcpy(job.to + begin, job.from + begin,
              static_cast<std::size_t>(end_row - first_row) * job.width * sizeof(filter2::PixelRGBA));
}

}  // namespace

// Runs the filter pass over the captured picture with the current records, colour table and
// settings, then composes the view. Called after each change that can alter the result.
void painting_panel::run_preview() {
  if (!has_picture_) return;
  // The pass reads the picture from the instance's image and writes its result there.
  copy_job copy{pass_.image.get(), capture_.source.data(), width_};
  // Copied anew each time because the pass overwrites its image; capture_.source stays as the
  // filter received it and also serves as the source in compose_rows.
  run_row_bands(pass_.ctx, height_, copy_rows, &copy);
  // The records as the project holds them now, with the frames the filter saw fill points go
  // out at, for the records it knew.
  const record_log& log = strokes_.log();
  pass_.correction_log.assign(log.records, log.records + log.count);
  const std::size_t known = capture_.log.size() < pass_.correction_log.size() ? capture_.log.size() : pass_.correction_log.size();
  // Records are matched by position, so the loop ends at the first one that differs: after an undo
  // or an edit, later positions no longer speak of the same record. With 5 records seen and 7 now,
  // the first 5 can take over their frames and the last 2 keep their own.
  for (std::size_t i = 0; i < known; ++i) {
    correction_record& r = pass_.correction_log[i];
    const correction_record& seen = capture_.log[i];
    if (r.frame != seen.frame || r.duration != seen.duration || r.pen_code != seen.pen_code || r.x != seen.x || r.y != seen.y)
      break;
    r.vanish_frame = seen.vanish_frame;
  }
  run_filter_pass(pass_, capture_.values, capture_.target.object_frame, width_, height_,
                  knows_digest_ ? &picture_digest_ : nullptr);
  // Remembered for further runs on this picture, such as those of a stroke; take_picture declares
  // it unknown again.
  picture_digest_ = pass_.cache.content;
  knows_digest_ = true;
  ++passes_run_;
  compose_shown();
}

// Turns the pass's last result into what the window draws. It is separate from run_preview so that
// a change of view or opacity needs no new pass.
void painting_panel::compose_shown() {
  const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
  shown_.resize(pixels * 4);
  compose_job job{pass_.image.get(), capture_.source.data(), shown_.data(), width_, view_, opacity_};
  run_row_bands(pass_.ctx, height_, compose_rows, &job);
}

// Tells whether the effect of the current picture has colour marks that were not yet saved to a
// file. The list is by effect, so marks on one do not affect another.
bool painting_panel::colour_table_unsaved() const {
  return has_picture_ &&
         std::find(unsaved_tables_.begin(), unsaved_tables_.end(), capture_.effect_id) != unsaved_tables_.end();
}

void painting_panel::set_view_area(int x, int y, int width, int height) {
  // A picture can arrive before the window has a size, when fit has no area to work with; it is
  // then fitted now. Later changes of size leave zoom and position alone.
  const bool first = area_w_ == 0 || area_h_ == 0;
  area_x_ = x;
  area_y_ = y;
  area_w_ = width < 0 ? 0 : width;
  area_h_ = height < 0 ? 0 : height;
  if (first && has_picture_) fit();
}

// The inverse of origin + pixel * zoom. With an origin of 100 and a zoom of 2, client 105 gives
// 2.5 and so pixel 2, and client 99 gives -1.
int painting_panel::image_x(int client_x) const { return floor_of((client_x - origin_x_) / zoom_); }
int painting_panel::image_y(int client_y) const { return floor_of((client_y - origin_y_) / zoom_); }

void painting_panel::fit() {
  // Without a picture or an area there is nothing to divide by or fit into.
  if (width_ < 1 || height_ < 1 || area_w_ < 1 || area_h_ < 1) {
    zoom_ = 1.0;
    origin_x_ = area_x_;
    origin_y_ = area_y_;
    return;
  }
  const double zx = static_cast<double>(area_w_) / width_;
  const double zy = static_cast<double>(area_h_) / height_;
  // The smaller ratio lets the whole picture fit. For 1600 by 900 in an area of 800 by 600 the
  // ratios are 0.5 and 0.667; at 0.5 it is 450 high and 75 is left above and below.
  zoom_ = zx < zy ? zx : zy;
  origin_x_ = area_x_ + (area_w_ - width_ * zoom_) / 2;
  origin_y_ = area_y_ + (area_h_ - height_ * zoom_) / 2;
}

// The origin is rounded to a whole pixel so that image pixels fall exactly on screen pixels. A
// picture larger than the area gets a negative offset, centred all the same.
void painting_panel::actual_size() {
  zoom_ = 1.0;
  origin_x_ = area_x_ + rounded((area_w_ - width_) / 2.0);
  origin_y_ = area_y_ + rounded((area_h_ - height_) / 2.0);
}

void painting_panel::wheel(int delta, int x, int y) {
  if (delta == 0) return;
  // Ends at the first step that is not below the current zoom; the factor 0.999 lets a rounded
  // value still count as its step.
  int step = 0;
  while (step + 1 < ZOOM_STEP_COUNT && ZOOM_STEPS[step] < zoom_ * 0.999) ++step;
  // From a fitted zoom between two steps, the first notch goes to the next step either way.
  const bool on_step = std::fabs(ZOOM_STEPS[step] - zoom_) < zoom_ * 0.001;
  // From 0.6 the search ends at 2/3: zooming in goes to 2/3, zooming out to 1/2. From 1.0, which
  // is a step, it goes to 1.5 or 2/3.
  int next = delta > 0 ? (on_step ? step + 1 : step) : step - 1;
  next = next < 0 ? 0 : (next >= ZOOM_STEP_COUNT ? ZOOM_STEP_COUNT - 1 : next);
  const double z = ZOOM_STEPS[next];
  // The image point under the pointer stays there.
  origin_x_ = x - (x - origin_x_) * z / zoom_;
  origin_y_ = y - (y - origin_y_) * z / zoom_;
  // Set last, because both origins are worked out with the old zoom. With the pointer at 300, an
  // origin of 100 and a change from 1 to 2, the new origin is -100 and the pointer stays on image
  // column 200.
  zoom_ = z;
}

// Asked before a stroke or another edit of the records. A refusal leaves its reason in message_.
bool painting_panel::may_paint() {
  if (edit_ != nullptr && edit_->get_edit_state != nullptr && edit_->get_edit_state() == general2::EDIT_STATE_OUTPUT) {
    message_ = OUTPUT_RUNNING;
    return false;
  }
  if (!strokes_.has_effect()) {
    // The effect may have been chosen since the last look, so the project is read once more before
    // giving up.
    follow();
    if (!strokes_.has_effect()) return false;
  }
  if (!has_picture_) {
    message_ = NO_PICTURE_YET;
    return false;
  }
  return true;
}

// Places one dab at an image position and returns whether the preview has to be made again. Colour
// recording takes precedence when both kinds of recording are on.
bool painting_panel::paint_at(int x, int y, bool control, bool first) {
  pointer_event event;
  event.x = x;
  event.y = y;
  event.left_button = true;
  event.control = control;
  if (settings_.record_colours) {
    // The table is created at the first colour dab and starts as zeros; if memory runs out, the
    // dab is dropped.
    if (!pass_.color_table) {
      pass_.color_table.reset(new (std::nothrow) unsigned char[COLOR_TABLE_BYTES]);
      if (!pass_.color_table) return false;
      std::memset(pass_.color_table.get(), 0, COLOR_TABLE_BYTES);
    }
    painting_context ctx;
    ctx.colours.table = pass_.color_table.get();
    ctx.colours.settings = capture_.table_settings;
    ctx.colours.area_rects = capture_.table_header.area_rect;
    ctx.picture.bgr = pass_.ctx.rgb_frame;
    ctx.picture.stride = pass_.ctx.rgb_stride;
    ctx.picture.width = width_;
    ctx.picture.height = height_;
    if (paint(ctx, settings_, event) != paint_result::colours_marked) return false;
    // Tells the pass that a mask kept from before the mark is out of date.
    ++pass_.color_table_version;
    // Lets left_up hand the table over only when the stroke really marked something.
    colour_stroke_ = true;
    return true;
  }
  // A dab can leave the log as it was, and comparing the counts avoids a pass for it.
  const int before = strokes_.log().count;
  const paint_result result = first ? strokes_.press(settings_, event) : strokes_.drag(settings_, event);
  if (result == paint_result::log_full) {
    message_ = capacity_refusal();
    // True although nothing was added: the preview still shows the earlier dabs of the stroke and
    // has to be made without them.
    return true;  // the stroke's records were taken back
  }
  return strokes_.log().count != before;
}

void painting_panel::left_down(int x, int y, panel_modifiers mods) {
  // Space turns the left button into a hand, whatever the recording settings are.
  if (space_held_) {
    panning_ = true;
    pan_x_ = x;
    pan_y_ = y;
    return;
  }
  if (painting_) return;
  if (!settings_.record_corrections && !settings_.record_colours) return;
  if (!may_paint()) return;
  const int ix = image_x(x);
  const int iy = image_y(y);
  // A stroke must begin on the picture. Later moves are not held to this and may leave it.
  if (ix < 0 || iy < 0 || ix >= width_ || iy >= height_) return;
  message_.clear();  // what was said before no longer holds
  painting_ = true;
  colour_stroke_ = false;
  // The starting point for joining the dabs of the first move.
  last_x_ = ix;
  last_y_ = iy;
  last_control_ = mods.control;
  if (paint_at(ix, iy, mods.control, true)) run_preview();
}

void painting_panel::pointer_move(int x, int y, bool left, bool middle, panel_modifiers mods) {
  pointer_inside_ = true;
  pointer_x_ = x;
  pointer_y_ = y;
  // The picture moves by the distance since the last event. If neither button is down any more,
  // panning ends even when the release itself was not seen.
  if (panning_) {
    origin_x_ += x - pan_x_;
    origin_y_ += y - pan_y_;
    pan_x_ = x;
    pan_y_ = y;
    if (!left && !middle) panning_ = false;
    return;
  }
  if (!painting_ || !left) return;
  const int ix = image_x(x);
  const int iy = image_y(y);
  // No dab while the pointer stays on one image pixel.
  if (ix == last_x_ && iy == last_y_ && mods.control == last_control_) return;
  // Keeps the index into JOIN_STEP within its six entries.
  const int pen = settings_.pen_size >= 0 && settings_.pen_size <= 5 ? settings_.pen_size : 1;
  // The picture is made again once for all the dabs of one move.
  bool changed = false;
  // For this pen a move gives a single dab at the pointer's new place, with nothing filled in
  // between.
  if (pen == 1 && !settings_.record_colours) {
    changed = paint_at(ix, iy, mods.control, false);
  } else {
    // Lines and colour recording are joined along the pointer's path; fill points are placed
    // where the pointer was.
    const int dx = ix - last_x_, dy = iy - last_y_;
    const int reach = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    // Rounded up, so two dabs never lie farther apart than the pen allows. With pen 5, dx 7 and dy
    // 2, n is (7 + 2) / 3 = 3 and the dabs lie at x offsets 2, 5 and 7.
    int n = (reach + JOIN_STEP[pen] - 1) / JOIN_STEP[pen];
    // The distance is 0 when just the Control key changed, and that still needs one dab.
    if (n < 1) n = 1;
    // Starts at 1 because the last point is already painted, and ends exactly on the new one.
    // changed stands on the right of the ||, so paint_at runs for each dab even after one has made
    // a change.
    for (int i = 1; i <= n; ++i)
      changed = paint_at(rounded(last_x_ + static_cast<double>(dx) * i / n),
                         rounded(last_y_ + static_cast<double>(dy) * i / n), mods.control, false) || changed;
  }
  if (changed) run_preview();
  last_x_ = ix;
  last_y_ = iy;
  last_control_ = mods.control;
}

// Turns the outcome of writing to the project into a message and brings the picture up to date.
void painting_panel::after_write(stroke_write result, const char16_t* done) {
  switch (result) {
    case stroke_write::written:
      if (done != nullptr) message_ = done;
      // The host renders again after the section; the panel's picture follows it.
      ask_for_picture();
      break;
    // Sets no message, so the one undo_stroke puts there beforehand survives.
    case stroke_write::nothing_written:
      break;
    case stroke_write::no_effect:
      message_ = NO_EFFECT;
      break;
    case stroke_write::refused_full:
      message_ = capacity_refusal();
      break;
    case stroke_write::host_busy:
      message_ = OUTPUT_RUNNING;
      break;
  }
  // Also after a refusal, so that the preview matches the records as strokes_ holds them now.
  run_preview();
}

void painting_panel::left_up(int, int, panel_modifiers) {
  if (panning_) {
    panning_ = false;
    return;
  }
  if (!painting_) return;
  // Cleared before the writing, so posts that come from it are no longer held back.
  painting_ = false;
  if (settings_.record_colours) {
    if (colour_stroke_ && pass_.color_table) {
      // Colour marks go to the filter as a whole table when the button is released, not dab by
      // dab, and are written to a file only by save_colour_table.
      hand_colour_table(capture_.effect_id, pass_.color_table.get());
      if (!colour_table_unsaved()) unsaved_tables_.push_back(capture_.effect_id);
    }
    colour_stroke_ = false;
    return;
  }
  // The records of the stroke are written to the project in one go here.
  after_write(strokes_.release(), nullptr);
}

void painting_panel::middle_down(int x, int y) {
  panning_ = true;
  pan_x_ = x;
  pan_y_ = y;
}

void painting_panel::middle_up(int, int) { panning_ = false; }

void painting_panel::pointer_leave() { pointer_inside_ = false; }

// Gives the client rectangles of the image pixels the pen would cover, or none while the pen
// cannot paint.
std::vector<panel_rect> painting_panel::pen_cursor_cells() const {
  std::vector<panel_rect> cells;
  if (!pointer_inside_ || !has_picture_ || panning_ || space_held_) return cells;
  if (!settings_.record_corrections && !settings_.record_colours) return cells;
  const int pen = settings_.pen_size;
  if (pen < 1 || pen > 5) return cells;
  const int x = image_x(pointer_x_);
  const int y = image_y(pointer_y_);
  const pen_footprint& fp = PEN_FOOTPRINTS[pen];
  for (int i = 0; i < fp.count; ++i) {
    const int ix = x + fp.offsets[i].dx;
    const int iy = y + fp.offsets[i].dy;
    // Both edges come from the same formula, so the right edge of one cell is the left edge of the
    // next, without gap or overlap.
    panel_rect cell{floor_of(origin_x_ + ix * zoom_), floor_of(origin_y_ + iy * zoom_),
                    floor_of(origin_x_ + (ix + 1) * zoom_), floor_of(origin_y_ + (iy + 1) * zoom_)};
    // At a small zoom both edges can fall on the same pixel; a cell is kept at least one pixel
    // wide so the cursor stays visible.
    if (cell.right <= cell.left) cell.right = cell.left + 1;
    if (cell.bottom <= cell.top) cell.bottom = cell.top + 1;
    cells.push_back(cell);
  }
  return cells;
}

bool painting_panel::key_down(int key, panel_modifiers mods) {
  if (key == KEY_SPACE) {
    space_held_ = true;
    return true;
  }
  // Tested before key_action_of, which is not told about modifiers.
  if (mods.control && key == KEY_Z) {
    undo_stroke();
    return true;
  }
  // The low seven bits, as the 1.x front end reads its keys.
  const key_action action = key_action_of(key & 0x7F);
  if (action.kind == key_action_kind::undo) {
    undo_stroke();
    return true;
  }
  if (action.kind == key_action_kind::choose_pen) {
    set_pen_size(action.pen_size);
    return true;
  }
  return false;
}

// Letting go of Space ends the panning even while a mouse button is still down.
bool painting_panel::key_up(int key) {
  if (key != KEY_SPACE) return false;
  space_held_ = false;
  panning_ = false;
  return true;
}

// The result itself does not depend on the view, so composing it again is enough.
void painting_panel::set_view(panel_view view) {
  view_ = view;
  if (has_picture_) compose_shown();
}

void painting_panel::set_opacity(int percent) {
  // Beyond 0 to 100, one of the two weights in compose_rows would become negative.
  opacity_ = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  if (has_picture_) compose_shown();
}

// Held to 1 to 5, the sizes for which pen_cursor_cells draws a cursor.
void painting_panel::set_pen_size(int size) { settings_.pen_size = size < 1 ? 1 : (size > 5 ? 5 : size); }

void painting_panel::set_pen_duration(int frames) {
  settings_.pen_duration = frames < 0 ? 0 : (frames > 32767 ? 32767 : frames);
}

void painting_panel::set_record_corrections(bool on) { settings_.record_corrections = on; }
void painting_panel::set_record_colours(bool on) { settings_.record_colours = on; }

void painting_panel::undo_stroke() {
  // The records of a running stroke are not yet written, so undo waits until it is over.
  if (painting_) return;
  if (!may_paint()) return;
  const stroke_write result = strokes_.undo_stroke();
  if (result == stroke_write::nothing_written) message_ = NOTHING_TO_UNDO;
  after_write(result, nullptr);
}

void painting_panel::clear_fill_points() {
  if (painting_ || !may_paint()) return;
  after_write(strokes_.clear_fill_points(), nullptr);
}

void painting_panel::clear_extinction() {
  if (painting_ || !may_paint()) return;
  after_write(strokes_.clear_extinction(), nullptr);
}

void painting_panel::import_csv(const std::u16string& path) {
  // Not held to may_paint: an import is what mends damaged records, and it reports a missing
  // effect or a busy host itself.
  if (painting_) return;
  const project_file_result result = import_csv_into_project(edit_, path);
  message_ = result.message;
  // follow may replace or clear the message, and the outcome of the import is what the user needs
  // to read.
  const std::u16string kept = message_;
  follow();
  message_ = kept;
}

// Needs neither a picture nor a paintable state, so may_paint is not asked.
void painting_panel::export_csv(const std::u16string& path) {
  if (painting_) return;
  message_ = export_project_to_csv(edit_, path).message;
}

void painting_panel::save_colour_table() {
  if (painting_) return;
  // The path comes from the captured picture's settings, so the table goes to the file of the
  // effect that is shown.
  const std::u16string& path = capture_.values.color_table_path;
  if (!has_picture_ || path.empty()) {
    message_ = NO_TABLE_FILE;
    return;
  }
  // With no table yet, one of zeros is written.
  if (!pass_.color_table) {
    pass_.color_table.reset(new (std::nothrow) unsigned char[COLOR_TABLE_BYTES]);
    if (!pass_.color_table) return;
    std::memset(pass_.color_table.get(), 0, COLOR_TABLE_BYTES);
  }
  // A copy, so that the captured header stays as it was. The tag is always written, whatever the
  // captured header held in its place.
  table_file_header_record header = capture_.table_header;
  std::memcpy(header.format_tag, TABLE_FORMAT_TAG, sizeof(header.format_tag));
  // The leading colons pick the free function; the method of the same name would hide it.
  const project_file_result result = ::save_colour_table(path, header, capture_.table_settings, pass_.color_table.get());
  message_ = result.message;
  // After a failed save the effect stays listed, and the panel's table keeps its place when new
  // pictures arrive.
  if (result.ok)
    unsaved_tables_.erase(std::remove(unsaved_tables_.begin(), unsaved_tables_.end(), capture_.effect_id),
                          unsaved_tables_.end());
}
