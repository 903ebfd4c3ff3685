// A patch script as a Pure Data patch. Each command that talks to objects (new, send,
// connect, disconnect, free) becomes one step: kohost runs it, and the Pd patch does the
// same in a message box. The boxes run one after another, each after a [del 0] behind the
// one before, so that what a step defers has run before the next step starts, as it has in
// kohost after each line. A step's box first sends its number to [print ko-step], so Pd's
// output splits step by step. Objects are made and wired in a subpatch while the chain
// runs, in the order the script makes them: each outlet into a [print ID.N], each inlet fed
// by a [r ko-in-U-N] (U numbers the objects).
//
// With GEM (Options::gem), a script that draws runs in Pd with GEM as well: each drawing
// object gets a [gemhead] of its own (in the order made, as kohost draws them), `matrix`
// commands go to a [ko.matrix NAME], the camera to [gemwin]'s perspec and view (a
// ko-viewnav that the camera follows is wired to it), and `render` becomes a capture of one
// frame ([pix_snap] into a [pix_buffer] saved as PNG) that is compared with kohost's
// picture of the same step.
//
// Pd carries only floats, so the script's numbers go to both hosts as Pd delivers them: a
// whole number within the 32-bit range as a long, any other as a float. Commands without
// a Pd counterpart are not run on either side: assist (Pd 0.53 has no assist texts), echo,
// defer, draw and gltrace, and without GEM the drawing commands (matrix, camera, render).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "script/script.h"

namespace kopdcompare {

enum class Kind { New, Send, Connect, Disconnect, Free, Matrix, Camera, Render };

struct Step {
  koscript::LineNo line_no = 0;
  std::string text;                       // the script line as written
  Kind kind = Kind::Send;
  std::vector<std::string> ids;           // the objects it involves
  std::string typed_class;                // New: the class name as written
  std::string kohost_class;               // New: the class kohost made
  std::vector<std::string> kohost_lines;  // what kohost printed for it
  std::vector<std::string> pd_messages;   // the box's messages, without the step marker
  // Boxes that run after the first, each after a [del 0] (a window made, then a frame).
  std::vector<std::vector<std::string>> pd_later;
  // Render: kohost's picture and the one Pd saves, and their size.
  std::string kohost_picture, pd_picture;
  int width = 0, height = 0;
};

struct Translation {
  std::vector<Step> steps;
  std::set<std::string> print_names;   // ID.N of every [print] made
  int not_run = 0;                     // command lines without a Pd counterpart
  std::vector<std::string> problems;   // lines that cannot be translated, kohost mistakes
  bool gem = false;                    // the patch draws with GEM: Pd loads it first
};

struct Options {
  std::string plugin_dir;  // the plug-ins both hosts load
  std::string base_dir;    // the script's folder: its file names are taken from there
  bool gem = false;        // drawing scripts draw in GEM
  std::string work_dir;    // where both hosts' pictures go (with gem)
  std::string picture_prefix = "picture";  // their file names begin so
  std::string display;     // the X display GEM's window opens on, when a window is made again
};

// Runs the script's commands in kohost and translates them.
Translation translate(const std::string& script_text, const Options& options);
Translation translate(const std::string& script_text, const std::string& plugin_dir);

// The Pd patch of the steps.
std::string pd_patch(const Translation& t);

// True when a script draws (drawing objects, matrices, a camera or pictures).
bool draws(const std::string& script_text);

}  // namespace kopdcompare
