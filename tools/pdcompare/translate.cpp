/*
 * Turns a patch script into matching steps for kohost and Pd. Each object command is run in a live
 * kohost Patch through koscript::Script, its output captured per step, and is also turned into Pd
 * messages. Those messages build boxes in the [pd ko-work] subpatch and reach them through
 * receivers named ko-in-U-N. Pd addresses boxes by creation index, so Translator hands out indices
 * in the exact order its messages create boxes, starting after the GEM boxes when the script
 * draws. pd_patch then chains every step's message boxes into one patch that prints a ko-step
 * marker per step and quits after the last.
 */
#include "tools/pdcompare/translate.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>

#include "host/patch.h"
#include "pd/numbers.h"
#include "script/script.h"

namespace kopdcompare {

namespace {

using Token = koscript::Script::Token;

// Only one to six decimal digits are accepted, so stoi cannot overflow and signs are refused: "12"
// gives 12, while "-1" and "1234567" fail.
bool parse_index(const std::string& text, int& out) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::stoi(text);
  return true;
}

// A symbol as Pd reads it from a patch file: blanks and Pd's separators escaped, and a
// name that would read as a number marked as a symbol.
bool pd_symbol_text(const std::string& name, std::string& out, std::string& why) {
  // In a Pd message box a $ reads as a dollar argument, and an empty name has no text to write.
  if (name.empty() || name.find('$') != std::string::npos) {
    why = "Pd cannot send the symbol \"" + name + "\" from a message box";
    return false;
  }
  out.clear();
  kosdk::Atom probe;
  // A name that kohost reads as a number, such as "3" or "1e5", gets a leading backslash so Pd
  // keeps it a symbol. "nan", "inf" and "-inf" stay bare.
  if (kohost::read_number(name, probe) != kohost::NumberToken::NotNumber && name != "nan" && name != "inf" &&
      name != "-inf")
    out += '\\';
  for (char c : name) {
    if (c == ' ' || c == ',' || c == ';' || c == '\\') out += '\\';
    out += c;
  }
  return true;
}

// One argument token, for kohost and for Pd, as the Pd border delivers it.
bool both_texts(const Token& t, std::string& kohost_text, std::string& pd_text, std::string& why) {
  kosdk::Atom a;
  if (!koscript::Script::to_atom(t, a, why)) return false;
  if (a.a_type == kosdk::A_SYM) {
    kohost_text = kohost::format_atom(a);
    return pd_symbol_text(a.a_w.w_sym->s_name, pd_text, why);
  }
  // A long is first narrowed to float, so both sides are given the value as a Pd float holds it.
  const float f = a.a_type == kosdk::A_LONG ? static_cast<float>(a.a_w.w_long) : a.a_w.w_float;
  std::int32_t n;
  // When kopd::whole_long yields an int32 for f, both texts are its decimal digits; for example,
  // 3.0f gives "3" on each side.
  if (kopd::whole_long(f, n)) {
    kohost_text = pd_text = std::to_string(n);
  } else if (std::isnan(f)) {
    why = "Pd cannot send nan from a message box";
    return false;
  } else if (std::isinf(f)) {
    // Pd reads "inf" as a symbol; a number past the float range reads as infinity.
    kohost_text = f > 0 ? "inf" : "-inf";
    pd_text = f > 0 ? "1e+39" : "-1e+39";
  } else {
    kohost_text = pd_text = kohost::format_float(f);
  }
  return true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// number is the serial in receiver names; index is the box's position in the subpatch, used by
// connect and disconnect messages.
struct PdObject {
  int number;  // U in ko-in-U-N
  int index;   // in the subpatch
  int inlets;
  int outlets;
};

// All four fields are subpatch indices and ports. Equality compares every field, so a disconnect
// removes only an identical cord.
struct Cord {
  int from, outlet, to, inlet;
  bool operator==(const Cord&) const = default;
};

// GEM's side of the patch, made first in the subpatch when the script draws: a camera that
// keeps the eye, the point looked at and the up vector and sends them as [gemwin]'s view,
// the window, and the capture of a frame.
enum GemObject {
  // Each value is the subpatch index of the kGemWork box at the same position; kGemObjects is
  // their count and the first index free for the script's objects.
  kCamEyeIn, kCamEye, kCamLookIn, kCamLook, kCamUpIn, kCamUp, kCamPack, kCamBang, kCamView, kCamTrim, kCamSend,
  kWinIn, kWin, kSnapHead, kSnapTrigger, kSnap, kSnapWrite, kSnapIndex, kSnapSize, kSnapBuffer, kGemObjects
};

// Each entry is written as "#X " plus the text, in enum order, making its index the matching enum
// value.
constexpr const char* kGemWork[] = {
    "obj 10 10 r ko-cam-eye",  "obj 10 30 unpack f f f", "obj 100 10 r ko-cam-look", "obj 100 30 unpack f f f",
    "obj 190 10 r ko-cam-up",  "obj 190 30 unpack f f f", "obj 10 60 pack f f f f f f f f f", "obj 280 10 r ko-cam",
    "obj 10 90 list prepend view", "obj 10 110 list trim", "obj 10 130 s ko-gemwin", "obj 10 160 r ko-gemwin",
    "obj 10 180 gemwin", "obj 200 160 gemhead 99", "obj 200 180 t a b", "obj 200 200 pix_snap",
    "obj 200 220 pix_buffer_write ko-shot", "obj 350 200 r ko-snap-index", "obj 350 160 r ko-snap-size",
    "obj 200 250 pix_buffer ko-shot 1"};
// This checks only the count, not that the order matches the enum.
static_assert(sizeof kGemWork / sizeof kGemWork[0] == kGemObjects);

// Rows are {from, outlet, to, inlet}. The three unpacks fill pack inlets 0–2 (eye), 3–5 (look) and
// 6–8 (up). A bang on ko-cam into pack's left inlet re-sends the nine kept values as "view ..." to
// ko-gemwin. Because [t a b] fires right to left, [pix_snap] is banged before the gemlist reaches
// it.
constexpr int kGemCords[][4] = {
    {kCamEyeIn, 0, kCamEye, 0},   {kCamEye, 0, kCamPack, 0},   {kCamEye, 1, kCamPack, 1},   {kCamEye, 2, kCamPack, 2},
    {kCamLookIn, 0, kCamLook, 0}, {kCamLook, 0, kCamPack, 3},  {kCamLook, 1, kCamPack, 4},  {kCamLook, 2, kCamPack, 5},
    {kCamUpIn, 0, kCamUp, 0},     {kCamUp, 0, kCamPack, 6},    {kCamUp, 1, kCamPack, 7},    {kCamUp, 2, kCamPack, 8},
    {kCamBang, 0, kCamPack, 0},   {kCamPack, 0, kCamView, 0},  {kCamView, 0, kCamTrim, 0},  {kCamTrim, 0, kCamSend, 0},
    {kWinIn, 0, kWin, 0},         {kSnapHead, 0, kSnapTrigger, 0}, {kSnapTrigger, 0, kSnap, 0}, {kSnapTrigger, 1, kSnap, 0},
    {kSnap, 0, kSnapWrite, 0},    {kSnapIndex, 0, kSnapWrite, 1}, {kSnapSize, 0, kSnap, 2}};

// A number as a Pd message box holds it, to float precision.
std::string pd_number(double v) {
  // Nine significant digits carry a float without loss; for example, 1.0/3 prints as
  // "0.333333333".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Three numbers joined by spaces, as one [unpack f f f] takes them.
std::string three(const double* v) { return pd_number(v[0]) + " " + pd_number(v[1]) + " " + pd_number(v[2]); }

class Translator {
 public:
  // script_ is declared after patch_, out_ and err_, so they exist when it binds to them; the
  // member order must keep that.
  explicit Translator(const Options& o) : o_(o), patch_({o.plugin_dir}), script_(patch_, out_, err_) {
    script_.set_base_dir(o.base_dir);
  }

  Translation run(const std::string& text) {
    // GEM commands are honoured only with the gem option and a drawing script. Their boxes come
    // first in the subpatch, so the script's indices start at kGemObjects.
    if (o_.gem && draws(text)) {
      gem_ = t_.gem = true;
      next_index_ = kGemObjects;
    }
    koscript::LineReader reader;
    reader.feed(text);
    reader.finish();
    std::string line;
    while (reader.next(line)) one_line(line, reader.line_no());
    // t_ is moved out, so a Translator serves one run only.
    return std::move(t_);
  }

 private:
  void problem(koscript::LineNo n, const std::string& why) { t_.problems.push_back(std::to_string(n) + ": " + why); }

  void one_line(const std::string& line, koscript::LineNo n) {
    std::vector<Token> tokens;
    std::string why;
    if (!koscript::Script::tokenize(line, tokens, why)) return problem(n, why);
    if (tokens.empty()) return;
    // A quoted first token is not a command; its empty cmd falls through to the not_run count, as
    // do the GEM commands when GEM is off.
    const std::string cmd = tokens[0].quoted ? "" : tokens[0].text;
    Step s;
    s.line_no = n;
    s.text = line;
    std::string kohost_line;
    bool ok = false;
    if (cmd == "new")
      ok = new_step(tokens, s, kohost_line, why);
    else if (cmd == "send")
      ok = send_step(tokens, s, kohost_line, why);
    else if (cmd == "connect" || cmd == "disconnect")
      ok = cord_step(tokens, cmd == "connect", s, kohost_line, why);
    else if (cmd == "free")
      ok = free_step(tokens, s, kohost_line, why);
    else if (gem_ && cmd == "matrix")
      ok = matrix_step(tokens, line, s, kohost_line, why);
    else if (gem_ && cmd == "camera")
      ok = camera_step(line, s, kohost_line);
    else if (gem_ && cmd == "render")
      ok = render_step(tokens, s, kohost_line, why);
    else
      return void(++t_.not_run);
    // A line that cannot be translated is not run in kohost, so both sides stay in step.
    if (!ok) return problem(n, why);
    // The buffers are cleared so each step holds only the lines its own command printed. Any error
    // output drops the step as a problem.
    out_.str("");
    err_.str("");
    script_.run_line(kohost_line, n);
    if (!err_.str().empty()) return problem(n, "kohost: " + err_.str());
    s.kohost_lines = split_lines(out_.str());
    // made runs after kohost, since inlet and outlet counts come from kohost's object; a new it
    // did not make is dropped whole.
    if (s.kind == Kind::New && !made(s)) return;
    // The camera messages are built after kohost ran the line, so script_.camera() already holds
    // the new camera.
    if (s.kind == Kind::Camera) camera_messages(s);
    t_.steps.push_back(std::move(s));
  }

  // Each token yields a kohost text and a Pd text, each appended after a space. The first token
  // that cannot be sent stops with why set.
  bool args(const std::vector<Token>& tokens, std::size_t from, std::string& kohost_line, std::string& pd_message,
            std::string& why) {
    for (std::size_t i = from; i < tokens.size(); ++i) {
      std::string k, p;
      if (!both_texts(tokens[i], k, p, why)) return false;
      kohost_line += " " + k;
      pd_message += " " + p;
    }
    return true;
  }

  // The box is placed at y = 10 + 30 × next_index_ (index 5 gives y 160), but the index is taken
  // only in made, once kohost has made the object.
  bool new_step(const std::vector<Token>& tokens, Step& s, std::string& kohost_line, std::string& why) {
    if (tokens.size() < 3) return why = "usage: new ID CLASS [ATOM ...]", false;
    s.kind = Kind::New;
    s.ids = {tokens[1].text};
    s.typed_class = tokens[2].text;
    kohost_line = "new " + tokens[1].text + " " + tokens[2].text;
    std::string obj = "pd-ko-work obj 10 " + std::to_string(10 + 30 * next_index_) + " " + tokens[2].text;
    if (!args(tokens, 3, kohost_line, obj, why)) return false;
    s.pd_messages.push_back(obj);
    return true;
  }

  // The object kohost made: the same one in Pd, with a receiver per inlet and a [print]
  // per outlet.
  bool made(Step& s) {
    // Indices go to the object, then a receiver per inlet, then a print per outlet, then an
    // optional gemhead, matching the order the messages create boxes. With next_index_ 0, two
    // inlets and one outlet, the object is 0, the receivers 1 and 2, the print 3, and the connects
    // are "1 0 0 0", "2 0 0 1" and "0 0 3 0".
    const std::string& id = s.ids[0];
    kosdk::Object* x = patch_.find(id);
    if (!x) {
      problem(s.line_no, "kohost made no object \"" + id + "\"");
      return false;
    }
    s.kohost_class = kohost::class_name(kohost::class_of(x));
    PdObject o{next_number_++, next_index_++, patch_.inlets(x), patch_.outlets(x)};
    for (int i = 0; i < o.inlets; ++i) {
      const int r = next_index_++;
      s.pd_messages.push_back(work("obj 200 " + std::to_string(10 + 30 * r) + " r " + receiver(o.number, i)));
      s.pd_messages.push_back(work("connect " + std::to_string(r) + " 0 " + std::to_string(o.index) + " " +
                                   std::to_string(i)));
      // Recorded so that free can cut these cords as well.
      internal_.push_back({r, 0, o.index, i});
    }
    for (int j = 0; j < o.outlets; ++j) {
      const int p = next_index_++;
      const std::string name = id + "." + std::to_string(j);
      // Print names, e.g. "osc.0", let the comparison recognise emission lines.
      t_.print_names.insert(name);
      s.pd_messages.push_back(work("obj 400 " + std::to_string(10 + 30 * p) + " print " + name));
      s.pd_messages.push_back(work("connect " + std::to_string(o.index) + " " + std::to_string(j) + " " +
                                   std::to_string(p) + " 0"));
      internal_.push_back({o.index, j, p, 0});
    }
    // A drawing object draws in a chain of its own, after those made before it.
    if (gem_ && kohost::class_info(kohost::class_of(x)).draws) {
      const int g = next_index_++;
      s.pd_messages.push_back(work("obj 600 " + std::to_string(10 + 30 * g) + " gemhead " +
                                   std::to_string(++drawing_objects_)));
      s.pd_messages.push_back(work("connect " + std::to_string(g) + " 0 " + std::to_string(o.index) + " 0"));
      internal_.push_back({g, 0, o.index, 0});
    }
    // A reused id maps to the newest object.
    objects_[id] = o;
    return true;
  }

  bool send_step(const std::vector<Token>& tokens, Step& s, std::string& kohost_line, std::string& why) {
    // "ID:N" picks inlet N, and a bare ID picks inlet 0; for example, "osc:1" gives id "osc" and
    // inlet 1. kohost still gets the token as written.
    if (tokens.size() < 3) return why = "usage: send ID[:N] ATOM ...", false;
    std::string id = tokens[1].text;
    int inlet = 0;
    if (auto colon = id.find(':'); colon != std::string::npos) {
      if (!parse_index(id.substr(colon + 1), inlet)) return why = "bad inlet in \"" + id + "\"", false;
      id.resize(colon);
    }
    const auto it = objects_.find(id);
    if (it == objects_.end()) return why = "no object \"" + id + "\"", false;
    s.kind = Kind::Send;
    s.ids = {id};
    kohost_line = "send " + tokens[1].text;
    std::string message = receiver(it->second.number, inlet);
    if (!args(tokens, 2, kohost_line, message, why)) return false;
    s.pd_messages.push_back(message);
    return true;
  }

  bool cord_step(const std::vector<Token>& tokens, bool connect, Step& s, std::string& kohost_line,
                 std::string& why) {
    int outlet = 0, inlet = 0;
    // Exactly five tokens are needed, and ports are taken as non-negative numbers; script ids
    // become subpatch indices through objects_.
    if (tokens.size() != 5 || !parse_index(tokens[2].text, outlet) || !parse_index(tokens[4].text, inlet))
      return why = "usage: " + tokens[0].text + " ID OUTLET ID INLET", false;
    const auto from = objects_.find(tokens[1].text);
    const auto to = objects_.find(tokens[3].text);
    if (from == objects_.end() || to == objects_.end()) return why = "no such object", false;
    s.kind = connect ? Kind::Connect : Kind::Disconnect;
    s.ids = {tokens[1].text, tokens[3].text};
    kohost_line = tokens[0].text + " " + tokens[1].text + " " + tokens[2].text + " " + tokens[3].text + " " +
                  tokens[4].text;
    const Cord c{from->second.index, outlet, to->second.index, inlet};
    s.pd_messages.push_back(work(tokens[0].text + " " + cord_text(c)));
    // A connect is recorded each time it is given. A disconnect removes one matching record, if
    // there is one.
    if (connect) {
      cords_.push_back(c);
    } else {
      for (auto i = cords_.begin(); i != cords_.end(); ++i)
        if (*i == c) {
          cords_.erase(i);
          break;
        }
    }
    return true;
  }

  // Pd has no message that deletes one object: the object is cut off from every cord, which
  // leaves it as unreachable as kohost leaves a freed one.
  bool free_step(const std::vector<Token>& tokens, Step& s, std::string& kohost_line, std::string& why) {
    // Cords touching the object are cut in all three lists: the script's, its receivers, prints
    // and gemhead, and the camera's. The Pd box stays, but erasing the id makes later commands
    // naming it problems.
    if (tokens.size() != 2) return why = "usage: free ID", false;
    const auto it = objects_.find(tokens[1].text);
    if (it == objects_.end()) return why = "no object \"" + tokens[1].text + "\"", false;
    s.kind = Kind::Free;
    s.ids = {tokens[1].text};
    kohost_line = "free " + tokens[1].text;
    const int index = it->second.index;
    for (auto* list : {&cords_, &internal_, &camera_cords_}) {
      for (auto i = list->begin(); i != list->end();) {
        if (i->from == index || i->to == index) {
          s.pd_messages.push_back(work("disconnect " + cord_text(*i)));
          i = list->erase(i);
        } else {
          ++i;
        }
      }
    }
    objects_.erase(it);
    return true;
  }

  // A matrix command goes to the [ko.matrix NAME] of that name, made at its first command;
  // a file to load is named by its full path.
  bool matrix_step(const std::vector<Token>& tokens, const std::string& line, Step& s, std::string& kohost_line,
                   std::string& why) {
    // kohost runs the line unchanged, and no ids are set. A name's first command creates
    // [ko.matrix NAME] and [r ko-mx-K], where K counts the names seen before, so the second
    // distinct name uses ko-mx-1.
    if (tokens.size() < 4) return why = "usage: matrix NAME ...", false;
    s.kind = Kind::Matrix;
    kohost_line = line;
    std::string name_text;
    if (!pd_symbol_text(tokens[1].text, name_text, why)) return false;
    auto it = matrices_.find(tokens[1].text);
    if (it == matrices_.end()) {
      const int m = next_index_++, r = next_index_++;
      const int number = static_cast<int>(matrices_.size());
      s.pd_messages.push_back(work("obj 800 " + std::to_string(10 + 30 * m) + " ko.matrix " + name_text));
      s.pd_messages.push_back(work("obj 800 " + std::to_string(10 + 30 * r) + " r ko-mx-" + std::to_string(number)));
      s.pd_messages.push_back(work("connect " + std::to_string(r) + " 0 " + std::to_string(m) + " 0"));
      it = matrices_.emplace(tokens[1].text, number).first;
    }
    std::string message = "ko-mx-" + std::to_string(it->second);
    for (std::size_t i = 2; i < tokens.size(); ++i) {
      std::string k, p;
      // A relative load path is joined to base_dir: with base "/s", "a.jit" becomes "/s/a.jit".
      if (i == 3 && tokens[2].text == "load") {
        const std::string& file = tokens[3].text;
        if (!pd_symbol_text(file[0] == '/' || o_.base_dir.empty() ? file : o_.base_dir + "/" + file, p, why))
          return false;
      } else if (!both_texts(tokens[i], k, p, why)) {
        return false;
      }
      message += " " + p;
    }
    s.pd_messages.push_back(message);
    return true;
  }

  // The camera as kohost has it after the line; following an object wires its outlets to
  // the camera (1 the eye, 0 the point looked at, 2 up), placing it by hand cuts them.
  bool camera_step(const std::string& line, Step& s, std::string& kohost_line) {
    // Nothing is parsed here: kohost runs the line, and camera_messages builds Pd's side from the
    // resulting camera.
    s.kind = Kind::Camera;
    kohost_line = line;
    return true;
  }

  // Every camera command first cuts the cords of any earlier follow, then sends kohost's eye, look
  // and up values, so both cameras agree even when following.
  void camera_messages(Step& s) {
    for (const Cord& c : camera_cords_) s.pd_messages.push_back(work("disconnect " + cord_text(c)));
    camera_cords_.clear();
    std::vector<Token> tokens;
    std::string why;
    koscript::Script::tokenize(s.text, tokens, why);
    // For "camera follow ID" on a live object, its outlets 1, 0 and 2 go to the eye, look and up
    // unpacks. Setting ids lets steps about an object that Pd could not create be skipped.
    if (tokens.size() == 3 && tokens[1].text == "follow") {
      if (auto it = objects_.find(tokens[2].text); it != objects_.end()) {
        s.ids = {tokens[2].text};
        for (const Cord& c : {Cord{it->second.index, 1, kCamEye, 0}, Cord{it->second.index, 0, kCamLook, 0},
                              Cord{it->second.index, 2, kCamUp, 0}}) {
          s.pd_messages.push_back(work("connect " + cord_text(c)));
          camera_cords_.push_back(c);
        }
      }
    }
    const kohost::Camera& cam = script_.camera();
    s.pd_messages.push_back("ko-cam-eye " + three(cam.eye));
    s.pd_messages.push_back("ko-cam-look " + three(cam.lookat));
    s.pd_messages.push_back("ko-cam-up " + three(cam.up));
  }

  // kohost renders into the work folder; Pd opens its window at that size (again, when the
  // size changes), lets GEM take the window's size in, and captures the next frame.
  bool render_step(const std::vector<Token>& tokens, Step& s, std::string& kohost_line, std::string& why) {
    // Defaults are 640 × 480, and the given file name is not used. Pictures go to the work folder
    // as PREFIX-K-kohost.png and PREFIX-K-pd.png, with K counting renders from 1.
    int w = 640, h = 480;
    if ((tokens.size() != 2 && tokens.size() != 4) ||
        (tokens.size() == 4 && (!parse_index(tokens[2].text, w) || !parse_index(tokens[3].text, h))) || w < 1 ||
        h < 1)
      return why = "usage: render FILE.png [W H]", false;
    s.kind = Kind::Render;
    s.width = w;
    s.height = h;
    const std::string base = o_.work_dir + "/" + o_.picture_prefix + "-" + std::to_string(++pictures_);
    s.kohost_picture = base + "-kohost.png";
    s.pd_picture = base + "-pd.png";
    std::string pd_path;
    // Both paths must be writable as Pd symbols; pd_path is left holding the escaped Pd path from
    // the second call.
    if (!pd_symbol_text(s.kohost_picture, pd_path, why) || !pd_symbol_text(s.pd_picture, pd_path, why)) return false;
    kohost_line = "render " + s.kohost_picture + " " + std::to_string(w) + " " + std::to_string(h);
    std::vector<std::vector<std::string>> boxes;
    // The window is rebuilt only when the size changes. On the first render window_w_ is 0, so no
    // destroy is sent.
    if (window_w_ != w || window_h_ != h) {
      if (window_w_) boxes.push_back({"ko-gemwin destroy"});
      std::vector<std::string> make = {"ko-gemwin dimen " + std::to_string(w) + " " + std::to_string(h)};
      if (!o_.display.empty()) {
        std::string display;
        if (!pd_symbol_text(o_.display, display, why)) return false;
        make.push_back("ko-gemwin display " + display);
      }
      // kohost's lens: GEM widens the frustum by the window's aspect itself.
      const kohost::Camera& cam = script_.camera();
      // t is near × tan of half the lens angle in radians: lens 90 with near 1 gives t = 1, so
      // "perspec -1 1 -1 1 1 FAR".
      const double t = cam.near_clip * std::tan(cam.lens_angle * std::numbers::pi / 360.0);
      make.push_back("ko-gemwin perspec " + pd_number(-t) + " " + pd_number(t) + " " + pd_number(-t) + " " +
                     pd_number(t) + " " + pd_number(cam.near_clip) + " " + pd_number(cam.far_clip));
      // A first frame starts every object's rendering in the new context.
      for (const char* m : {"ko-gemwin create", "ko-gemwin 1", "ko-gemwin 0"}) make.push_back(m);
      boxes.push_back(make);
      window_w_ = w;
      window_h_ = h;
    }
    // The capture re-sends the view, sets the snap size and buffer index 0, draws one frame with
    // "1" then "0", and saves the buffer.
    boxes.push_back({"ko-cam bang", "ko-snap-size " + std::to_string(w) + " " + std::to_string(h), "ko-snap-index 0",
                     "ko-gemwin 1", "ko-gemwin 0", "ko-shot save " + pd_path + " 0"});
    // The first box is sent with the step's marker; each later box becomes a box of its own,
    // reached after a [del 0].
    s.pd_messages = boxes.front();
    s.pd_later.assign(boxes.begin() + 1, boxes.end());
    return true;
  }

  // The leading "pd-ko-work" sends the message to the subpatch, which creates or wires boxes in
  // it.
  static std::string work(const std::string& message) { return "pd-ko-work " + message; }
  static std::string receiver(int number, int inlet) {
    // U is the object's serial and N its inlet, e.g. "ko-in-2-1".
    return "ko-in-" + std::to_string(number) + "-" + std::to_string(inlet);
  }
  static std::string cord_text(const Cord& c) {
    return std::to_string(c.from) + " " + std::to_string(c.outlet) + " " + std::to_string(c.to) + " " +
           std::to_string(c.inlet);
  }

  Options o_;
  kohost::Patch patch_;
  std::ostringstream out_, err_;
  koscript::Script script_;
  Translation t_;
  std::map<std::string, PdObject> objects_;  // live objects by id
  std::vector<Cord> cords_;                  // the script's cords
  std::vector<Cord> internal_;               // receivers and prints
  // The subpatch index the next created box will get; it must count every box the messages create.
  int next_index_ = 0;
  // Serial for receiver names, independent of box indices.
  int next_number_ = 0;
  bool gem_ = false;
  int drawing_objects_ = 0;
  std::map<std::string, int> matrices_;  // [ko.matrix] by name, numbered
  std::vector<Cord> camera_cords_;       // from the object the camera follows
  int window_w_ = 0, window_h_ = 0;      // GEM's window, once made
  int pictures_ = 0;
};

}  // namespace

Translation translate(const std::string& script_text, const Options& options) {
  return Translator(options).run(script_text);
}

// Apart from plugin_dir, the options keep their defaults; gem is off, so drawing commands count as
// not run.
Translation translate(const std::string& script_text, const std::string& plugin_dir) {
  Options o;
  o.plugin_dir = plugin_dir;
  return translate(script_text, o);
}

// Lines that fail to tokenize are skipped; a matrix, camera or render command, or a new of a class
// beginning "jit.gl.", makes the script draw.
bool draws(const std::string& script_text) {
  koscript::LineReader reader;
  reader.feed(script_text);
  reader.finish();
  std::string line;
  while (reader.next(line)) {
    std::vector<Token> t;
    std::string why;
    if (!koscript::Script::tokenize(line, t, why) || t.empty() || t[0].quoted) continue;
    if (t[0].text == "matrix" || t[0].text == "camera" || t[0].text == "render") return true;
    if (t[0].text == "new" && t.size() >= 3 && t[2].text.rfind("jit.gl.", 0) == 0) return true;
  }
  return false;
}

// Top-level objects 0–3 are the loadbang, [r ko-step], [print ko-step] and the subpatch, so each
// "ko-step N" message prints a "ko-step: N" marker line.
std::string pd_patch(const Translation& t) {
  // Every box in order: a step's first box carries its marker.
  std::vector<std::string> boxes;
  for (std::size_t i = 0; i < t.steps.size(); ++i) {
    const Step& s = t.steps[i];
    // Steps are numbered from 1, and the marker leads the step's first box.
    std::string text = " \\; ko-step " + std::to_string(i + 1);
    for (const std::string& m : s.pd_messages) text += " \\; " + m;
    boxes.push_back(text);
    for (const auto& later : s.pd_later) {
      std::string more;
      for (const std::string& m : later) more += " \\; " + m;
      boxes.push_back(more);
    }
  }
  std::ostringstream p;
  p << "#N canvas 0 0 800 600 10;\n";
  p << "#X obj 10 10 loadbang;\n";       // 0
  p << "#X obj 300 10 r ko-step;\n";     // 1
  p << "#X obj 300 40 print ko-step;\n"; // 2
  p << "#N canvas 0 0 800 600 ko-work 0;\n";
  if (t.gem) {
    // GEM boxes are written first, so their indices equal the enum values.
    for (const char* o : kGemWork) p << "#X " << o << ";\n";
    for (const auto& c : kGemCords) p << "#X connect " << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << ";\n";
  }
  p << "#X restore 500 10 pd ko-work;\n";  // 3
  // Box b: [t b b] at 4 + 3b runs the box (4 + 3b + 1), then [del 0] (4 + 3b + 2) the next.
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    // For two boxes the objects are t 4, msg 5, del 6, t 7, msg 8, del 9, and the quit box is 10.
    const std::size_t y = 70 + 20 * b;
    p << "#X obj 10 " << y << " t b b;\n";
    p << "#X msg 60 " << y << boxes[b] << ";\n";
    p << "#X obj 30 " << y << " del 0;\n";
  }
  // The last [del 0] leads to the box that quits.
  p << "#X msg 10 " << 70 + 20 * boxes.size() << " \\; pd quit;\n";
  // With no boxes, the loadbang connects straight to the quit box at index 4.
  p << "#X connect 0 0 4 0;\n#X connect 1 0 2 0;\n";
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const std::size_t at = 4 + 3 * b;
    p << "#X connect " << at << " 1 " << at + 1 << " 0;\n";
    p << "#X connect " << at << " 0 " << at + 2 << " 0;\n";
    p << "#X connect " << at + 2 << " 0 " << at + 3 << " 0;\n";
  }
  return p.str();
}

}  // namespace kopdcompare
