/*
 * Stands in for the editor around a filter plug-in: it loads the module, fills a table of service
 * callbacks, keeps the control values and calls the plug-in's init, exit, frame and window
 * procedures. A session copies the plug-in's table into its own FILTER and passes itself as editp,
 * so a service that receives editp casts it straight back to the session. Services without a
 * usable editp go through active_session, which the constructor, init, process and send set.
 * Colour conversion has a scalar form and an SSE2 form for 16 pixels at a time, and the two must
 * stay equal bit for bit.
 */
#include "host/host.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include <thread>
#endif

namespace {

// Shared by the whole process and unguarded, so driving two sessions from different threads at
// once would send dialog, window and threading calls to whichever session set it last.
host_session* active_session = nullptr;

// Valid only for an editp that process or send handed out, since the cast checks nothing.
host_session* session_of(void* editp) { return static_cast<host_session*>(editp); }

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

BOOL FM2_CDECL service_is_editing(void* editp) { return editp && session_of(editp)->editing ? TRUE : FALSE; }
BOOL FM2_CDECL service_is_saving(void* editp) { return editp && session_of(editp)->saving ? TRUE : FALSE; }
int FM2_CDECL service_get_frame(void* editp) { return editp ? session_of(editp)->current_frame : 0; }

// The argument is ignored; updates are counted on the active session, and the call still answers
// TRUE when there is none.
BOOL FM2_CDECL service_filter_window_update(void*) {
  if (active_session) ++active_session->window_updates;
  return TRUE;
}

BOOL FM2_CDECL service_is_filter_active(void*) {
  return active_session && active_session->filter_active ? TRUE : FALSE;
}

BOOL FM2_CDECL service_get_file_info(void* editp, FILE_INFO* fip) {
  if (editp == nullptr || fip == nullptr) return FALSE;
  std::memset(fip, 0, sizeof(*fip));
  // The name is borrowed from the session's string, so it stays valid only until file_name changes
  // or the session ends.
  fip->name = const_cast<char*>(session_of(editp)->file_name.c_str());
  return TRUE;
}

BOOL FM2_CDECL service_rgb2yc(PIXEL_YC* ycp, PIXEL* pixelp, int w) {
  for (int i = 0; i < w; ++i) ycp[i] = host_rgb_to_yc(pixelp[i]);
  return TRUE;
}

#if defined(__SSE2__)

// One riffle of 48 words held in six registers: the first 24 interleaved with the last 24.
inline void riffle_words(__m128i v[6]) {
  // All six results are computed before any register is overwritten, because each input register
  // feeds two outputs.
  const __m128i n0 = _mm_unpacklo_epi16(v[0], v[3]), n1 = _mm_unpackhi_epi16(v[0], v[3]);
  const __m128i n2 = _mm_unpacklo_epi16(v[1], v[4]), n3 = _mm_unpackhi_epi16(v[1], v[4]);
  const __m128i n4 = _mm_unpacklo_epi16(v[2], v[5]), n5 = _mm_unpackhi_epi16(v[2], v[5]);
  v[0] = n0, v[1] = n1, v[2] = n2, v[3] = n3, v[4] = n4, v[5] = n5;
}

// (255 y + 1024 (t + 3)) >> 12 for eight pixels, as 32-bit sums, then narrowed to words.
inline __m128i channel_words(__m128i y, __m128i t) {
  // Multiply-add on the interleaved words y, t+3 gives 255 y + 1024 (t + 3) in 32 bits, which
  // 16-bit arithmetic could not hold. With y = 4096 and t = 0 that is 1047552, and >> 12 gives
  // 255.
  const __m128i weights = _mm_setr_epi16(255, 1024, 255, 1024, 255, 1024, 255, 1024);
  const __m128i t3 = _mm_add_epi16(t, _mm_set1_epi16(3));
  const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, t3), weights), 12);
  const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, t3), weights), 12);
  return _mm_packs_epi32(low, high);
}

