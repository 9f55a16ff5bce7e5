// The filter's registration table, handed to the host by GetFilterTable.
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/host_abi.h"

namespace {

// The texts are writable arrays because FILTER takes LPSTR, a pointer to non-const char, which a
// string literal does not convert to in standard C++.
char filter_name[] = "フェヌみぽ２";
char filter_information[] = "フェヌみぽ２ Ver0.10 by ぺるとわP";

char track_label_0[] = "EG線種";
char track_label_1[] = "EG感度U";
char track_label_2[] = "EG感度D";
char track_label_3[] = "EG上下%";
char track_label_4[] = "EG補完";
char track_label_5[] = "色差幅%";
char track_label_6[] = "手ペン先";
char track_label_7[] = "手持続F ";
char track_label_8[] = "穴埋P数";
char track_label_9[] = "ﾏｽｸType";
char track_label_10[] = "ﾏｽｸ色1";
char track_label_11[] = "ﾏｽｸ色2";

// The position of a label is the index under which its value later arrives in fp->track, so this
// order must match the TRACK_ constants.
char* track_names[TRACK_COUNT] = {track_label_0, track_label_1, track_label_2,  track_label_3,
                                  track_label_4, track_label_5, track_label_6,  track_label_7,
                                  track_label_8, track_label_9, track_label_10, track_label_11};
// Read together with the two arrays below, column by column: slider 3 starts at 70 within 0 to
// 100, slider 8 at 3000 within 0 to 9999. A default must lie inside its range.
int track_defaults[TRACK_COUNT] = {0, 192, 192, 70, 1, 4, 1, 0, 3000, 1, 1, 6};
int track_minima[TRACK_COUNT] = {0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
int track_maxima[TRACK_COUNT] = {2, 250, 250, 100, 2, 32, 5, 999, 9999, 3, 7, 7};

char check_label_0[] = "*手動修正記録(ペン先１は塗潰し)";
char check_label_1[] = "*不要な線下の色を記録";
char check_label_2[] = "EG補完前に孤立粒子除去";
char check_label_3[] = "太い線を少し細める";
char check_label_4[] = "塗り絵輪郭を丸める";
char check_label_5[] = "*塗り絵輪郭線確認";
char check_label_6[] = "*塗潰しポイント確認";
char check_label_7[] = "*塗潰しの接触検知自動消滅";

// Same rule as for the sliders: the position is the index into fp->check.
char* check_names[CHECK_COUNT] = {check_label_0, check_label_1, check_label_2, check_label_3,
                                  check_label_4, check_label_5, check_label_6, check_label_7};
// Boxes 2 and 5 start ticked.
int check_defaults[CHECK_COUNT] = {0, 0, 1, 0, 0, 1, 0, 0};

// Filled purely by position, so each value must stay in step with the fields of FILTER. The nulls
// right after func_WndProc are track and check, which the host supplies later.
FILTER_DLL filter_table = {
    FILTER_FLAG_MAIN_MESSAGE | FILTER_FLAG_EX_INFORMATION,
    0,
    0,
    filter_name,
    TRACK_COUNT,
    track_names,
    track_defaults,
    track_minima,
    track_maxima,
    CHECK_COUNT,
    check_names,
    check_defaults,
    func_proc,
    func_init,
    func_exit,
    nullptr,  // func_update: every callback reads the controls itself
    func_WndProc,
    nullptr,
    nullptr,
    nullptr,
    0,
    filter_information,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {0, 0},
};

}  // namespace

// Returns the address of a static object, which stays valid as long as the module is loaded. C
// linkage keeps C++ mangling out of the exported name.
extern "C" FM2_EXPORT FILTER_DLL* FM2_EXPORT_CALL GetFilterTable(void) { return &filter_table; }
