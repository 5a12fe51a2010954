"""Colours as drawn on a screenshot, and WCAG 2's contrast ratio between them:
what the smoke tests measure a control's parts and a list's rows by."""
import collections
import subprocess


def pixels(screenshot, x, y, w, h):
    """The area's pixels as (r, g, b) tuples, row by row."""
    ppm = subprocess.run(["convert", screenshot, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    # P6, width, height, maximum, then the bytes.
    data = ppm.split(maxsplit=4)[4]
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def dominant(area):
    """The colour most of an area holds: a frame, an edge or antialiasing aside."""
    return collections.Counter(area).most_common(1)[0][0]


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb
