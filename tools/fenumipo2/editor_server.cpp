/*
 * Serves the editor's page and a JSON interface on the loopback address, turning requests into
 * calls on one shared editor_session and the resulting state back into JSON. A handler that runs
 * ahead of the routes checks the Host header and the token that begins the path. Actions mostly
 * reply with the complete state, pictures travel separately as PNG, and a long-waiting request
 * brings the page news of changes made elsewhere. The constructor registers all routes; bind must
 * then come before address and run, since the port is known only from there. run blocks its thread
 * until stop is called from another one, and requests are handled on a pool of threads.
 */
#include "tools/fenumipo2/editor_server.h"

#include <httplib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/test_hooks.h"
#include "resources/cursor_pictures.h"
#include "tools/fenumipo2/editor_page.h"
#include "tools/fenumipo2/tool_error.h"

using json = nlohmann::json;

namespace {

// Used for listening, for the Host check and for the printed address, which have to agree.
// Listening here keeps the server out of reach of other machines.
constexpr const char* LOOPBACK = "127.0.0.1";

// With no question open the page gets null instead of an object, so it can test the field
// directly.
json question_json(const editor_question& q) {
  if (q.kind == question_kind::none) return nullptr;
  // Indexed by the value of question_kind, so the order has to follow the enum.
  static constexpr const char* KINDS[] = {"none", "message", "open-file", "save-file"};
  return {{"id", q.id},
          {"kind", KINDS[static_cast<int>(q.kind)]},
          {"text", q.text},
          {"caption", q.caption},
          {"yes_no", q.yes_no},
          {"default_name", q.default_name},
          {"filter", q.filter}};
}

// The common reply of the action routes. "sequence" is the number a page hands back as ?seen= to
// api/events to wait for a later state.
json state_json(const editor_state& s) {
  return {{"frame", s.frame},
          {"view_version", s.view_version},
          {"title", s.title},
          {"step_count", s.step_count},
          {"track", std::vector<int>(s.track, s.track + TRACK_CONTROLS)},
          {"check", std::vector<int>(s.check, s.check + CHECK_CONTROLS)},
          {"cursor_id", s.cursor_id},
          {"unsaved", {{"corrections", s.corrections_unsaved}, {"colour_table", s.colour_table_unsaved}}},
          {"question", question_json(s.question)},
          {"busy", s.busy},
          {"sequence", s.sequence},
          {"undo_strokes", s.undo_strokes},
          {"redo_strokes", s.redo_strokes},
          {"corrections_version", s.corrections_version},
          {"recovery", {{"path", s.recovery_path}, {"steps", s.recovery_steps}, {"colour_table", s.recovery_table_path}}},
          {"stopped", s.stopped},
          {"notice", s.notice}};
}

// What a follow did; nothing while the filter asks a question (the follow is still going).
json follow_json(const editor_state& s, const follow_outcome& outcome) {
  // Both tests come before outcome is read, since a follow still under way may not have filled it.
  if (s.question.kind != question_kind::none || s.busy) return nullptr;
  json points = json::array();
  // points and records run in parallel, so records must be at least as long. The record index is
  // sent counted from 1: index 0 becomes record 1. report may be shorter, and a missing entry
  // becomes an empty string.
  for (std::size_t i = 0; i < outcome.points.size(); ++i) {
    const followed_point& p = outcome.points[i];
    json path = json::array();
    for (const path_step& step : p.path) path.push_back({step.frame, step.x, step.y});
    points.push_back({{"record", outcome.records[i] + 1},
                      {"first_frame", p.first_frame},
                      {"last_frame", p.last_frame},
                      {"reached", p.frame},
                      {"end", follow_end_name(p.end)},
                      {"report", i < outcome.report.size() ? outcome.report[i] : ""},
                      {"path", path}});
  }
  return {{"done", outcome.done}, {"error", outcome.error}, {"frame", outcome.frame}, {"points", points}};
}

// Sends the picture as one string per row and one character per pixel: W for white, B for black
// and a dot for the rest. A row of black, white and another pixel reads "BW.".
json cursor_json(int pen_size, int scale) {
  const pen_cursor_picture picture = make_pen_cursor_picture(pen_size, scale);
  json rows = json::array();
  for (int row = 0; row < picture.height; ++row) {
    std::string text;
    for (int column = 0; column < picture.width; ++column) {
      const cursor_pixel p = picture.pixels[row][column];
      text += p == cursor_pixel::white ? 'W' : p == cursor_pixel::black ? 'B' : '.';
    }
    rows.push_back(text);
  }
  return {{"id", picture.resource_id}, {"hotspot", {picture.hotspot_x, picture.hotspot_y}}, {"rows", rows}};
}

// Gathers what the page needs once at its start, together with the current state, so that one
// request is enough to draw the editor.
json setup_json(editor_session& session, const FILTER_DLL* table) {
  json tracks = json::array(), checks = json::array(), buttons = json::array(), cursors = json::array();
  // The table's labels are in CP932, while dump() throws on strings that are not valid UTF-8, so
  // they are converted here.
  for (int i = 0; i < TRACK_CONTROLS; ++i)
    tracks.push_back({{"label", platform_test::cp932_to_utf8(table->track_name[i])},
                      {"option", track_control(i).name},
                      {"what", track_control(i).what},
                      {"min", table->track_s[i]},
                      {"max", table->track_e[i]},
                      {"default", table->track_default[i]}});
  for (int i = 0; i < CHECK_CONTROLS; ++i)
    checks.push_back({{"label", platform_test::cp932_to_utf8(table->check_name[i])},
                      {"option", check_control(i).name},
                      {"what", check_control(i).what},
                      {"default", table->check_default[i]}});
  for (const settings_button& b : session.buttons()) buttons.push_back({{"id", b.id}, {"label", b.label}});
  // All scales of pen 1 come first, then those of pen 2, and so on: a picture lies at index (pen -
  // 1) * PEN_CURSOR_SCALES + scale - 1.
  for (int pen = 1; pen <= 5; ++pen)
    for (int scale = 1; scale <= PEN_CURSOR_SCALES; ++scale) cursors.push_back(cursor_json(pen, scale));
  // found_recovery is null only when both recovery paths are empty. If one of the two was found,
  // the object is sent with the other path left empty.
  return {{"width", session.width()},
          {"filter", session.paints_through_core() ? "aviutl2" : "aviutl1"},
          {"height", session.height()},
          {"first_frame", session.first_frame()},
          {"frame_count", session.frame_count()},
          {"tracks", tracks},
          {"checks", checks},
          {"buttons", buttons},
          {"cursors", cursors},
          {"found_recovery", session.recovery().found_corrections.empty() && session.recovery().found_colour_table.empty()
                                 ? json(nullptr)
                                 : json{{"path", session.recovery().found_corrections},
                                        {"colour_table", session.recovery().found_colour_table},
                                        {"steps", session.recovery().found_steps}}},
          {"state", state_json(session.state())}};
}

// The same address gives a different answer after each action, so a cached reply would show the
// page an old state.
void send_json(httplib::Response& res, const json& body) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

// png must not be null, as its size is read at once. The lambda holds its own shared_ptr because
// the sending takes place after the route's handler has returned.
void send_png(httplib::Response& res, const std::shared_ptr<const std::vector<unsigned char>>& png) {
  res.set_header("Cache-Control", "no-store");
  // The response keeps the bytes alive while it is sent.
  res.set_content_provider(
      png->size(), "image/png",
      [png](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // length is what remains from offset on, so one call writes all the rest.
        sink.write(reinterpret_cast<const char*>(png->data()) + offset, length);
        return true;
      });
}

// Only fills in the response. The caller has to return straight after it, or a later send_json
// would replace the explanation.
void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// The JSON body of a POST; an empty object for an empty body.
bool read_body(const httplib::Request& req, httplib::Response& res, json& body) {
  // The last argument turns parse exceptions off: malformed text gives a discarded value, which
  // the next test catches.
  body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  // Arrays, numbers and strings are refused too, because the handlers call body.value(), which
  // throws on anything but an object. When this returns false the refusal is already in res and
  // the handler only has to return.
  if (body.is_discarded() || !body.is_object()) {
    refuse(res, 400, "the body is not a JSON object");
    return false;
  }
  return true;
}

// Missing fields take the defaults given here, while a field of the wrong type makes value()
// throw, which ends as a 400 reply. Zoom matters to mouse messages only.
main_window_message message_from(const json& m, double zoom) {
  const std::string kind = m.value("kind", "");
  if (kind == "key") return key_message(m.value("key", 0));
  static const std::pair<const char*, UINT> MOUSE[] = {{"down", WM_FILTER_MAIN_MOUSE_DOWN},
                                                       {"move", WM_FILTER_MAIN_MOUSE_MOVE},
                                                       {"up", WM_FILTER_MAIN_MOUSE_UP}};
  for (const auto& [name, message] : MOUSE)
    if (kind == name)
      return mouse_message(message, m.value("x", 0), m.value("y", 0), m.value("left", false), m.value("ctrl", false),
                           m.value("shift", false), zoom);
  throw std::invalid_argument("unknown message kind '" + kind + "'");
}

// Collects the differences of all characters instead of stopping at the first, so the time taken
// does not tell how much of the beginning matched. For "abc" and "abd" only the last pair differs,
// 0x63 ^ 0x64 = 0x07, and the result is false. Unequal lengths return early.
bool equal_in_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

// Defined here so that the class declaration can do without the HTTP library's types.
struct editor_server::routes {
  httplib::Server server;
};

std::string random_token() {
  unsigned char bytes[16];
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  // A short read counts as a failure, so a token is never built from bytes that were not filled.
  const bool ok = source != nullptr && std::fread(bytes, 1, sizeof(bytes), source) == sizeof(bytes);
  if (source != nullptr) std::fclose(source);
  if (!ok) throw tool_error("cannot read /dev/urandom for the editor's access token");
  static const char HEX[] = "0123456789abcdef";
  std::string token;
  // Each byte becomes two hex digits, high half first: 0xA7 gives "a7". The 16 bytes make 32
  // characters that need no escaping in a path.
  for (unsigned char b : bytes) {
    token += HEX[b >> 4];
    token += HEX[b & 15];
  }
  return token;
}

bool host_header_allowed(const std::string& host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == LOOPBACK + suffix || host == "localhost" + suffix;
}

editor_server::editor_server(editor_session& session, const FILTER_DLL* table, std::string token)
    : session_(session), table_(table), token_(std::move(token)), routes_(std::make_unique<routes>()) {
  httplib::Server& svr = routes_->server;
  // Built from token_ because the parameter was moved from in the initialiser list. The slashes on
  // both sides make the token match as a whole path segment.
  const std::string prefix = "/" + token_ + "/";
  // Stopping waits for idle kept-alive connections; the page reconnects at no cost.
  svr.set_keep_alive_timeout(1);
  // Replies go out in more than one write; without this each would wait for the page's
  // delayed acknowledgement (tens of milliseconds on every update).
  svr.set_tcp_nodelay(true);
  // Each open page holds a request waiting for news, beside those of its actions.
  svr.new_task_queue = [] { return new httplib::ThreadPool(16); };

  // Runs before any route is looked up, so a new route is covered without checks of its own. The
  // headers are set first so that refusals carry them too. prefix is captured by copy because it
  // is a local of the constructor, while port_ is read at request time because bind sets it later.
  svr.set_pre_routing_handler([this, prefix](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    if (!host_header_allowed(req.get_header_value("Host"), port_)) {
      refuse(res, 403, "this server answers only to 127.0.0.1:" + std::to_string(port_));
      return httplib::Server::HandlerResponse::Handled;
    }
    // The size test comes first so that the part cut from the path is exactly as long as prefix,
    // which the comparison needs.
    if (req.path.size() < prefix.size() || !equal_in_constant_time(req.path.substr(0, prefix.size()), prefix)) {
      refuse(res, 403, "the address lacks the editor's access token; open the address fenumipo2 edit printed");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Lets the handlers below use stoi, stol and typed JSON access without catching: a malformed
  // number or a field of the wrong type throws and reaches the page as status 400 with the
  // exception's text.
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      refuse(res, 400, e.what());
    } catch (...) {
      refuse(res, 500, "unexpected error");
    }
  });

  for (const editor_page_file& file : editor_page_files()) {
    // index.html answers at the prefix itself, which is the path address() ends in; the other
    // files keep their names below it.
    const std::string path = prefix + (std::string(file.name) == "index.html" ? "" : file.name);
    svr.Get(path, [file](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      // With default-src 'self' the browser runs no inline scripts, so the page's scripts must
      // stay in files of their own. Pictures may also come from data: and blob: addresses.
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; frame-ancestors 'none'");
      res.set_content(reinterpret_cast<const char*>(file.data), file.size, file.content_type);
    });
  }

  svr.Get(prefix + "api/setup", [this](const httplib::Request&, httplib::Response& res) {
    session_.page_alive();
    send_json(res, setup_json(session_, table_));
  });
  svr.Get(prefix + "api/state", [this](const httplib::Request&, httplib::Response& res) {
    session_.page_alive();
    send_json(res, state_json(session_.state()));
  });
  // ?have=V: only the part that changed since version V, placed by X-View-Area "x,y,w,h".
  svr.Get(prefix + "api/view.png", [this](const httplib::Request& req, httplib::Response& res) {
    // Without the parameter the page has no version yet, which is passed on as 0.
    const long have = req.has_param("have") ? std::stol(req.get_param_value("have")) : 0;
    const view_update update = session_.view_since(have);
    res.set_header("X-View-Version", std::to_string(update.version));
    const image_rect& a = update.area;
    res.set_header("X-View-Area", std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(a.w) + "," +
                                      std::to_string(a.h));
    char timing[160];
    std::snprintf(timing, sizeof(timing), "redraw;dur=%.2f, redraw-cpu;dur=%.2f, encode;dur=%.2f, encode-cpu;dur=%.2f",
                  update.redraw_ms, update.redraw_cpu_ms, update.encode_ms, update.encode_cpu_ms);
    res.set_header("Server-Timing", timing);
    // Without a picture the reply is 204 with no body, but the version and area headers set above
    // still go with it.
    if (update.png)
      send_png(res, update.png);
    else
      res.status = 204;
  });
  svr.Get(prefix + "api/source.png", [this](const httplib::Request& req, httplib::Response& res) {
    const int frame = req.has_param("frame") ? std::stoi(req.get_param_value("frame")) : session_.first_frame();
    send_png(res, session_.source_png(frame));
  });
  svr.Post(prefix + "api/messages", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!read_body(req, res, body)) return;
    const double zoom = body.value("zoom", 1.0);
    // The whole list is converted before anything is sent to the session, so one unknown message
    // kind refuses the batch instead of applying half of it. An empty or missing list still
    // returns the current state.
    std::vector<main_window_message> messages;
    const json list = body.value("messages", json::array());
    for (const json& m : list) messages.push_back(message_from(m, zoom));
    send_json(res, state_json(session_.send_messages(messages)));
  });
  svr.Post(prefix + "api/controls", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!read_body(req, res, body)) return;
    std::vector<control_setting> settings;
    // Each group maps a control's index, as a string, to its value: {"track": {"2": 40}} becomes a
    // setting with is_check false, index 2, value 40 and the label "track 2" for error messages.
    for (const char* group : {"track", "check"}) {
      // Kept in a named variable because items() refers to the object it is called on; a temporary
      // would be gone while the loop runs.
      const json values = body.value(group, json::object());
      for (const auto& [index, value] : values.items()) {
        control_setting s;
        s.is_check = std::string(group) == "check";
        s.index = std::stoi(index);
        s.value = value.get<int>();
        s.given = std::string(group) + " " + index;
        settings.push_back(s);
      }
    }
    try {
      // Checked before the session sees any of them, so one value out of range leaves all the
      // controls as they were.
      check_control_ranges(settings, table_);
    } catch (const tool_error& e) {
      refuse(res, 400, e.what());
      return;
    }
    send_json(res, state_json(session_.set_controls(settings)));
  });
  svr.Post(prefix + "api/frame", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!read_body(req, res, body)) return;
    send_json(res, state_json(session_.show_frame(body.value("frame", session_.first_frame()))));
  });
  svr.Post(prefix + "api/button", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!read_body(req, res, body)) return;
    const int id = body.value("id", 0);
    bool known = false;
    // Only ids the session lists as buttons are passed on; a missing id counts as 0 and goes
    // through the same test.
    for (const settings_button& b : session_.buttons()) known = known || b.id == id;
    if (!known) {
      refuse(res, 400, "no button has the id " + std::to_string(id));
      return;
    }
    send_json(res, state_json(session_.press_button(id)));
  });
  svr.Post(prefix + "api/answer", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!read_body(req, res, body)) return;
    static const std::pair<const char*, int> ANSWERS[] = {
        {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    const std::string given = body.value("answer", "");
    // 0 can stand for an unknown name because the four Windows ids are 1, 2, 6 and 7.
    int answer = 0;
    for (const auto& [name, id] : ANSWERS)
      if (given == name) answer = id;
    if (answer == 0) {
      refuse(res, 400, "the answer is one of ok, cancel, yes, no");
      return;
    }
    const std::string path = body.value("path", "");
    // The length is counted in bytes, not characters, so names outside ASCII reach the limit
    // sooner. A missing path is an empty string and passes.
    if (path.size() > DIALOG_NAME_LIMIT) {
      refuse(res, 400, "the file name is longer than the " + std::to_string(DIALOG_NAME_LIMIT) +
                           " bytes the filter's file dialog takes");
      return;
    }
    // The question's id goes along so that the answer can be matched to the question it was given
    // for, for example when two tabs are open. 0L makes value() read it as a long.
    send_json(res, state_json(session_.answer(body.value("question", 0L), answer, path)));
  });
  // The fill points of the current frame followed through their ranges, and that undone.
  for (const bool undo : {false, true}) {
    svr.Post(prefix + (undo ? "api/follow/undo" : "api/follow"), [this, undo](const httplib::Request&, httplib::Response& res) {
      // Shared ownership allows the outcome to outlast this handler, as a follow that stops to ask
      // a question needs.
      auto outcome = std::make_shared<follow_outcome>();
      const editor_state s = undo ? session_.undo_follow(outcome) : session_.follow_fill_points(outcome);
      json reply = state_json(s);
      reply["follow"] = follow_json(s, *outcome);
      send_json(res, reply);
    });
  }
  // Can be asked for while the follow request itself is still being served, since the two run on
  // different threads of the pool.
  svr.Get(prefix + "api/follow/progress", [this](const httplib::Request&, httplib::Response& res) {
    const follow_progress p = session_.following_progress();
    send_json(res, {{"done", p.done}, {"total", p.total}});
  });
  svr.Post(prefix + "api/undo", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, state_json(session_.undo_stroke()));
  });
  svr.Post(prefix + "api/redo", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, state_json(session_.redo_stroke()));
  });
  svr.Post(prefix + "api/recovery", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!read_body(req, res, body)) return;
    // A missing "load" counts as declining the recovery copy.
    send_json(res, state_json(session_.answer_recovery(body.value("load", false))));
  });
  // ?seen=S: answers once a state after sequence S is published (another tab acted, or the
  // editor stops), or after a while with the same state.
  svr.Get(prefix + "api/events", [this](const httplib::Request& req, httplib::Response& res) {
    // A page that has seen no state yet leaves the parameter out and starts from 0.
    const long seen = req.has_param("seen") ? std::stol(req.get_param_value("seen")) : 0;
    session_.page_alive();
    // The 20 seconds bound how long a quiet page occupies one of the 16 pool threads; the page
    // then asks again, which also reports it alive.
    send_json(res, state_json(session_.wait_for_change(seen, std::chrono::seconds(20))));
  });
  // As JSON: the server compresses text/* replies, which would cost more than it saves here.
  svr.Get(prefix + "api/corrections", [this](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"csv", session_.corrections_csv()}});
  });
  // Whether a file the page is about to have the filter save over is there.
  svr.Get(prefix + "api/exists", [](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.get_param_value("path");
    struct stat info {};
    // An empty path is answered with false without asking the system. stat follows symbolic links,
    // so a link to a folder counts as a folder, and a relative path is taken from the program's
    // working folder.
    const bool exists = !path.empty() && stat(path.c_str(), &info) == 0;
    send_json(res, {{"exists", exists}, {"folder", exists && S_ISDIR(info.st_mode)}});
  });
  // A sign of life that carries no data in either direction, hence the 204.
  svr.Post(prefix + "api/alive", [this](const httplib::Request&, httplib::Response& res) {
    session_.page_alive();
    res.status = 204;
  });
  svr.Post(prefix + "api/gone", [this](const httplib::Request&, httplib::Response& res) {
    session_.page_gone();
    res.status = 204;
  });
}

