#!/usr/bin/python3
"""Re-make Quadrel's application icons in host/icons/.

The product mark is an outline drawing in a 24x24 box:

    rounded square  x=3.5 y=3.5 w=17 h=17 rx=4.5
    inner square    9.5,9.5 .. 14.5,14.5
    diagonal        14.5,14.5 -> 18.5,18.5
    stroke 1.6, round caps and joins

The app icon is that mark in #E8E9EC on a dark rounded-square tile
(#14161A at the top to #060708 at the bottom) with a hairline
rgba(255,255,255,.08) border; everything outside the tile is transparent.

host/icons/icon.svg is the master drawing (the large-size artwork).  Sizes of
64 px and below are drawn from per-size variants of it in which the stroke
width is a whole number of pixels and every line sits on the pixel grid, so
the mark stays sharp and legible at 16 px.

Outputs (all committed; run this script to re-make them):
    host/icons/icon.svg                    master artwork
    host/icons/hicolor/<N>x<N>.png         N in 16 24 32 48 64 128 256
    host/icons/32x32.png, 128x128.png, 128x128@2x.png (256 px)
    host/icons/icon.ico                    16 24 32 48 64 256, PNG entries
    host/icons/icon.icns                   16 .. 1024, PNG entries

Needs Debian packages: librsvg2-bin (rsvg-convert) and icoutils (icotool).
Usage: tools/icons/make-icons.py [--check]
    --check  re-render into a temporary folder and fail if any committed
             file differs (does not write to host/icons/).
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "host", "icons")

MARK_COLOR = "#E8E9EC"
TILE_TOP = "#14161A"
TILE_BOTTOM = "#060708"
BORDER = "#FFFFFF"  # at 8% opacity: rgba(255,255,255,.08)
BORDER_OPACITY = "0.08"

# Sizes at and below this are pixel-snapped ("hinted").
HINT_MAX = 64
# Stroke width in pixels at the hinted sizes (the master's 1.6/24 of the mark
# box would give 0.85, 1.17, 1.6, 2.35 and 3.2 px).
HINTED_STROKE = {16: 1.0, 24: 1.0, 32: 2.0, 48: 3.0, 64: 3.0}

HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256]
ICO_SIZES = [16, 24, 32, 48, 64, 256]
# icns entry types and the pixel size each holds (all PNG payloads).
ICNS_ENTRIES = [
    ("icp4", 16), ("icp5", 32), ("icp6", 64),
    ("ic07", 128), ("ic08", 256), ("ic09", 512), ("ic10", 1024),
    ("ic11", 32), ("ic12", 64), ("ic13", 256), ("ic14", 512),
]


def fmt(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def half_snap(v):
    """Nearest value of the form k + 0.5."""
    return int((v - 0.5) // 1 + (1 if (v - 0.5) % 1 >= 0.5 else 0)) + 0.5


def int_snap(v):
    return float(int(v // 1 + (1 if v % 1 >= 0.5 else 0)))


def geometry(n):
    """Tile and mark geometry, in pixels, for an n x n icon."""
    hinted = n <= HINT_MAX
    if n <= 16:
        inset = 0.0
    elif hinted:
        inset = float(max(1, int_snap(n / 32)))
    else:
        inset = n / 32
    tile = n - 2 * inset
    # The mark's 24-unit box takes this share of the tile.
    share = 0.80
    s = tile * share / 24.0
    c = n / 2.0  # the mark is symmetric about (12, 12): centre of the icon
    sw = 1.6 * s
    if hinted:
        # Whole pixels, leaning bolder: small icons read better heavier.
        sw = HINTED_STROKE.get(n, max(1.0, int_snap(sw)))
    # Half-extents from the centre (outer square, inner square, end of the
    # diagonal).  When hinted they are snapped so that stroke edges land on
    # pixel boundaries: odd strokes centre on k + 0.5, even ones on k.
    h_o, h_i, h_d = 8.5 * s, 2.5 * s, 6.5 * s
    if hinted:
        snap = half_snap if int(sw) % 2 else int_snap
        h_o, h_i, h_d = snap(h_o), snap(h_i), snap(h_d)
    # Keep the outer-to-inner gap at least one pixel plus the stroke.
    if hinted and h_o - h_i < sw + 1:
        h_i = h_o - sw - 1
    hair = max(1.0, n / 256.0)
    return {
        "n": n,
        "inset": inset,
        "tile": tile,
        "tile_r": tile * 0.225,
        "sw": sw,
        "outer_lo": c - h_o,
        "outer_size": 2 * h_o,
        "outer_r": 4.5 * (2 * h_o / 17.0),
        "inner_lo": c - h_i,
        "inner_hi": c + h_i,
        "diag_end": c + h_d,
        "hair": hair,
    }


def icon_svg(n, hinted_note=True):
    g = geometry(n)
    i, t, hw = g["inset"], g["tile"], g["hair"]
    lo, hi = g["inner_lo"], g["inner_hi"]
    out = []
    out.append('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
               'viewBox="0 0 %d %d">' % (n, n, n, n))
    if hinted_note:
        out.append("  <title>Quadrel</title>")
    out.append("  <defs>")
    out.append('    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">')
    out.append('      <stop offset="0" stop-color="%s"/>' % TILE_TOP)
    out.append('      <stop offset="1" stop-color="%s"/>' % TILE_BOTTOM)
    out.append("    </linearGradient>")
    out.append("  </defs>")
    # Tile.
    out.append('  <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="url(#tile)"/>'
               % (fmt(i), fmt(i), fmt(t), fmt(t), fmt(g["tile_r"])))
    # Hairline border, drawn just inside the tile's edge.
    out.append('  <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="none" '
               'stroke="%s" stroke-opacity="%s" stroke-width="%s"/>'
               % (fmt(i + hw / 2), fmt(i + hw / 2), fmt(t - hw), fmt(t - hw),
                  fmt(g["tile_r"] - hw / 2), BORDER, BORDER_OPACITY, fmt(hw)))
    # The mark.
    out.append('  <g fill="none" stroke="%s" stroke-width="%s" '
               'stroke-linecap="round" stroke-linejoin="round">'
               % (MARK_COLOR, fmt(g["sw"])))
    out.append('    <rect x="%s" y="%s" width="%s" height="%s" rx="%s"/>'
               % (fmt(g["outer_lo"]), fmt(g["outer_lo"]), fmt(g["outer_size"]),
                  fmt(g["outer_size"]), fmt(g["outer_r"])))
    out.append('    <path d="M%s %sH%sV%sH%sZ"/>'
               % (fmt(lo), fmt(lo), fmt(hi), fmt(hi), fmt(lo)))
    out.append('    <path d="M%s %sL%s %s"/>'
               % (fmt(hi), fmt(hi), fmt(g["diag_end"]), fmt(g["diag_end"])))
    out.append("  </g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def need(tool, package):
    path = shutil.which(tool)
    if not path:
        sys.exit("make-icons: '%s' not found; install the Debian package %s"
                 % (tool, package))
    return path


def render(svg_path, png_path, n):
    subprocess.run([RSVG, "-w", str(n), "-h", str(n), "-f", "png",
                    "-o", png_path, svg_path], check=True)
    check_png(png_path, n)


def check_png(path, n):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit("make-icons: %s is not a PNG" % path)
    w, h, depth, ctype = struct.unpack(">IIBB", data[16:26])
    if (w, h) != (n, n) or depth != 8 or ctype != 6:
        sys.exit("make-icons: %s is %dx%d depth %d type %d, want %dx%d RGBA8"
                 % (path, w, h, depth, ctype, n, n))
    return data


def write_icns(path, pngs):
    body = b""
    for kind, n in ICNS_ENTRIES:
        data = pngs[n]
        body += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
    with open(path, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def verify_icns(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"icns", "icns magic"
    assert struct.unpack(">I", data[4:8])[0] == len(data), "icns length"
    pos, seen = 8, []
    while pos < len(data):
        kind = data[pos:pos + 4].decode("ascii")
        ln = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        payload = data[pos + 8:pos + ln]
        assert payload[:8] == b"\x89PNG\r\n\x1a\n", "icns %s not PNG" % kind
        w = struct.unpack(">I", payload[16:20])[0]
        seen.append((kind, w))
        pos += ln
    assert pos == len(data), "icns trailing bytes"
    assert seen == ICNS_ENTRIES, "icns entries %r" % (seen,)
    return seen


def verify_ico(path):
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    assert reserved == 0 and kind == 1, "ico header"
    assert count == len(ICO_SIZES), "ico has %d entries" % count
    sizes = []
    for k in range(count):
        w, h, colors, _, planes, bpp, ln, off = struct.unpack(
            "<BBBBHHII", data[6 + 16 * k:22 + 16 * k])
        payload = data[off:off + ln]
        assert payload[:8] == b"\x89PNG\r\n\x1a\n", "ico entry %d not PNG" % k
        pw, ph, depth, ctype = struct.unpack(">IIBB", payload[16:26])
        assert (w or 256) == pw and (h or 256) == ph, "ico entry %d size" % k
        assert bpp == 32 and depth == 8 and ctype == 6, "ico entry %d not 32-bit" % k
        sizes.append(pw)
    assert sorted(sizes) == ICO_SIZES, "ico sizes %r" % (sizes,)
    return sizes


def build(dest, work):
    """Write every output into dest (a host/icons-shaped folder)."""
    os.makedirs(os.path.join(dest, "hicolor"), exist_ok=True)
    with open(os.path.join(dest, "icon.svg"), "w") as f:
        f.write(icon_svg(256))

    all_sizes = sorted(set(HICOLOR_SIZES) | set(ICO_SIZES)
                       | {n for _, n in ICNS_ENTRIES})
    pngs = {}
    for n in all_sizes:
        if n <= HINT_MAX:
            src = os.path.join(work, "icon-%d.svg" % n)
            with open(src, "w") as f:
                f.write(icon_svg(n))
        else:
            src = os.path.join(dest, "icon.svg")  # the master, scaled
        png = os.path.join(work, "%d.png" % n)
        render(src, png, n)
        with open(png, "rb") as f:
            pngs[n] = f.read()

    for n in HICOLOR_SIZES:
        shutil.copyfile(os.path.join(work, "%d.png" % n),
                        os.path.join(dest, "hicolor", "%dx%d.png" % (n, n)))
    shutil.copyfile(os.path.join(work, "32.png"), os.path.join(dest, "32x32.png"))
    shutil.copyfile(os.path.join(work, "128.png"), os.path.join(dest, "128x128.png"))
    shutil.copyfile(os.path.join(work, "256.png"), os.path.join(dest, "128x128@2x.png"))

    ico = os.path.join(dest, "icon.ico")
    args = [ICOTOOL, "-c", "-o", ico]
    for n in ICO_SIZES:
        args.append("--raw=" + os.path.join(work, "%d.png" % n))
    subprocess.run(args, check=True)
    verify_ico(ico)

    icns = os.path.join(dest, "icon.icns")
    write_icns(icns, pngs)
    verify_icns(icns)


OUTPUTS = (["icon.svg", "icon.ico", "icon.icns", "32x32.png", "128x128.png",
            "128x128@2x.png"]
           + ["hicolor/%dx%d.png" % (n, n) for n in HICOLOR_SIZES])


def main(argv):
    global RSVG, ICOTOOL
    RSVG = need("rsvg-convert", "librsvg2-bin")
    ICOTOOL = need("icotool", "icoutils")
    check = "--check" in argv[1:]
    with tempfile.TemporaryDirectory(prefix="quadrel-icons-") as tmp:
        work = os.path.join(tmp, "work")
        os.makedirs(work)
        dest = os.path.join(tmp, "out") if check else OUT
        build(dest, work)
        if check:
            bad = []
            for rel in OUTPUTS:
                try:
                    with open(os.path.join(OUT, rel), "rb") as a, \
                         open(os.path.join(dest, rel), "rb") as b:
                        if a.read() != b.read():
                            bad.append(rel)
                except FileNotFoundError:
                    bad.append(rel)
            if bad:
                sys.exit("make-icons: out of date: " + ", ".join(bad))
            print("make-icons: all %d files up to date" % len(OUTPUTS))
        else:
            for rel in OUTPUTS:
                p = os.path.join(OUT, rel)
                print("%8d  %s" % (os.path.getsize(p), os.path.relpath(p, ROOT)))


if __name__ == "__main__":
    main(sys.argv)