// host_yc_to_rgb for 16 pixels, as AviUtl converts with SIMD: >> 16 of a 16-bit product is
// the high word of the product, and the clamp to 0..255 is the saturation of the packs.
void yc_to_rgb_16(PIXEL* out, const PIXEL_YC* in) {
  // Sixteen pixels of three words are 48 words, exactly six registers; the loads are unaligned, so
  // the caller's buffer needs no alignment.
  __m128i v[6];
  for (int k = 0; k < 6; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + k);
  // A riffle moves word i of the 48 to 2i mod 47, so four move word 3p + c (pixel p,
  // component c) to 16·(3p + c) mod 47 = 16c + p: y, cb and cr land two registers each.
  for (int round = 0; round < 4; ++round) riffle_words(v);
  __m128i rgb[3][2];  // b, g, r; pixels 0-7 and 8-15
  for (int half = 0; half < 2; ++half) {
    const __m128i y = v[half], cb = v[2 + half], cr = v[4 + half];
    rgb[0][half] = channel_words(y, _mm_mulhi_epi16(cb, _mm_set1_epi16(28919)));
    // Green adds two products that were each shifted down separately, as the scalar code does;
    // adding before the shift could round differently.
    rgb[1][half] = channel_words(y, _mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(-5616)),
                                                  _mm_mulhi_epi16(cr, _mm_set1_epi16(-11655))));
    rgb[2][half] = channel_words(y, _mm_mulhi_epi16(cr, _mm_set1_epi16(22881)));
  }
  const __m128i b = _mm_packus_epi16(rgb[0][0], rgb[0][1]);
  const __m128i g = _mm_packus_epi16(rgb[1][0], rgb[1][1]);
  const __m128i r = _mm_packus_epi16(rgb[2][0], rgb[2][1]);
  // b g r 0 per pixel, then each pair of pixels closed up into six bytes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bg[2] = {_mm_unpacklo_epi8(b, g), _mm_unpackhi_epi8(b, g)};
  const __m128i r0[2] = {_mm_unpacklo_epi8(r, zero), _mm_unpackhi_epi8(r, zero)};
  // Keeps the first pixel of each 64-bit half, bytes 0 to 3. Byte 3 is the zero filler, which
  // leaves room for the second pixel's blue in the OR below.
  const __m128i low_pixel = _mm_set_epi32(0, -1, 0, -1);
  // Keeps bytes 3 to 5 of each half: the second pixel, moved down from bytes 4 to 6 by the 8-bit
  // shift.
  const __m128i high_pixel = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF, static_cast<int>(0xFF000000u));
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
  // Each quarter holds four pixels and fills 12 output bytes, so the quarters start at bytes 0,
  // 12, 24 and 36.
  for (int quarter = 0; quarter < 4; ++quarter) {
    const __m128i bgrx = quarter % 2 == 0 ? _mm_unpacklo_epi16(bg[quarter / 2], r0[quarter / 2])
                                          : _mm_unpackhi_epi16(bg[quarter / 2], r0[quarter / 2]);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(bgrx, low_pixel), _mm_and_si128(_mm_srli_epi64(bgrx, 8), high_pixel));
    // Each store of eight bytes writes two bytes that the next one overwrites; the last pair
    // is written as six.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 12 * quarter), pairs);
    const __m128i second = _mm_unpackhi_epi64(pairs, pairs);
    if (quarter < 3) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 12 * quarter + 6), second);
    } else {
      // The last pair starts at byte 42 of 48. An eight-byte store there would run two bytes past
      // the sixteenth pixel, so it goes through a buffer and only six bytes are copied.
      alignas(16) unsigned char last[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(last), second);
      std::memcpy(bytes + 12 * quarter + 6, last, 6);
    }
  }
}

#endif

BOOL FM2_CDECL service_yc2rgb(PIXEL* pixelp, PIXEL_YC* ycp, int w) {
  int i = 0;
#if defined(__SSE2__)
  // Only full groups of 16 go through SSE2 and the scalar loop finishes the row: for w = 35, 32
  // pixels go here and 3 there.
  for (; i + 16 <= w; i += 16) yc_to_rgb_16(pixelp + i, ycp + i);
#endif
  for (; i < w; ++i) pixelp[i] = host_yc_to_rgb(ycp[i]);
  return TRUE;
}

BOOL FM2_CDECL service_dlg_get_load_name(LPSTR name, LPSTR filter, LPSTR def) {
  return active_session ? active_session->answer_dialog(false, name, filter, def) : FALSE;
}

BOOL FM2_CDECL service_dlg_get_save_name(LPSTR name, LPSTR filter, LPSTR def) {
  return active_session ? active_session->answer_dialog(true, name, filter, def) : FALSE;
}

BOOL FM2_CDECL service_exec_multi_thread_func(MULTI_THREAD_FUNC func, void* param1, void* param2) {
  if (active_session == nullptr || func == nullptr) return FALSE;
  active_session->run_threads(func, param1, param2);
  return TRUE;
}

// Reads a list of NUL-terminated strings that ends with an empty one, stepping past each
// terminator: "Text\0*.txt\0\0" becomes "Text|*.txt". A null filter gives an empty string.
std::string joined_filter(const char* filter) {
  std::string joined;
  if (filter == nullptr) return joined;
  for (const char* p = filter; *p != '\0'; p += std::strlen(p) + 1) {
    if (!joined.empty()) joined += '|';
    joined += p;
  }
  return joined;
}

}  // namespace

bool load_plugin_module(const std::string& path, plugin_module& module, std::string& error) {
#ifdef _WIN32
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    error = "cannot load " + path;
    return false;
  }
  auto get_table = reinterpret_cast<GET_FILTER_TABLE>(reinterpret_cast<void*>(GetProcAddress(handle, "GetFilterTable")));
