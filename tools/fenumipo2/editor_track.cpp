// The editor's follow of the fill points active at its current frame: the filter's log and
// colour table are taken through its own save buttons, followed by fenumipo2 track's code on
// the frames the editor holds, and the followed log goes back through the load button.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "plugin/buttons.h"
#include "files/correction_line.h"
#include "tools/fenumipo2/editor_session.h"
#include "tools/fenumipo2/colour_table_reading.h"
#include "tools/fenumipo2/line_masks.h"
#include "tools/fenumipo2/track.h"

namespace {

// A folder of the process's own for the files passed through the filter's buttons.
class scratch_folder {
 public:
  // mkdtemp writes the folder's real name over the six X characters, so it gets the string's own
  // buffer. If it fails, path_ stays empty and ready() answers false; nothing is thrown.
  scratch_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fm2-follow-XXXXXX";
    if (mkdtemp(&base[0]) != nullptr) path_ = base;
  }
  ~scratch_folder() {
    for (const std::string& name : names_) std::remove(name.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  // The 16 leaves room for the slash and the file name within the dialog's limit: "/followed.csv",
  // the longest used here, takes 13. A longer name may need a larger number.
  bool ready() const { return !path_.empty() && path_.size() + 16 <= DIALOG_NAME_LIMIT; }
  std::string name(const char* file) {
    names_.push_back(path_ + "/" + file);
    return names_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> names_;
};

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_whole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushes before the stream is tested: text still in the buffer could fail to reach the disk
  // after a test of << alone.
  return static_cast<bool>(out.flush());
}

// Reads into a buffer of full capacity and cuts it to the count read. A file that does not open
// gives an empty log, the same as one without records.
std::vector<correction_record> parse_log(const std::string& path) {
  std::vector<correction_record> log(static_cast<std::size_t>(CORRECTION_CAPACITY));
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return {};
  log.resize(static_cast<std::size_t>(read_correction_lines(stream, log.data(), CORRECTION_CAPACITY)));
  std::fclose(stream);
  return log;
}

constexpr const char* FOLLOW_NEEDS_1X =
    "following fill points finds the lines as the AviUtl 1.x filter does, and this editor paints through the "
    "AviUtl2 filter (frames over 2048, or one of its own settings); follow on a copy of at most 2048x2048 without "
    "those settings, or with fenumipo2 track / 追跡は AviUtl 1.x 用フィルタの線で行うため、AviUtl2 用フィルタで編集中は使えません";

// Presses a file button of the filter with the file name answered by us, not by the page.
bool press_with_file(host_session& host, int button, bool save, const std::string& path) {
  // The page's hook is put aside while the button is pressed, so the dialog meets our queued
  // answer, and is given back afterwards.
  const auto asked_page = host.while_dialog_open;
  host.while_dialog_open = nullptr;
  host.load_dialog_answers.clear();
  host.save_dialog_answers.clear();
  (save ? host.save_dialog_answers : host.load_dialog_answers).push_back(path);
  host.send(WM_COMMAND, static_cast<WPARAM>(button), 0);
  // An answer still queued means the button did not ask for a file name. It is cleared below so
  // that a later dialog cannot pick it up.
  const bool taken = host.load_dialog_answers.empty() && host.save_dialog_answers.empty();
  host.load_dialog_answers.clear();
  host.save_dialog_answers.clear();
  host.while_dialog_open = asked_page;
  return taken;
}

}  // namespace

editor_state editor_session::follow_fill_points(std::shared_ptr<follow_outcome> outcome) {
  return perform([this, outcome] {
    if (core_ != nullptr) {
      outcome->error = FOLLOW_NEEDS_1X;
      return;
    }
    host_session& host = plugin_.session();
    // frame_ counts from the first frame held, n from the start of the input: with first_frame_
    // 100 and frame_ 5, n is 105. The follower works in the input's numbers, frames_ is indexed by
    // the held ones.
    const int n = first_frame_ + frame_;
    outcome->frame = n;
    scratch_folder scratch;
    if (!scratch.ready()) {
      outcome->error = "no folder for the filter's files in $TMPDIR or /tmp";
      return;
    }
    const std::string log_file = scratch.name("log.csv"), table_file = scratch.name("table.mipo2");
    if (!press_with_file(host, BUTTON_SAVE_CORRECTIONS, true, log_file) ||
        !press_with_file(host, BUTTON_SAVE_COLOR_TABLE, true, table_file)) {
      outcome->error = "the filter did not save its corrections and colour table";
      return;
    }
    const std::string before = read_whole(log_file);
    const std::vector<correction_record> log = parse_log(log_file);
    fill_point_follower follower(log, frame_range{first_frame_, first_frame_ + frame_count() - 1}, n);
    if (!follower.has_points()) {
      outcome->error = "no fill point active at frame " + std::to_string(n) + " lasts beyond its own frame";
      return;
    }
    std::vector<unsigned char> table;
    try {
      table = read_colour_table_file(table_file).table;
    } catch (const std::exception& e) {
      outcome->error = e.what();
      return;
    }
    // A last frame past those held is cut back to keep the index into frames_ in range. With 50
    // frames held from 100, a last frame of 400 becomes 149, index 49; a follow from 105 then
    // counts 45 frames.
    const int first = follower.first_frame(), last = std::min(follower.last_frame(), first_frame_ + frame_count() - 1);
    follow_total_ = last - first + 1;
    follow_done_ = 0;
    line_mask_maker masks(width(), height(), pass_settings_of(plugin_), host.filter()->exfunc, std::move(table), log);
    for (int f = first; f <= last; ++f) {
      // make() returns its own mask plane, which the next call overwrites, so the follower has to
      // take what it needs from each mask before the loop goes on.
      follower.add_frame(masks.make(frames_[static_cast<std::size_t>(f - first_frame_)], f), masks.stride(), width(),
                         height(), f);
      ++follow_done_;
    }
    const std::vector<correction_record> out = follower.finish();
    // Filled in before the checks below, so the outcome still shows what was followed when the log
    // is too long or does not load.
    outcome->points = follower.points();
    outcome->records = follower.records();
    outcome->report = follower.report();
    if (out.size() > static_cast<std::size_t>(CORRECTION_CAPACITY)) {
      outcome->error = "the followed points make " + std::to_string(out.size()) + " records, more than the filter holds";
      return;
    }
    const std::string followed = correction_csv_text(out);
    const std::string followed_file = scratch.name("followed.csv");
    if (!write_whole(followed_file, followed) || !press_with_file(host, BUTTON_LOAD_CORRECTIONS, false, followed_file)) {
      outcome->error = "the filter did not load the followed points";
      return;
    }
    log_before_follow_ = before;
    // undo_follow compares this text with what the save button writes, byte for byte, so
    // correction_csv_text has to write a log just as the filter does. Both texts are set only
    // after the load, so a follow that fails leaves the earlier undo as it was.
    followed_log_ = followed;
    // The log was loaded whole: the strokes before it no longer line up with it.
    note_corrections_changed();
    strokes_.forget();
    outcome->done = true;
    redraw();
    write_recovery();
  });
}

// Goes back one follow by loading the log text kept from before it. A second follow replaces both
// kept texts, so only the latest can be undone; an empty followed_log_ means there is none.
editor_state editor_session::undo_follow(std::shared_ptr<follow_outcome> outcome) {
  return perform([this, outcome] {
    if (core_ != nullptr) {
      outcome->error = FOLLOW_NEEDS_1X;
      return;
    }
    host_session& host = plugin_.session();
    if (followed_log_.empty()) {
      outcome->error = "nothing followed to undo";
      return;
    }
    scratch_folder scratch;
    const std::string log_file = scratch.name("log.csv");
    if (!scratch.ready() || !press_with_file(host, BUTTON_SAVE_CORRECTIONS, true, log_file)) {
      outcome->error = "the filter did not save its corrections";
      return;
    }
    // Corrections made since the follow would go with it.
    if (read_whole(log_file) != followed_log_) {
      outcome->error = "the corrections changed since the follow: undo those first";
      return;
    }
    const std::string before_file = scratch.name("before.csv");
    if (!write_whole(before_file, log_before_follow_) ||
        !press_with_file(host, BUTTON_LOAD_CORRECTIONS, false, before_file)) {
      outcome->error = "the filter did not load the corrections from before the follow";
      return;
    }
    followed_log_.clear();
    log_before_follow_.clear();
    // The log was loaded whole: the strokes before it no longer line up with it.
    note_corrections_changed();
    strokes_.forget();
    outcome->done = true;
    redraw();
    write_recovery();
  });
}
