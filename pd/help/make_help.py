#!/usr/bin/env python3
"""Writes the help patches ko-NAME-help.pd: a few lines on the object, its messages in
boxes to click, the object, a [print] per outlet, and [declare -lib ko] so the patch
opens on its own. [r ko-help-demo] clicks every box in turn (the test suite sends it a
bang in pd -batch). The drawing objects' and [ko.matrix]'s patches open a GEM window and
draw in it, with [declare -lib Gem -lib ko]. Run from this folder after changing a
description below."""

OBJECTS = [
    ("ko-viewnav", "@pos 0 0 5", 3,
     ["A first-person camera: position and look, up and right vectors; steps, turns, orbits,",
      "and a box that keeps the position. Bang sends up (right outlet), the position (middle)",
      "and the point looked at (left). fwd steps along -look: a negative step walks forwards."],
     ["fwd -2", "strafe 1", "rotate.y 90", "bang", "boundmode 1", "move 5 0 0", "bang",
      "circle.up 0 0 0", "pointrotate 0 0 0 1.5707963 0 1 0", "bang", "reset", "bang"], []),
    ("ko-mirror4", "@size 640 480", 4,
     ["A point and its three mirror images about a centre (here the middle of 640 x 480),",
      "plus an offset added to all four: (x y), (x' y), (x y'), (x' y') from left to right."],
     ["input 100 50", "move 10 -5", "center 100 100", "bang", "post"], []),
    ("ko-rescale", "@map 0 1 0 127", 2,
     ["Maps a number from a source range onto a destination range, then leaves it (mode 0),",
      "clips (1), wraps (2) or folds (3) it. A result goes out only when it changed;",
      "getmap and getmode answer on the right outlet."],
     ["0.5", "2", "mode 1", "2", "mode 3", "map 0 100 -1 1", "75", "getmap", "getmode",
      "silence 1", "30", "bang", "reset"], []),
    ("ko-threepoint", "", 2,
     ["The plane through three points. p1, p2, p3 set a point and send the plane",
      "A B C D on the right (A x + B y + C z + D = 0); a list x y or bang sends the point",
      "(x y z) of the plane on the left."],
     ["p1 1 0 0", "0.25 0.25", "p3 0 0 0", "5 7", "bang"], []),
    ("ko-sidedist", "", 2,
     ["The signed distance of a point from the plane through three corners (negative below).",
      "plane sets four heights over the unit square, a list x y z the point, bang sends it."],
     ["plane 1 1 1 1", "0 0 3", "bang", "0 0 -2", "bang"], []),
    ("ko-stepdiff", "", 1,
     ["Each input minus the one before it: a number gives a number, a list one difference",
      "per element. With om 1 the first input stays the reference. reset with values loads",
      "a reference; bang sends the last differences again."],
     ["5", "8", "6", "1 2 3", "2 4 8", "reset 10 20", "11 22", "bang"], []),
    ("ko-listfill", "", 1,
     ["Puts num copies of val (2 and 0 at first) between every two neighbours of a list,",
      "and keeps the list: bang pads it again with the current settings."],
     ["1 2 3", "num 1", "val 5.5", "bang"], []),
    ("ko-chance", "0 10", 1,
     ["A random number between two bounds on every bang: ints when the first bound is",
      "whole, floats otherwise (in Pd a whole number arrives as an int). The generator is",
      "never seeded, so every run draws the same sequence."],
     ["bang", "bang", "range 0.5 2.5", "bang", "range 10 0", "bang"], []),
    ("ko-bearing", "", 1,
     ["A 360-degree angle (0..360) to an azimuth (-180..180) and back (om 0). Also known as",
      "ko-tobearing. Bang converts the stored input again with the current om."],
     ["300", "370", "om 0", "-90", "bang"], []),
    ("ko-trail", "3 0", 1,
     ["The most recent numbers, newest first (om 0) or oldest first (om 1), size of them",
      "(creation: size, om; the right inlet sets the size). Bang sends them oldest first,",
      "without the value just pushed. set writes past values and sends nothing."],
     ["1", "2", "3", "bang", "om 1", "4.5", "set 7 8 9", "bang"], ["2"]),
    ("ko-pointbank", "2 2", 1,
     ["ko-trail's history plus 100 screens of up to ten points: a list fills the next screen",
      "(num_ecran - 1 down to 0); bang sends every point as x y screen, then the history."],
     ["1 2 3 4", "5 6", "bang", "num_ecran 3", "10 10", "bang"], ["3"]),
    ("ko-ovalpath", "@center 10 10 @raio 2 4 @steps 4", 1,
     ["Points on an ellipse: each bang sends the point of a step counter and moves it on;",
      "a float sends the point at that fraction of a turn, an int at that percentage."],
     ["bang", "bang", "0.5", "25", "steps 8", "bang", "post"], []),
    ("ko-cornerset", "", 1,
     ["The four corners of a quad in a horizontal plane, x y z each, centred on a position;",
      "longs or floats after the first atom of the last list (whole numbers are longs in Pd).",
      "rot a b c turns it about z, y and x (radians)."],
     ["bang", "1.5 2.5 3.5", "4 6", "wh 5", "rot 1.5707963 0 0", "bang"], []),
    ("ko-rectnorm", "", 1,
     ["A rectangle given by two corners in any order, sent on as min x, min y, max x, max y;",
      "a list that is not four numbers sends the last result again."],
     ["10 5 2 8", "1.5 2.5 0.5 3.5", "1 2 3"], []),
    ("ko-sightline", "", 3,
     ["Distance, horizontal angle and elevation (degrees) of a point seen from an origin,",
      "on bang. ponto sets the point, origem the origin, modo the angles (0 none, 1 0..360,",
      "2 -180..180, 3 angle and elevation)."],
     ["modo 3", "origem 1 2 3", "ponto 1 5 3", "bang", "ponto 4 6 3", "bang"], []),
    ("ko-heightfield", "@dim 4 3", 3,
     ["A grid of heights that scrolls like a waterfall: each list is the newest row. Bang",
      "sends the grid (draw chooses points or segments); coord, core and coords answer on",
      "the middle outlet. The grid is shared by every instance; a new one clears it."],
     ["1 2 3 4", "5 6 7 8", "bang", "coord 1 2 0", "core 0 0 0", "draw 4", "bang", "post"], []),
    ("ko-springmesh", "", 1,
     ["Masses on a grid joined by springs: each bang takes one step and sends row, column",
      "and height of every mass. shape 1..10 sets a surface; xy selects a mass and a number",
      "sets its height. The surface is shared by every instance."],
     ["grid 6 6", "shape 2", "bang", "om 7", "bang", "om 1", "xy 2 3", "4.5"], []),
]