#else
  // RTLD_NOW makes an unresolved symbol fail here instead of in a later call, and RTLD_LOCAL keeps
  // the plug-in's symbols from resolving references in modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  auto get_table = reinterpret_cast<GET_FILTER_TABLE>(dlsym(handle, "GetFilterTable"));
#endif
  if (get_table == nullptr) {
    error = path + " does not export GetFilterTable";
    // The handle is stored first so that unload_plugin_module can release the library and leave
    // both fields null.
    module.handle = reinterpret_cast<void*>(handle);
    unload_plugin_module(module);
    return false;
  }
  module.handle = reinterpret_cast<void*>(handle);
  module.table = get_table();
  return true;
}

// The table pointer came from the module, so it is cleared with the handle; a second call then
// does nothing.
void unload_plugin_module(plugin_module& module) {
  if (module.handle == nullptr) return;
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(module.handle));
#else
  dlclose(module.handle);
#endif
  module.handle = nullptr;
  module.table = nullptr;
}

// Each product is rounded and shifted on its own before the sum, so merging the terms would change
// results. White (255, 255, 255) gives y = 1225 + 2404 + 467 = 4096, with cb and cr both 0.
PIXEL_YC host_rgb_to_yc(PIXEL p) {
  const int r = p.r, g = p.g, b = p.b;
  PIXEL_YC c;
  c.y = static_cast<short>(((4918 * r + 354) >> 10) + ((9655 * g + 585) >> 10) + ((1875 * b + 523) >> 10));
  c.cb = static_cast<short>(((-2775 * r + 240) >> 10) + ((-5449 * g + 515) >> 10) + ((8224 * b + 256) >> 10));
  c.cr = static_cast<short>(((8224 * r + 256) >> 10) + ((-6887 * g + 110) >> 10) + ((-1337 * b + 646) >> 10));
  return c;
}

PIXEL host_yc_to_rgb(PIXEL_YC c) {
  const int y = c.y, cb = c.cb, cr = c.cr;
  // "<< 10" of the documented formula, written as a product: the term can be negative.
  const int r = (255 * y + (((22881 * cr) >> 16) + 3) * 1024) >> 12;
  // The two chroma products are shifted separately, matching the two high-word multiplies in
  // yc_to_rgb_16.
  const int g = (255 * y + ((((-5616 * cb) >> 16) + ((-11655 * cr) >> 16)) + 3) * 1024) >> 12;
  const int b = (255 * y + (((28919 * cb) >> 16) + 3) * 1024) >> 12;
  PIXEL p;
  // Luma beyond the nominal range needs the clamp: y = 5000 with no chroma gives 312, stored as
  // 255.
  p.r = static_cast<unsigned char>(clamp_int(r, 0, 255));
  p.g = static_cast<unsigned char>(clamp_int(g, 0, 255));
  p.b = static_cast<unsigned char>(clamp_int(b, 0, 255));
  return p;
}

// Discards the old picture and sets every pixel to zero. A pitch below the width is raised to the
// width, so resize(10, 4, 16) allocates 64 pixels and resize(10, 4) allocates 40. At least one row
// is allocated even for height 0.
void host_frame::resize(int width, int height, int pitch) {
  w = width;
  h = height;
  max_w = pitch > width ? pitch : width;
  pixels.assign(static_cast<std::size_t>(max_w) * static_cast<std::size_t>(std::max(height, 1)), PIXEL_YC{0, 0, 0});
}

void host_frame::fill_rgb(PIXEL p) {
  const PIXEL_YC c = host_rgb_to_yc(p);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x, y) = c;
}

host_session::host_session(FILTER_DLL* table, HINSTANCE instance) : table_(table) {
  // Services not assigned below stay null, including exec_multi_thread_func until set_thread_count
  // installs it.
  std::memset(&exfunc_, 0, sizeof(exfunc_));
  exfunc_.is_editing = service_is_editing;
  exfunc_.is_saving = service_is_saving;
  exfunc_.get_frame = service_get_frame;
  exfunc_.filter_window_update = service_filter_window_update;
  exfunc_.is_filter_active = service_is_filter_active;
  exfunc_.get_file_info = service_get_file_info;
  exfunc_.rgb2yc = service_rgb2yc;
  exfunc_.yc2rgb = service_yc2rgb;
  exfunc_.dlg_get_load_name = service_dlg_get_load_name;
  exfunc_.dlg_get_save_name = service_dlg_get_save_name;

  // Working on a copy lets track, check and exfunc point at the session's own members while the
  // plug-in's table stays as it was. The table must still outlive the session, because
  // reset_controls reads the defaults from it.
  std::memcpy(&filter_, table, sizeof(filter_));
  filter_.track = track_;
  filter_.check = check_;
  filter_.exfunc = &exfunc_;
  filter_.dll_hinst = instance;
  reset_controls();
  active_session = this;
}

