#!/usr/bin/env python3
"""Writes the pictures of the format catalogue: one 60x60 SVG per picture index of each tab's
picture list (dat_NN.svg, device_NN.svg, computer_NN.svg, audio_NN.svg) and formats.qrc.

Each picture is a small drawing of the kind of target (film strip, note, disc, phone, tablet,
television, set-top box, player, game console, computer) in a colour of its own, with the
container or device named on it, so that the entries of a tab can be told apart at a glance.
Indexes that no entry uses get a plain grey picture. Run it after changing the table below and
commit what it writes.
"""
import colorsys
import hashlib
import os

# (kind, first line, second line) per picture index, in list order.
TABS = {
    "dat": [
        ("video", "MP4", ""), ("video", "AVI", ""), ("audio", "MP3", ""), ("video", "MPG", ""),
        ("disc", "VOB", ""), ("video", "SWF", "Flash"), ("video", "FLV", ""),
        ("video", "MPEG-2", ""), ("phone", "iPhone", ""), ("tablet", "iPad", ""),
        ("player", "iPod", ""), ("console", "PSP", ""), ("video", "AVI", "XviD"),
        ("video", "AVI", "DivX"), ("video", "WMV", ""), ("disc", "DVD", ""),
        ("disc", "SVCD", ""), ("disc", "VCD", ""), ("video", "MP4", "H.264"),
        ("player", "MP4", "MP5"), ("video", "MKV", ""), ("video", "ASF", ""),
        ("phone", "3GP", ""), ("phone", "MP4", "Mobile"), ("video", "MOV", "HD"),
        ("audio", "WMA", ""), ("audio", "WAV", "CD"),
    ],
    "device": [
        ("phone", "AVI", "Phone"), ("phone", "H.264", "Phone"), ("phone", "MP4", "Android"),
        ("phone", "AVI", "Mobile"), ("phone", "MP4", "Phone"), ("phone", "HD", "MP4"),
        ("phone", "MOV", "Phone"), ("phone", "MKV", "Phone"), ("tablet", "H.264", "Pad"),
        ("tablet", "MPEG-4", "Pad"), ("tablet", "AVI", "Pad"), ("tablet", "MP4", "Pad"),
        ("player", "MP4", "Device"), ("tv", "H.264", "HDTV"), ("tv", "AVI", "Smart TV"),
        ("tv", "4K", "AVI"), ("tv", "MP4", "Smart TV"), ("tv", "FHD", "MKV"),
        ("box", "MP4", "Box"), ("box", "AVI", "Box"),
    ],
    "computer": [
        ("pc", "AVI", "PC"), ("player", "AVI", "MP4 Player"), ("disc", "AVI", "DVD Player"),
        ("console", "PSP", "MP4"), ("console", "PS3", "MP4"), ("player", "iPod", "Video"),
        ("player", "iPod", "Nano"), ("phone", "iPhone", "MP4"), ("box", "Apple TV", "MP4"),
        None, None, None,
        ("player", "MP4", "Sony"), ("player", "MP4", "Sony HD"), ("pc", "MP4", "PC"),
        ("video", "SWF", "Flash"), ("video", "FLV", "Web"), ("video", "RM", "RMVB"),
        ("video", "MKV", "Web"), ("video", "MOV", ""), ("video", "MPG", "MPEG"),
        ("disc", "DVD", ""), ("disc", "SVCD", ""), ("disc", "VCD", ""), ("video", "WMV", ""),
        None, None, None, None, None, None, None, None, None, None, None,
        ("video", "MJPEG", "AVI"), ("video", "ASF", ""), None,
    ],
    "audio": [
        ("audio", "MP3", ""), ("audio", "WMA", ""), ("audio", "WAV", "CD"),
        ("audio", "AAC", "M4A"), ("audio", "AC3", ""), ("audio", "OGG", ""),
        ("audio", "MP2", ""), ("audio", "FLAC", ""), ("audio", "RM", ""),
        ("audio", "AMR", "Phone"), None, None, None, None, None,
    ],
}


def colour(key, kind):
    """A saturated colour from the picture's own names; the kind shifts the lightness a little."""
    digest = hashlib.sha1(key.encode()).digest()
    hue = digest[0] / 255.0
    light = {"audio": 0.40, "disc": 0.36}.get(kind, 0.42)
    r, g, b = colorsys.hls_to_rgb(hue, light, 0.75)
    return "#%02x%02x%02x" % (int(r * 255), int(g * 255), int(b * 255))