// Defined here, where routes is a complete type, because the unique_ptr has to be able to delete
// it.
editor_server::~editor_server() = default;

void editor_server::bind(int port) {
  httplib::Server& svr = routes_->server;
  // Port 0 leaves the choice to the system; the call returns the port it got, or a negative number
  // on failure.
  if (port == 0) {
    port_ = svr.bind_to_any_port(LOOPBACK);
    if (port_ < 0) throw tool_error("cannot open a port on 127.0.0.1 for the editor");
  } else {
    // A port the user named is not swapped for another one: the failure is reported as a usage
    // error, and port_ is set only after success.
    if (!svr.bind_to_port(LOOPBACK, port))
      throw usage_error("--port " + std::to_string(port) + ": cannot listen on 127.0.0.1:" + std::to_string(port) +
                        " (is it in use?)");
    port_ = port;
  }
}

// Meaningful only after bind has set the port. The closing slash matters: the path then equals the
// prefix, and relative addresses in the page resolve below the token.
std::string editor_server::address() const {
  return std::string("http://") + LOOPBACK + ":" + std::to_string(port_) + "/" + token_ + "/";
}

// Needs a successful bind before it, and returns only when the server has stopped listening.
void editor_server::run() { routes_->server.listen_after_bind(); }

void editor_server::stop() { routes_->server.stop(); }
