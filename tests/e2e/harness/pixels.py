"""Screenshots as plain RGB pixels: the few statistics the tests need, and PNG files to look at."""

import struct
import zlib
from collections import Counter


class Image:
    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes is not {width}x{height} RGB")
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @classmethod
    def from_x_pixels(cls, width, height, data, bytes_per_pixel, offsets):
        """From a ZPixmap: offsets are the byte positions of red, green and blue within a pixel."""
        r, g, b = offsets
        stride = bytes_per_pixel
        rgb = bytearray(width * height * 3)
        rgb[0::3] = data[r::stride][: width * height]
        rgb[1::3] = data[g::stride][: width * height]
        rgb[2::3] = data[b::stride][: width * height]
        return cls(width, height, rgb)

    def _channels(self):
        return self.rgb[0::3], self.rgb[1::3], self.rgb[2::3]

    def mean_luminance(self):
        """Mean relative luminance (Rec. 709 weights on the stored values), 0 black to 1 white."""
        r, g, b = self._channels()
        n = self.width * self.height
        return (0.2126 * sum(r) + 0.7152 * sum(g) + 0.0722 * sum(b)) / (255 * n)

    def bright_fraction(self, threshold=200):
        """Share of pixels whose red, green and blue all reach threshold: white or nearly so."""
        table = bytes(1 if v >= threshold else 0 for v in range(256))
        masks = [int.from_bytes(c.translate(table), "big") for c in self._channels()]
        # Each channel became one byte per pixel holding 0 or 1; AND-ing the
        # three big integers keeps a 1 only where every channel was bright.
        both = masks[0] & masks[1] & masks[2]
        return both.bit_count() / (self.width * self.height)

    def dominant_colour(self, samples=20000):
        """The most common (r, g, b) among evenly spread sample pixels."""
        n = self.width * self.height
        step = max(1, n // samples)
        counts = Counter(self.rgb[i * 3:i * 3 + 3] for i in range(0, n, step))
        return tuple(counts.most_common(1)[0][0])

    def save_png(self, path):
        rows = b"".join(b"\x00" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                        for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
