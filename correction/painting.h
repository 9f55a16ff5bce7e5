// The painting core: an instance's correction log, colour table and picture, and the plain
// events that edit them (a pointer at an image pixel, a key, a command) under the settings in
// effect. Every front end translates its own window messages into these events.
#pragma once

#include <cstdint>

#include "correction/correction_records.h"
#include "files/table_file_format.h"

struct record_log {
  correction_record* records = nullptr;
  int count = 0;
  int capacity = 0;  // records the storage holds; a load reads no more
};

// The picture the pen works on: b, g, r bytes per pixel, rows stride bytes apart.
struct painting_picture {
  const unsigned char* bgr = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// Where colour recording marks: the colour table and the recording areas in use.
struct colour_recording_target {
  unsigned char* table = nullptr;                // COLOR_TABLE_BYTES
  const std::int32_t* settings = nullptr;        // SETTINGS_WORDS; words 1..7 enable areas 1..7
  const area_rect_record* area_rects = nullptr;  // areas 1..7
};

struct painting_context {
  record_log log;
  colour_recording_target colours;
  painting_picture picture;
};

struct painting_settings {
  bool record_corrections = false;
  bool record_colours = false;
  int pen_size = 1;
  int pen_duration = 0;  // further frames a new correction lasts
  int colour_width = 4;  // percent
};

struct pointer_event {
  int x = 0;  // image pixel
  int y = 0;
  bool left_button = false;
  bool control = false;  // erases: corrections with the erasing pen, colours unmarked
  int frame = 0;         // the frame number the log counts in
};

enum class paint_result {
  not_handled,     // no button, no recording mode, or nothing to record into
  recorded,        // the dab is in the log (a repeat of the last record is stored once)
  log_full,        // refused: the log holds as many records as it may
  colours_marked,  // the colours under the pen were marked or unmarked
};

// One pointer event: colour recording wins over correction recording when both are on.
paint_result paint(painting_context& ctx, const painting_settings& settings, const pointer_event& event);

// The record a dab makes.
correction_record record_of_dab(const painting_settings& settings, const pointer_event& event);

// Appends, storing a repeat of the last record once. False, with nothing changed, when the
// log is full (at its capacity or at CORRECTION_LIMIT records).
bool add_record(record_log& log, const correction_record& record);

// Removes the newest record; false when there is none.
bool remove_last_record(record_log& log);

// Removes the fill points (pen size 1, drawing or erasing) in force at frame n, keeping the
// order of the others.
void clear_fill_points_at(record_log& log, int n);

// Forgets every frame at which a fill point went out.
void forget_extinction(record_log& log);

// A stroke (press to release) is stored whole or not at all: once a dab finds the log full,
// the stroke's records are taken back and its further dabs are ignored.
struct stroke_state {
  int first_record = 0;
  bool refused = false;
};

stroke_state begin_stroke(const record_log& log);
paint_result paint_in_stroke(painting_context& ctx, stroke_state& stroke, const painting_settings& settings,
                             const pointer_event& event);

enum class key_action_kind { none, undo, choose_pen };
struct key_action {
  key_action_kind kind = key_action_kind::none;
  int pen_size = 0;
};

// Keys on the picture: U undoes, 1..5 choose the pen size. key is the virtual-key code.
key_action key_action_of(int key);
