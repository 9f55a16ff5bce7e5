/*
 * Gives the filter's track bars and check boxes their option names, and reads, checks and lists
 * their values. CONTROL_NAMES links a name to a kind and a position, while ranges, defaults and
 * labels come from the FILTER_DLL table the caller passes in. A setting is therefore checked in
 * two steps: the text is parsed first, without the filter, and check_control_ranges compares it
 * with the filter's limits later. The listing pads its columns by display width, because labels
 * may hold Japanese text.
 */
#include "tools/fenumipo2/controls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/test_hooks.h"
#include "tools/fenumipo2/tool_error.h"

// Track bars come first, then check boxes, each in index order. track_control and check_control
// find a row by its place, so a row out of order would pair a setting with another one's name.
// Names must use the spelling "colour", since find_control converts what it looks for and not what
// is stored.
const control_name CONTROL_NAMES[TRACK_CONTROLS + CHECK_CONTROLS] = {
    {"edge-type", false, 0, "edge operator: 0 Sobel, 1 compass, 2 forward difference"},
    {"sensitivity-upper", false, 1, "edge sensitivity above the split row (threshold 255 - value)"},
    {"sensitivity-lower", false, 2, "edge sensitivity from the split row down"},
    {"split-percent", false, 3, "split row, in percent of the frame height"},
    {"edge-completion", false, 4, "bridging of small gaps in the lines: 0 off, 1 or 2"},
    {"colour-width", false, 5, "colour tolerance of colour recording, percent (editor only)"},
    {"pen-size", false, 6, "pen size of new corrections (editor only)"},
    {"pen-duration", false, 7, "further frames a new correction lasts (editor only)"},
    {"hole-fill-limit", false, 8, "largest unfilled group that hole filling fills; 0 off"},
    {"mask-type", false, 9, "0 or 1 fills in colour 1; 2 paints the rest in colour 2; 3 both"},
    {"mask-colour-1", false, 10, "fill colour: 0 black 1 blue 2 red 3 magenta 4 green 5 cyan 6 yellow 7 white"},
    {"mask-colour-2", false, 11, "colour of the rest and of the fill-point marks (same numbers)"},
    {"record-corrections", true, 0, "the mouse records corrections (editor only)"},
    {"record-colours", true, 1, "the mouse records colours into the colour table (editor only)"},
    {"remove-particles", true, 2, "remove isolated particles before edge completion"},
    {"thin-lines", true, 3, "thin thick lines a little"},
    {"round-contours", true, 4, "round the contours of the filled regions"},
    {"show-contours", true, 5, "show the lines half-way to white"},
    {"show-fill-points", true, 6, "mark the fill points with a plus in colour 2"},
    {"auto-extinction", true, 7, "switch a fill point off from the frame where it meets a line"},
};

namespace {

std::string british_spelling(std::string name) {
  // "mask-color-1" becomes "mask-colour-1". The search resumes six characters on, just past the
  // inserted word, and a name already spelled "colour" has no match and stays as it is.
  for (std::size_t at = name.find("color"); at != std::string::npos; at = name.find("color", at + 6))
    name.replace(at, 5, "colour");
  return name;
}

std::string range_text(int lo, int hi) { return std::to_string(lo) + ".." + std::to_string(hi); }

std::string padded(const std::string& text, int width) {
  const int w = display_width(text);
  // Text that fills or exceeds its column still gets one space, so it can't run into the next.
  return w >= width ? text + " " : text + std::string(static_cast<std::size_t>(width - w), ' ');
}

}  // namespace

const control_name* find_control(const std::string& name) {
  const std::string wanted = british_spelling(name);
  for (const control_name& c : CONTROL_NAMES)
    if (wanted == c.name) return &c;
  return nullptr;
}

const control_name& track_control(int index) { return CONTROL_NAMES[index]; }
// The index counts from 0 within the check boxes, so check box 5 is row TRACK_CONTROLS + 5.
// Neither accessor checks its bounds.
const control_name& check_control(int index) { return CONTROL_NAMES[TRACK_CONTROLS + index]; }

// Matches whole words in lower case only, so "On" is refused; value is then left unchanged.
bool parse_switch(const std::string& text, int& value) {
  if (text == "on" || text == "1" || text == "yes" || text == "true") {
    value = 1;
    return true;
  }
  if (text == "off" || text == "0" || text == "no" || text == "false") {
    value = 0;
    return true;
  }
  return false;
}

bool parse_int(const std::string& text, int& value) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an old error would make a good number
  // fail.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Text without digits leaves end at the start, so *end is not zero and it fails like "12px"
  // does. The limits of int matter where long is wider.
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