def shape(kind, fill):
    """The drawing of the kind of target, leaving room for the names across the middle."""
    if kind == "video":
        holes = "".join(
            '<rect x="%d" y="5" width="4" height="4" fill="#fff"/>'
            '<rect x="%d" y="51" width="4" height="4" fill="#fff"/>' % (x, x)
            for x in range(6, 56, 9))
        return ('<rect x="1" y="2" width="58" height="56" rx="4" fill="%s"/>%s'
                '<rect x="4" y="12" width="52" height="36" rx="2" fill="#000" opacity="0.25"/>'
                % (fill, holes))
    if kind == "audio":
        return ('<circle cx="30" cy="30" r="29" fill="%s"/>'
                '<path d="M40 6 v16 a5 4 0 1 1 -3 -3.5 V9 l-10 3 v-3 z" fill="#fff" opacity="0.8"/>'
                % fill)
    if kind == "disc":
        return ('<circle cx="30" cy="30" r="29" fill="%s"/>'
                '<circle cx="30" cy="30" r="22" fill="none" stroke="#fff" stroke-opacity="0.35"/>'
                '<circle cx="30" cy="50" r="4" fill="#fff"/>' % fill)
    if kind == "phone":
        return ('<rect x="12" y="1" width="36" height="58" rx="6" fill="%s"/>'
                '<rect x="15" y="8" width="30" height="42" fill="#000" opacity="0.25"/>'
                '<circle cx="30" cy="54" r="2.5" fill="#fff"/>' % fill)
    if kind == "tablet":
        return ('<rect x="4" y="4" width="52" height="52" rx="6" fill="%s"/>'
                '<rect x="8" y="9" width="44" height="40" fill="#000" opacity="0.25"/>'
                '<circle cx="30" cy="52.5" r="2" fill="#fff"/>' % fill)
    if kind == "tv":
        return ('<rect x="1" y="5" width="58" height="40" rx="3" fill="%s"/>'
                '<rect x="22" y="45" width="16" height="7" fill="%s"/>'
                '<rect x="14" y="52" width="32" height="5" rx="2" fill="%s"/>' % (fill, fill, fill))
    if kind == "box":
        return ('<rect x="2" y="16" width="56" height="30" rx="5" fill="%s"/>'
                '<circle cx="50" cy="40" r="2" fill="#7f7"/>'
                '<rect x="10" y="46" width="6" height="4" fill="%s"/>'
                '<rect x="44" y="46" width="6" height="4" fill="%s"/>' % (fill, fill, fill))
    if kind == "player":
        return ('<rect x="10" y="1" width="40" height="58" rx="8" fill="%s"/>'
                '<rect x="14" y="5" width="32" height="26" fill="#000" opacity="0.25"/>'
                '<circle cx="30" cy="46" r="9" fill="none" stroke="#fff" stroke-width="3"/>'
                % fill)
    if kind == "console":
        return ('<rect x="1" y="12" width="58" height="36" rx="14" fill="%s"/>'
                '<rect x="14" y="16" width="32" height="28" fill="#000" opacity="0.25"/>'
                '<circle cx="7" cy="30" r="3" fill="#fff"/><circle cx="53" cy="30" r="3" fill="#fff"/>'
                % fill)
    if kind == "pc":
        return ('<rect x="2" y="3" width="56" height="40" rx="3" fill="%s"/>'
                '<rect x="6" y="7" width="48" height="32" fill="#000" opacity="0.25"/>'
                '<rect x="24" y="43" width="12" height="8" fill="%s"/>'
                '<rect x="14" y="51" width="32" height="6" rx="2" fill="%s"/>' % (fill, fill, fill))
    raise ValueError(kind)


def text(line, y, size):
    return ('<text x="30" y="%s" font-family="DejaVu Sans, Liberation Sans, sans-serif" '
            'font-weight="bold" font-size="%s" text-anchor="middle" fill="#fff" stroke="#000" '
            'stroke-width="0.6" paint-order="stroke">%s</text>' % (y, size, line))


def fit(line, widest, tallest):
    """A font size that keeps the line inside `widest` pixels (bold glyphs ~0.68 em wide)."""
    return max(6, min(tallest, int(widest / (0.68 * max(1, len(line))))))


# Where the names go on each drawing: centre line and width of the free area (its screen, label
# or body), and the largest font size that suits it.
TEXT_AREA = {
    "video": (30, 50, 17), "audio": (34, 44, 15), "disc": (30, 42, 15), "phone": (30, 29, 12),
    "tablet": (30, 42, 14), "tv": (26, 52, 15), "box": (31, 50, 14), "player": (19, 30, 11),
    "console": (31, 30, 11), "pc": (24, 46, 14),
}


def picture(entry, tab, index):
    if entry is None:
        body = ('<rect x="1" y="1" width="58" height="58" rx="6" fill="#9a9a9a"/>' +
                text("#%d" % index, 36, 16))
        name = "%s picture %d (not used)" % (tab, index)
    else:
        kind, first, second = entry
        body = shape(kind, colour(tab + first + second + kind, kind))
        middle, width, tallest = TEXT_AREA[kind]
        if second:
            size1 = fit(first, width, tallest)
            size2 = fit(second, width, tallest - 2)
            body += (text(first, middle - 1, size1) +
                     text(second, middle + size2 - 1, size2))
        else:
            size = fit(first, width, tallest)
            body += text(first, middle + size * 0.36, size)
        name = " ".join(p for p in (first, second) if p)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60">'
            '<title>%s</title>%s</svg>\n' % (name, body))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = []
    for tab, entries in TABS.items():
        for index, entry in enumerate(entries):
            name = "%s_%02d.svg" % (tab, index)
            with open(os.path.join(here, name), "w", encoding="utf-8") as f:
                f.write(picture(entry, tab, index))
            files.append(name)
    with open(os.path.join(here, "formats.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n    <qresource prefix="/formats">\n')
        for name in files:
            f.write("        <file>%s</file>\n" % name)
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