host_session::~host_session() {
  // Cleared only if this session is still the active one, so destroying an older session does not
  // disconnect a newer one.
  if (active_session == this) active_session = nullptr;
}

host_session* host_session::current() { return active_session; }

void host_session::reset_controls() {
  std::memset(track_, 0, sizeof(track_));
  std::memset(check_, 0, sizeof(check_));
  // The arrays hold 32 entries, so larger counts are cut off there; slots beyond the plug-in's
  // count stay zero.
  for (int i = 0; i < table_->track_n && i < 32; ++i) track_[i] = table_->track_default[i];
  for (int i = 0; i < table_->check_n && i < 32; ++i) check_[i] = table_->check_default[i];
}

void host_session::set_thread_count(int threads) {
  threads_ = threads;
  exfunc_.exec_multi_thread_func = threads > 0 ? service_exec_multi_thread_func : nullptr;
}

namespace {

// Bundles the arguments of one call, since a Windows thread procedure receives a single pointer.
struct thread_job {
  MULTI_THREAD_FUNC func;
  int id;
  int count;
  void* param1;
  void* param2;
  void run() const { func(id, count, param1, param2); }
};

#ifdef _WIN32
DWORD WINAPI run_thread_job(LPVOID job) {
  static_cast<thread_job*>(job)->run();
  return 0;
}
#endif

}  // namespace

void host_session::run_threads(MULTI_THREAD_FUNC func, void* param1, void* param2) {
  const int n = threads_ > 0 ? threads_ : 1;
  std::vector<thread_job> jobs;
  // The vector is complete before any worker starts, because workers refer to its elements and a
  // later push_back could move them.
  for (int id = 0; id < n; ++id) jobs.push_back({func, id, n, param1, param2});
#ifdef _WIN32
  std::vector<HANDLE> workers;
  for (int id = 1; id < n; ++id) {
    workers.push_back(CreateThread(nullptr, 0, run_thread_job, &jobs[id], 0, nullptr));
  }
  // The calling thread does job 0 itself, so n = 4 starts three workers with ids 1 to 3. All are
  // waited for before returning, which keeps jobs and the caller's parameters alive while they are
  // in use.
  jobs[0].run();
  for (HANDLE worker : workers) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
#else
  std::vector<std::thread> workers;
  for (int id = 1; id < n; ++id) workers.emplace_back([&jobs, id] { jobs[id].run(); });
  jobs[0].run();
  for (auto& worker : workers) worker.join();
#endif
}

BOOL host_session::answer_dialog(bool save, LPSTR name, LPSTR filter, LPSTR def) {
  dialog_calls.push_back({save, joined_filter(filter), def != nullptr ? def : ""});
  // Runs after the call is recorded and before the queue is examined, so an answer the hook adds
  // can serve this same dialog.
  if (while_dialog_open) while_dialog_open();
  std::deque<std::string>& answers = save ? save_dialog_answers : load_dialog_answers;
  if (answers.empty()) return FALSE;
  const std::string answer = answers.front();
  answers.pop_front();
  // The answer is already taken from the queue, so a cancel uses one up. The limit leaves room for
  // the terminator: at most 259 characters plus NUL, 260 bytes in name. On FALSE, name is left
  // untouched.
  if (answer.empty() || answer.size() >= 260) return FALSE;
  std::memcpy(name, answer.c_str(), answer.size() + 1);
  return TRUE;
}

BOOL host_session::init() {
  active_session = this;
  return filter_.func_init ? filter_.func_init(&filter_) : FALSE;
}

BOOL host_session::exit() { return filter_.func_exit ? filter_.func_exit(&filter_) : FALSE; }

// The result borrows the frame's pixel buffer, so resizing the frame invalidates it. Fields not
// set here are zero.
FILTER_PROC_INFO proc_info_for(host_frame& frame, void* editp, int frame_number) {
  FILTER_PROC_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.ycp_edit = frame.pixels.data();
  info.w = frame.w;
  info.h = frame.h;
  info.max_w = frame.max_w;
  info.max_h = frame.h;
  info.frame = frame_number;
  info.editp = editp;
  return info;
}

BOOL host_session::process(host_frame& frame) {
  active_session = this;
  // Info lives only for this call and is not read back, so the frame sees just the pixels written
  // through ycp_edit.
  FILTER_PROC_INFO info = proc_info_for(frame, this, current_frame);
  return filter_.func_proc(&filter_, &info);
}

BOOL host_session::send(UINT message, WPARAM wparam, LPARAM lparam) {
  active_session = this;
  return filter_.func_WndProc(settings_window, message, wparam, lparam, this, &filter_);
}