void check_control_ranges(const std::vector<control_setting>& settings, const FILTER_DLL* table) {
  for (const control_setting& s : settings) {
    const int count = s.is_check ? table->check_n : table->track_n;
    // Tested before the index is used to read the tables below. With 12 track bars, index 12 is
    // refused as outside 0 to 11.
    if (s.index < 0 || s.index >= count)
      throw usage_error(s.given + ": the filter has " + (s.is_check ? "check boxes" : "track bars") + " 0 to " +
                        std::to_string(count - 1));
    const control_name& c = s.is_check ? check_control(s.index) : track_control(s.index);
    if (s.is_check) {
      if (s.value != 0 && s.value != 1) throw usage_error(s.given + ": a check box is on or off (1 or 0)");
      // Check boxes have no range in the table, so the track limits must not be read for them.
      continue;
    }
    const int lo = table->track_s[s.index], hi = table->track_e[s.index];
    if (s.value < lo || s.value > hi)
      throw usage_error(s.given + ": out of range; track " + std::to_string(s.index) + " (--" + c.name + ") runs from " +
                        std::to_string(lo) + " to " + std::to_string(hi));
  }
}

void print_settings(const FILTER_DLL* table, std::FILE* out) {
  std::fprintf(out, "Track bars: --NAME VALUE, or --track INDEX=VALUE\n");
  std::fprintf(out, "  #  %s%s%s%s%s\n", padded("option", 22).c_str(), padded("label", 12).c_str(),
               padded("range", 10).c_str(), padded("default", 9).c_str(), "what it sets");
  // Bounded by both counts, so that neither the filter's arrays nor CONTROL_NAMES is read past its
  // end.
  for (int i = 0; i < table->track_n && i < TRACK_CONTROLS; ++i) {
    // Converted before padding, since display_width expects UTF-8.
    const std::string label = platform_test::cp932_to_utf8(table->track_name[i]);
    std::fprintf(out, "%3d  %s%s%s%s%s\n", i, padded(std::string("--") + track_control(i).name, 22).c_str(),
                 padded("\"" + label + "\"", 12).c_str(),
                 padded(range_text(table->track_s[i], table->track_e[i]), 10).c_str(),
                 padded(std::to_string(table->track_default[i]), 9).c_str(), track_control(i).what);
  }
  std::fprintf(out, "\nCheck boxes: --NAME on|off, or --check INDEX=1|0\n");
  std::fprintf(out, "  #  %s%s%s\n", padded("option", 22).c_str(), padded("default", 9).c_str(), "label");
  for (int i = 0; i < table->check_n && i < CHECK_CONTROLS; ++i) {
    const std::string label = platform_test::cp932_to_utf8(table->check_name[i]);
    // The description goes on a second line, indented by 36 columns to start under the label: 3
    // for the number, 2 spaces, 22 for the option and 9 for the default.
    std::fprintf(out, "%3d  %s%s\"%s\"\n%s%s\n", i, padded(std::string("--") + check_control(i).name, 22).c_str(),
                 padded(table->check_default[i] ? "on" : "off", 9).c_str(), label.c_str(),
                 std::string(36, ' ').c_str(), check_control(i).what);
  }
  std::fprintf(out, "\nThe AviUtl2 filter alone (render with it):\n");
  // Five spaces stand where the number would be, as this setting has no index. Its label takes 14
  // columns with the quotes, more than the 12 allowed, so padded adds a single space.
  std::fprintf(out, "     %s%s%s%s%s\n", padded("--grow-fills", 22).c_str(), padded("\"線下まで塗る\"", 12).c_str(),
               padded(range_text(0, 3), 10).c_str(), padded("0", 9).c_str(),
               "how far the fills grow under their lines, pixels; 0 off");
  std::fprintf(out, "     %s%s%s%s%s\n", padded("--line-detection", 22).c_str(), padded("\"線の検出\"", 12).c_str(),
               padded(range_text(0, 2), 10).c_str(), padded("0", 9).c_str(),
               "how the lines are found: 0 RGB edge map, 1 colour steps, 2 compressed video");
}

// Counts terminal columns, not bytes or characters: "線の検出" is 12 bytes and 4 characters but 8
// columns wide.
int display_width(const std::string& utf8) {
  int width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned int cp = c;
    int len = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      len = 2;
    }
    // Each following byte adds six bits: E7 B7 9A gives 7, then 0x1F7, then 0x7DDA. The size test
    // stops a sequence cut off at the end of the string from being read past it.
    for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    // The East Asian blocks drawn two columns wide. The full-width forms stop at 0xFF60 because
    // half-width katakana begin at 0xFF61 and take one column.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6);
    width += wide ? 2 : 1;
  }
  return width;
}