def text(t):
    """A comment's words as a patch file holds them: commas and semicolons escaped."""
    return t.replace(",", " \\,").replace(";", " \\;")


def write(name, args, outlets, lines, msgs, right_msgs):
    objs = []   # Pd lines of objects, in index order
    conns = []

    def add(line):
        objs.append(line)
        return len(objs) - 1

    y = 12
    about = " ".join(lines)
    add("#X text 20 %d %s - %s, f 90" % (y, name, text(about[0].lower() + about[1:])))
    y += 18 * (len(about) // 80 + 1) + 20
    top = y
    boxes = []
    for m in msgs:
        boxes.append((add("#X msg 20 %d %s" % (y, m)), 0))
        y += 24
    ry = top
    for m in right_msgs:
        boxes.append((add("#X msg 320 %d %s" % (ry, m)), 1))
        ry += 24
    if right_msgs:
        add("#X text 380 %d to the right inlet, f 30" % top)
    y = max(y, ry) + 16
    obj = add("#X obj 20 %d %s%s" % (y, name, " " + args if args else ""))
    for i, inlet in boxes:
        conns.append((i, 0, obj, inlet))
    y += 50
    for j in range(outlets):
        label = name if outlets == 1 else "%s.%d" % (name, j)
        p = add("#X obj %d %d print %s" % (20 + 150 * j, y + 22 * (outlets - 1 - j), label))
        conns.append((obj, j, p, 0))
    y += 22 * outlets + 30
    add("#X text 20 %d %s, f 90" % (y, text(
        "The object is the plug-in %s.so from the plugins folder beside ko.pd_linux: the same"
        " file that kohost runs. In Pd a whole number arrives as an int and any other as a"
        " float; an int an object sends becomes a float (exact up to 2^24)." % name)))
    y += 70
    add("#X obj 20 %d declare -lib ko" % y)
    recv = add("#X obj 320 %d r ko-help-demo" % y)
    trig = add("#X obj 320 %d t%s" % (y + 26, " b" * len(boxes)))
    add("#X text 320 %d (clicks every box above in turn), f 40" % (y + 52))
    conns.append((recv, 0, trig, 0))
    # A trigger fires right to left: the first box on the rightmost outlet.
    for k, (i, _) in enumerate(boxes):
        conns.append((trig, len(boxes) - 1 - k, i, 0))
    with open("%s-help.pd" % name, "w") as f:
        f.write("#N canvas 40 40 760 %d 12;\n" % (y + 100))
        # Read before any object is made, so the library is there for the object.
        f.write("#X declare -lib ko;\n")
        for o in objs:
            f.write(o + ";\n")
        for c in conns:
            f.write("#X connect %d %d %d %d;\n" % c)


for o in OBJECTS:
    write(*o)


class Patch:
    """Objects and cords of a patch, numbered in the order they are added."""

    def __init__(self):
        self.lines = []
        self.cords = []

    def add(self, line):
        self.lines.append(line)
        return len(self.lines) - 1

    def connect(self, a, outlet, b, inlet):
        self.cords.append((a, outlet, b, inlet))

    def save(self, name, height):
        with open(name, "w") as f:
            f.write("#N canvas 40 40 980 %d 12;\n" % height)
            f.write("#X declare -lib Gem -lib ko;\n")
            for line in self.lines:
                f.write(line + ";\n")
            for c in self.cords:
                f.write("#X connect %d %d %d %d;\n" % c)


# kohost's lens as [gemwin] takes it: perspec with a 45 degree field of view (GEM widens it
# by the window's aspect), then the camera as view: eye, point looked at, up.
PERSPEC = "perspec -0.0414214 0.0414214 -0.0414214 0.0414214 0.1 1000"


def window(p, x, y, view):
    """A box that opens the GEM window and renders, one that closes it, and [gemwin]."""
    box = p.add("#X msg %d %d %s \\, view %s \\, create \\, 1" % (x, y, PERSPEC, view))
    close = p.add("#X msg %d %d destroy" % (x + 330, y))
    win = p.add("#X obj %d %d gemwin" % (x, y + 40))
    p.connect(box, 0, win, 0)
    p.connect(close, 0, win, 0)
    p.add("#X text %d %d opens the window (with kohost's lens and camera) and renders \\; destroy closes it, f 44"
          % (x, y + 70))
    return box


def demo(p, y, boxes):
    """[r ko-help-demo] clicking the boxes in turn, right to left on the trigger."""
    recv = p.add("#X obj 520 %d r ko-help-demo" % y)
    trig = p.add("#X obj 520 %d t%s" % (y + 26, " b" * len(boxes)))
    p.add("#X text 520 %d (clicks every box above in turn), f 40" % (y + 52))
    p.connect(recv, 0, trig, 0)
    for k, b in enumerate(boxes):
        p.connect(trig, len(boxes) - 1 - k, b, 0)


def messages(p, x, y, texts, to):
    boxes = []
    for t in texts:
        b = p.add("#X msg %d %d %s" % (x, y, t))
        p.connect(b, 0, to, 0)
        boxes.append(b)
        y += 24
    return boxes


def in_chain(p, y, text):
    """The object under a [gemhead] of its own."""
    head = p.add("#X obj 20 %d gemhead" % y)
    obj = p.add("#X obj 20 %d %s" % (y + 30, text))
    p.connect(head, 0, obj, 0)
    return obj


def drawing_footer(p, name, obj, y, boxes):
    """Prints on the matrix and dump outlets, where the file comes from, and the demo."""
    for j in range(2):
        pr = p.add("#X obj %d %d print %s.%d" % (20 + 200 * j, y, name, j))
        p.connect(obj, j, pr, 0)
    p.add("#X text 20 %d The object is the plug-in %s.so from the plugins folder beside ko.pd_linux: the same file "
          "that kohost runs. Its rightmost outlet passes the gemlist on. Load GEM first: pd -lib Gem -lib ko \\, "
          "or [declare -lib Gem -lib ko]., f 60" % (y + 50, name))
    p.add("#X obj 20 %d declare -lib Gem -lib ko" % (y + 150))
    demo(p, y + 150, boxes)


LATTICE_VIEW = "7 5 10 0 0 0 0 1 0"
RELIEF_VIEW = "3 -0.6 2 0 0.05 0.3 0 0 1"


def lattice():
    p = Patch()
    p.add("#X text 20 12 jit.gl.lattice - a lattice of unit line segments centred on the origin \\, drawn "
          "in GEM's chain: the gemlist enters the left inlet \\, the lattice is drawn with the chain's "
          "transforms and then its own position \\, rotatexyz and scale \\, and the gemlist goes on out of "
          "the rightmost outlet. grid x y z sets the extent (a count g spans -g/2..g/2) \\; getNAME "
          "answers on the middle outlet. Every attribute and message works as in kohost., f 130")
    open_box = window(p, 520, 110, LATTICE_VIEW)
    obj = in_chain(p, 420, "jit.gl.lattice @grid 6 4 6 @color 0.35 0.8 1 1")
    boxes = [open_box] + messages(p, 20, 110, [
        "getgrid", "grid 4 2 4", "color 1 0.6 0.2 1", "rotatexyz 0 30 0", "line_width 2", "getcolor",
        "scale 1.5 1 1", "grid 6 4 6", "enable 0", "enable 1"], obj)
    drawing_footer(p, "jit.gl.lattice", obj, 500, boxes)
    p.save("jit.gl.lattice-help.pd", 780)


def camera(p, x, y):
    """A ko-viewnav driving the window's view: outlet 1 the eye, 0 the point looked at, 2 up."""
    look = p.add("#X obj %d %d list append" % (x, y))
    eye = p.add("#X obj %d %d list prepend" % (x, y + 30))
    view = p.add("#X obj %d %d list prepend view" % (x, y + 60))
    trim = p.add("#X obj %d %d list trim" % (x, y + 90))
    send = p.add("#X obj %d %d s ko-help-window" % (x, y + 120))
    p.connect(look, 0, eye, 0)
    p.connect(eye, 0, view, 0)
    p.connect(view, 0, trim, 0)
    p.connect(trim, 0, send, 0)
    return look, eye


def scanrelief():
    p = Patch()
    p.add("#X text 20 12 jit.gl.scanrelief - a grey image as a relief \\, drawn in GEM's chain: a one-plane "
          "char matrix (jit_matrix NAME \\, at most 256 x 256) gives the heights of a grid spanning -1..1 \\, "
          "drawn with the chain's transforms and then its own position \\, rotatexyz and scale. With GEM's "
          "lighting off it is lit by kohost's viewer light \\; with it on \\, by GEM's lights. Attributes "
          "(dim \\, zscale \\, gridmode \\, displaylist \\, maxdim \\, shape and the layer's) and "
          "getNAME work as in kohost \\; sets and jit_matrix run a moment later. A new GEM window rebuilds "
          "the display list., f 130")
    open_box = window(p, 520, 130, RELIEF_VIEW)
    win_in = p.add("#X obj 520 240 r ko-help-window")
    p.connect(win_in, 0, open_box + 2, 0)
    obj = in_chain(p, 470, "jit.gl.scanrelief @dim 48 48 @gridmode 5 @zscale 1.1 @color 0.85 0.75 0.55 1")
    terrain = p.add("#X obj 220 470 ko.matrix terrain")
    p.connect(terrain, 0, obj, 0)
    load = p.add("#X msg 20 130 load terrain.png \\, bang")
    p.connect(load, 0, terrain, 0)
    boxes = [open_box, load] + messages(p, 20, 154, [
        "getdim", "gridmode 1", "gridmode 5", "zscale 0.4", "displaylist 1", "getdisplaylist", "rotatexyz 0 0 20"],
        obj)
    again = p.add("#X msg 220 202 bang")
    p.add("#X text 270 202 <- zscale takes effect with the next matrix, f 20")
    p.connect(again, 0, terrain, 0)
    boxes.insert(5, again)
    lights = p.add("#X msg 520 290 lighting 1")
    unlit = p.add("#X msg 620 290 lighting 0")
    for b in (lights, unlit):
        p.connect(b, 0, open_box + 2, 0)
    lhead = p.add("#X obj 720 290 gemhead 1")
    light = p.add("#X obj 720 320 world_light")
    p.connect(lhead, 0, light, 0)
    p.add("#X text 520 350 GEM's lights on the relief (a [world_light]) \\, or kohost's, f 44")
    boxes += [lights, unlit]
    # The camera: a ko-viewnav drives [gemwin]'s view, as camera follow drives kohost's render.
    nav = p.add("#X obj 520 420 ko-viewnav @pos 2.2 -2.2 1.6 @look -2.2 2.2 -1.4 @up 0 0 1")
    look, eye = camera(p, 520, 480)
    p.connect(nav, 0, look, 0)
    p.connect(nav, 1, eye, 1)
    p.connect(nav, 2, look, 1)
    nav_boxes = messages(p, 520, 380, ["bang", "fwd -0.3 \\, bang", "lookrotate 0.4 0 0 1 \\, bang"], nav)
    for k, b in enumerate(nav_boxes):
        p.lines[b] = "#X msg %d 380 %s" % (520 + 120 * k, p.lines[b].split(" ", 4)[4])
    p.add("#X text 520 640 ko-viewnav drives the view: outlet 1 the eye \\, 0 the point looked at \\, 2 up "
          "(flyover.pd beside this patch flies over the terrain so), f 50")
    boxes += nav_boxes
    drawing_footer(p, "jit.gl.scanrelief", obj, 550, boxes)
    p.save("jit.gl.scanrelief-help.pd", 820)


def matrix():
    p = Patch()
    p.add("#X text 20 12 ko.matrix - a named matrix \\, as kohost's matrix commands make one: TYPE PLANES DIM0 "
          "DIM1 ... (char \\, long \\, float32 \\, float64) \\, fill V ... \\, set I J ... = V ... \\, "
          "load FILE (a PNG or PGM as a 1-plane char matrix of grey values \\, row 0 at the top \\, the path "
          "relative to the patch). bang sends jit_matrix NAME. In a GEM chain it takes the chain's image "
          "([pix_image] \\, [pix_film] \\, [pix_video]) as grey every frame and sends jit_matrix NAME "
          "when it changed \\, so a film or a camera drives a relief. The matrix goes with the last "
          "[ko.matrix] of its name., f 130")
    obj = p.add("#X obj 20 330 ko.matrix demo")
    boxes = messages(p, 20, 120, ["char 1 4 3", "fill 7", "set 1 2 = 200", "bang", "float32 3 2 2",
                                   "fill 0.5 1 2", "set 0 1 = 9", "load terrain.png", "bang"], obj)
    pr = p.add("#X obj 20 370 print ko.matrix")
    p.connect(obj, 0, pr, 0)
    p.add("#X text 160 330 <- the right outlet passes the gemlist on, f 30")
    open_box = window(p, 520, 120, RELIEF_VIEW)
    ihead = p.add("#X obj 520 230 gemhead 1")
    image = p.add("#X obj 520 260 pix_image terrain.png")
    live = p.add("#X obj 520 290 ko.matrix live")
    p.connect(ihead, 0, image, 0)
    p.connect(image, 0, live, 0)
    rhead = p.add("#X obj 700 290 gemhead")
    relief = p.add("#X obj 520 330 jit.gl.scanrelief @dim 48 48 @gridmode 5 @zscale 1.1 @color 0.6 0.7 0.85 1")
    p.connect(rhead, 0, relief, 0)
    p.connect(live, 0, relief, 0)
    p.add("#X text 520 370 the image in the chain drives the relief: try [pix_film] or [pix_video] instead of "
          "[pix_image] (resized to at most 256 x 256 with [pix_resize]), f 50")
    boxes.insert(0, open_box)
    p.add("#X text 20 450 [ko.matrix] is part of ko.pd_linux. Matrices hold their cells for any object that "
          "names them: kohost's drawing objects read them with jit_matrix NAME., f 60")
    p.add("#X obj 20 520 declare -lib Gem -lib ko")
    demo(p, 520, boxes)
    p.save("ko.matrix-help.pd", 620)


lattice()
scanrelief()
matrix()
