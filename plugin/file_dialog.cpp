/*
 * Runs the steps that come before a data file is opened, and reports failures afterwards.
 * choose_data_file tests whether an operation may start, builds a default name from the edited
 * video's path, and shows the host's save or load dialog while dialog_busy is set. Its result
 * tells a busy dialog, a refusal and a cancel apart.
 */
#include "plugin/file_dialog.h"

#include <cstring>

#include "plugin/work_buffers.h"

namespace {

bool operation_allowed(FILTER* fp, void* editp) {
  if (fp == nullptr || editp == nullptr || fp->exfunc == nullptr) return false;
  const EXFUNC* host = fp->exfunc;
  if (!host->is_editing(editp) || host->is_saving(editp)) return false;
  return work_buffers_ready();
}

const char* video_path_of(FILTER* fp, void* editp) {
  FILE_INFO info;
  std::memset(&info, 0, sizeof(info));
  // An empty path leaves the suffix alone as the default name.
  if (!fp->exfunc->get_file_info(editp, &info) || info.name == nullptr) return "";
  return info.name;
}

}  // namespace

// For example, "C:\v\clip.avi" with "_HandWork.csv" gives "C:\v\clip_HandWork.csv".
void make_default_name(const char* video_path, const char* suffix, char (&name)[FILE_PATH_BYTES]) {
  std::memset(name, 0, sizeof(name));
  const std::size_t path_length = std::strlen(video_path);
  if (path_length >= sizeof(name)) return;
  std::memcpy(name, video_path, path_length + 1);
  PathRemoveExtensionA(name);
  const std::size_t stem_length = std::strlen(name);
  const std::size_t suffix_length = std::strlen(suffix);
  // The sum leaves out the terminator, so a sum equal to the buffer size is already one byte too
  // long.
  if (stem_length + suffix_length >= sizeof(name)) {
    name[0] = '\0';
    return;
  }
  std::memcpy(name + stem_length, suffix, suffix_length + 1);
}

file_choice choose_data_file(FILTER* fp, void* editp, bool save, const data_file_kind& kind,
                             char (&path)[FILE_PATH_BYTES]) {
  // Both tests come before dialog_busy is set, so an early return never leaves it held.
  if (dialog_busy != 0) return file_choice::another_dialog_open;
  if (!operation_allowed(fp, editp)) return file_choice::refused;

  // The host's dialog runs a message loop: frames drawn meanwhile must leave the buffers alone.
  dialog_busy = 1;
  char default_name[FILE_PATH_BYTES];
  make_default_name(video_path_of(fp, editp), kind.default_suffix, default_name);
  // The filter contains NULs between its parts; copying the whole array keeps what a string copy
  // would cut off at the first one.
  char dialog_filter[sizeof(kind.dialog_filter)];
  std::memcpy(dialog_filter, kind.dialog_filter, sizeof(dialog_filter));
  std::memset(path, 0, sizeof(path));
  const EXFUNC* host = fp->exfunc;
  const BOOL answer = save ? host->dlg_get_save_name(path, dialog_filter, default_name)
                           : host->dlg_get_load_name(path, dialog_filter, default_name);
  dialog_busy = 0;
  path[FILE_PATH_BYTES - 1] = '\0';
  return answer == 1 ? file_choice::chosen : file_choice::cancelled;
}

void show_file_message(FILTER* fp, const data_file_kind& kind, const char* format, const char* path) {
  // wsprintfA writes at most 1024 bytes, which is the size of this buffer.
  char text[1024];
  wsprintfA(text, format, path);
  MessageBoxA(fp->hwnd, text, kind.caption, MB_OK);
}
