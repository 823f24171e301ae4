#!/usr/bin/env python3
"""Writes the picture fixtures of the format tests, once. BMP, ICO, WMF and EMF
variants are laid out byte by byte here; the ordinary files come from
ImageMagick's convert. Every picture shows the same pattern: a 9 x 5 grid whose
pixel (x, y), counted from the top left, has colour COLORS[(x // 2 + y) % 4]
(two colours for the 1-bit variants)."""
import struct
import subprocess
import zlib

W, H = 9, 5
COLORS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
MONO = [(0, 0, 0), (255, 255, 255)]


def index(x, y, n=4):
    return (x // 2 + y) % n


def pattern_rows(n=4):
    return [[index(x, y, n) for x in range(W)] for y in range(H)]


def pack_row(indices, bits):
    out = bytearray()
    acc, used = 0, 0
    for i in indices:
        acc = (acc << bits) | i
        used += bits
        if used == 8:
            out.append(acc)
            acc, used = 0, 0
    if used:
        out.append(acc << (8 - used))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def pad4(b):
    return b + bytes(-len(b) % 4)


def bmp(name, info, table, rows_bytes):
    offset = 14 + len(info) + len(table)
    data = b'BM' + struct.pack('<IHHI', offset + len(rows_bytes), 0, 0, offset) + info + table + rows_bytes
    open(name, 'wb').write(data)


def info40(w, h, bits, compression=0, colors_used=0, image_size=0):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, image_size, 2835, 2835, colors_used, 0)


def quads(colors):
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in colors)


def indexed_rows(bits, n, top_down=False):
    rows = pattern_rows(n)
    order = rows if top_down else rows[::-1]
    return b''.join(pack_row(r, bits) for r in order)


def rgb_rows(bytes_per_pixel, encode, top_down=False):
    rows = pattern_rows()
    order = rows if top_down else rows[::-1]
    return b''.join(pad4(b''.join(encode(COLORS[i]) for i in r)) for r in order)


def rle8(rows):
    out = bytearray()
    for r in rows[::-1]:
        x = 0
        # the first two pixels as a literal run, the rest as encoded runs
        out += bytes([0, 3]) + bytes(r[0:3]) + b'\0'
        x = 3
        while x < W:
            run = 1
            while x + run < W and r[x + run] == r[x]:
                run += 1
            out += bytes([run, r[x]])
            x += run
        out += b'\0\0'
    out += b'\0\1'
    return bytes(out)


def rle4(rows):
    out = bytearray()
    for r in rows[::-1]:
        # a literal run of 5 pixels, then the rest as runs of alternating pairs
        lit = r[0:5] + [0]
        out += bytes([0, 5]) + bytes([(lit[0] << 4) | lit[1], (lit[2] << 4) | lit[3], (lit[4] << 4) | lit[5]]) + b'\0'
        x = 5
        while x < W:
            run = 2 if x + 1 < W and r[x + 1] == r[x] else 1
            out += bytes([run, (r[x] << 4) | r[x]])
            x += run
        out += b'\0\0'
    out += b'\0\1'
    return bytes(out)


def write_bmps():
    bmp('pal1.bmp', info40(W, H, 1), quads(MONO), indexed_rows(1, 2))
    bmp('pal4.bmp', info40(W, H, 4), quads(COLORS + [(0, 0, 0)] * 12), indexed_rows(4, 4))
    bmp('pal8.bmp', info40(W, H, 8), quads(COLORS + [(0, 0, 0)] * 252), indexed_rows(8, 4))
    # a table of only four entries before the rows
    bmp('pal8-short-table.bmp', info40(W, H, 8, colors_used=4), quads(COLORS), indexed_rows(8, 4))
    bmp('pal8-topdown.bmp', info40(W, -H, 8, colors_used=4), quads(COLORS), indexed_rows(8, 4, top_down=True))
    bmp('rle8.bmp', info40(W, H, 8, compression=1, colors_used=4), quads(COLORS), rle8(pattern_rows()))
    bmp('rle4.bmp', info40(W, H, 4, compression=2, colors_used=4), quads(COLORS), rle4(pattern_rows()))
    bgr = lambda c: bytes([c[2], c[1], c[0]])
    bmp('rgb24.bmp', info40(W, H, 24), b'', rgb_rows(3, bgr))
    bmp('rgb24-topdown.bmp', info40(W, -H, 24), b'', rgb_rows(3, bgr, top_down=True))
    bmp('rgb32.bmp', info40(W, H, 32), b'', rgb_rows(4, lambda c: bgr(c) + b'\xff'))
    x555 = lambda c: struct.pack('<H', ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3))
    bmp('rgb16-555.bmp', info40(W, H, 16), b'', rgb_rows(2, x555))
    r565 = lambda c: struct.pack('<H', ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3))
    bmp('bitfields16-565.bmp', info40(W, H, 16, compression=3), struct.pack('<III', 0xF800, 0x07E0, 0x001F),
        rgb_rows(2, r565))
    # 32-bit bitfields with red in the low byte, in a V5 header carrying the masks
    rgbx = lambda c: bytes([c[0], c[1], c[2], 0])
    v5 = struct.pack('<IiiHHIIiiII', 124, W, H, 1, 32, 3, 0, 2835, 2835, 0, 0)
    v5 += struct.pack('<IIII', 0x000000FF, 0x0000FF00, 0x00FF0000, 0) + b'sRGB' + bytes(124 - 56 - 4)
    bmp('bitfields32-v5.bmp', v5, b'', rgb_rows(4, rgbx))
    v4 = struct.pack('<IiiHHIIiiII', 108, W, H, 1, 24, 0, 0, 0, 0, 0, 0) + bytes(108 - 40)
    bmp('rgb24-v4.bmp', v4, b'', rgb_rows(3, bgr))
    # OS/2 core header with three-byte table entries
    core = struct.pack('<IHHHH', 12, W, H, 1, 8)
    bmp('os2-core8.bmp', core, b''.join(bytes([b, g, r]) for r, g, b in COLORS + [(0, 0, 0)] * 252),
        indexed_rows(8, 4))
    good = open('rgb24.bmp', 'rb').read()
    open('truncated.bmp', 'wb').write(good[:len(good) - 20])
    open('bad-header.bmp', 'wb').write(b'BM' + good[2:14] + struct.pack('<I', 7) + good[18:])
    rle = open('rle8.bmp', 'rb').read()
    open('truncated-rle8.bmp', 'wb').write(rle[:len(rle) - 12])
    # a 15000 x 15000 run-length picture of a few bytes
    bmp('huge-rle8.bmp', info40(15000, 15000, 8, compression=1, colors_used=4), quads(COLORS), b'\0\1')


def ppm(name, w, h, pixel):
    with open(name, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (w, h))
        for y in range(h):
            for x in range(w):
                f.write(bytes(pixel(x, y)))


def convert(*args):
    subprocess.run(['convert', *args], check=True)


def write_raster():
    # JPEG: four 16 x 16 blocks of solid colours, so the centres survive compression
    ppm('/tmp/blocks.ppm', 64, 16, lambda x, y: COLORS[x // 16])
    convert('/tmp/blocks.ppm', '-quality', '95', 'blocks.jpg')
    convert('/tmp/blocks.ppm', '-quality', '95', '-interlace', 'Plane', 'blocks-progressive.jpg')
    convert('/tmp/blocks.ppm', '-quality', '95', '-colorspace', 'Gray', 'blocks-gray.jpg')
    convert('/tmp/blocks.ppm', '-quality', '95', '-colorspace', 'CMYK', 'blocks-cmyk.jpg')
    jpg = open('blocks.jpg', 'rb').read()
    open('truncated-header.jpg', 'wb').write(jpg[:60])
    # 64 x 64 blocks cut in the last rows of the scan: the first rows survive
    ppm('/tmp/tall.ppm', 64, 64, lambda x, y: COLORS[x // 16])
    convert('/tmp/tall.ppm', '-quality', '95', '/tmp/tall.jpg')
    tall = open('/tmp/tall.jpg', 'rb').read()
    open('truncated-scan.jpg', 'wb').write(tall[:len(tall) - 40])
    open('not-a-jpeg.jpg', 'wb').write(b'GIF89a' + jpg[6:200])
    ppm('/tmp/pattern.ppm', W, H, lambda x, y: COLORS[index(x, y)])
    convert('/tmp/pattern.ppm', 'PNG24:pattern-rgb.png')
    convert('/tmp/pattern.ppm', '-define', 'png:color-type=3', 'PNG8:pattern-palette.png')
    convert('/tmp/pattern.ppm', '-depth', '16', 'PNG48:pattern-rgb16.png')
    convert('/tmp/pattern.ppm', '-colorspace', 'Gray', 'PNG8:pattern-gray.png')
    # the blue pixels see-through, the rest opaque
    convert('/tmp/pattern.ppm', '-transparent', 'blue', 'PNG32:pattern-alpha.png')
    png = open('pattern-rgb.png', 'rb').read()
    open('truncated.png', 'wb').write(png[:len(png) - 30])
    corrupt = bytearray(png)
    corrupt[40] ^= 0xFF
    open('bad-crc.png', 'wb').write(bytes(corrupt))


def ico_dib(w, h, bits, table, xor_rows, and_rows):
    """One icon image: info header of doubled height, table, XOR rows, AND rows (bottom-up)."""
    info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, bits, 0, 0, 0, 0, 0, 0)
    return info + table + b''.join(xor_rows[::-1]) + b''.join(and_rows[::-1])


def and_mask(w, h, transparent):
    return [pack_row([1 if transparent(x, y) else 0 for x in range(w)], 1) for y in range(h)]


def ico(name, images):
    """images: list of (width, height, colour count, bits, data)."""
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b'', b''
    for w, h, colors, bits, data in images:
        entries += struct.pack('<BBBBHHII', w % 256, h % 256, colors, 0, 1, bits, len(data), offset + len(blobs))
        blobs += data
    open(name, 'wb').write(header + entries + blobs)


def write_icons():
    blue = lambda x, y: COLORS[index(x, y)] == (0, 0, 255)
    # 4-bit 9 x 5 and 8-bit 9 x 5 images plus a smaller 32-bit one; the 8-bit
    # one is the deepest of the largest and must win
    small = ico_dib(4, 2, 32, b'', [b''.join(bytes([0, 0, 0, 255]) for _ in range(4))] * 2, and_mask(4, 2, lambda x, y: 0))
    ico4 = ico_dib(W, H, 4, quads(MONO * 8), [pack_row([1] * W, 4)] * H, and_mask(W, H, lambda x, y: 0))
    ico8 = ico_dib(W, H, 8, quads(COLORS + [(0, 0, 0)] * 252), [pack_row(r, 8) for r in pattern_rows()],
                   and_mask(W, H, blue))
    ico('three-sizes.ico', [(4, 2, 0, 32, small), (W, H, 16, 4, ico4), (W, H, 0, 8, ico8)])
    # 32-bit with an alpha channel: alpha 0 on the blue pixels, AND mask all clear
    rows32 = [b''.join(bytes([c[2], c[1], c[0], 0 if c == (0, 0, 255) else 255]) for c in
                       (COLORS[i] for i in r)) + b'' for r in pattern_rows()]
    ico('alpha32.ico', [(W, H, 0, 32, ico_dib(W, H, 32, b'', rows32, and_mask(W, H, lambda x, y: 0)))])
    # a PNG-compressed 12 x 12 image beside a 9 x 5 BMP one
    ppm('/tmp/twelve.ppm', 12, 12, lambda x, y: (255, 0, 0) if x < 6 else (0, 0, 255))
    convert('/tmp/twelve.ppm', '-transparent', 'blue', 'PNG32:/tmp/twelve.png')
    ico('with-png.ico', [(W, H, 0, 8, ico8), (12, 12, 0, 32, open('/tmp/twelve.png', 'rb').read())])
    data = open('three-sizes.ico', 'rb').read()
    open('truncated.ico', 'wb').write(data[:len(data) - 40])
    # a directory entry that points past the end of the file
    bad = bytearray(data)
    struct.pack_into('<I', bad, 6 + 16 * 2 + 12, 100000)
    open('bad-offset.ico', 'wb').write(bytes(bad))


# Metafiles: the same drawing as WMF and EMF, in logical units ten times the
# pixels of the 100 x 50 picture. In pixels: a black line along y = 2.5, a red
# square (5..25, 5..25), a blue ellipse in (30..50, 5..25), a green square
# polygon (55..75, 5..25), a 2 x 2 bitmap (red, green / blue, yellow)
# stretched over (80..100, 5..25), a magenta box (40..60, 30..40) clipped to
# x < 50, and navy text "Hi" 15 pixels high from (5, 30).
RED, GREEN, BLUE, BLACK, MAGENTA, NAVY = 0x0000FF, 0x00FF00, 0xFF0000, 0, 0xFF00FF, 0x800000
TWO_BY_TWO = (struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0),
              bytes([255, 0, 0, 0, 255, 255, 0, 0]) + bytes([0, 0, 255, 0, 255, 0, 0, 0]))


def wmf_record(function, *words, raw=b''):
    body = b''.join(struct.pack('<h' if w < 0x8000 else '<H', w) for w in words) + raw
    if len(body) % 2:
        body += b'\0'
    return struct.pack('<IH', 3 + len(body) // 2, function) + body


def write_wmf():
    recs = [
        wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000),            # window origin, extent (y, x)
        wmf_record(0x0102, 1),                                               # transparent background
        wmf_record(0x02FA, 0, 0, 0, raw=struct.pack('<I', BLACK)),           # pen 0: solid black
        wmf_record(0x012D, 0), wmf_record(0x0214, 25, 0), wmf_record(0x0213, 25, 1000),
        wmf_record(0x02FA, 5, 0, 0, raw=struct.pack('<I', 0)),               # pen 1: null
        wmf_record(0x012D, 1),
        wmf_record(0x02FC, 0, raw=struct.pack('<IH', RED, 0)),               # brush 2: red
        wmf_record(0x012D, 2), wmf_record(0x041B, 250, 250, 50, 50),         # rectangle b, r, t, l
        wmf_record(0x01F0, 2),                                               # delete brush 2
        wmf_record(0x02FC, 0, raw=struct.pack('<IH', BLUE, 0)),              # brush 2 again: blue
        wmf_record(0x012D, 2), wmf_record(0x0418, 250, 500, 50, 300),        # ellipse
        wmf_record(0x02FC, 0, raw=struct.pack('<IH', GREEN, 0)),             # brush 3: green
        wmf_record(0x012D, 3), wmf_record(0x0324, 4, 550, 50, 750, 50, 750, 250, 550, 250),
        # a 2 x 2 DIB stretched over (800, 50, 200, 200): rop, usage, src h w y x, dest h w y x
        wmf_record(0x0F43, 0x0020, 0x00CC, 0, 2, 2, 0, 0, 200, 200, 50, 800, raw=TWO_BY_TWO[0] + TWO_BY_TWO[1]),
        wmf_record(0x001E),                                                  # save
        wmf_record(0x0416, 500, 500, 300, 0),                                # clip to (0, 300, 500, 500)
        wmf_record(0x02FC, 0, raw=struct.pack('<IH', MAGENTA, 0)),           # brush 4: magenta
        wmf_record(0x012D, 4), wmf_record(0x041B, 400, 600, 300, 400),
        wmf_record(0x0127, 0xFFFF),                                          # restore -1
        wmf_record(0x0209, *struct.unpack('<HH', struct.pack('<I', NAVY))),
        wmf_record(0x02FB, 0xFF6A, 0, 0, 0, 700, raw=bytes(8) + b'Sans'.ljust(32, b'\0')),   # font 5, height -150
        wmf_record(0x012D, 5),
        wmf_record(0x0521, 2, raw=b'Hi' + struct.pack('<hh', 300, 50)),      # text "Hi" at (50, 300)
    ]
    records = b''.join(recs) + struct.pack('<IH', 3, 0)
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(records)) // 2, 6,
                         max(len(r) for r in recs) // 2, 0)
    placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 1000, 500, 960, 0)
    checksum = 0
    for (w,) in struct.iter_unpack('<H', placeable):
        checksum ^= w
    open('shapes.wmf', 'wb').write(placeable + struct.pack('<H', checksum) + header + records)
    # the same without the placeable header: its window gives the frame
    open('shapes-plain.wmf', 'wb').write(header + records)
    data = placeable + struct.pack('<H', checksum) + header + records
    open('truncated.wmf', 'wb').write(data[:30])


def emr(kind, body):
    return struct.pack('<II', kind, 8 + len(body)) + body


def write_emf():
    bits_info, bits = TWO_BY_TWO
    # EMR_STRETCHDIBITS: bounds, dest x y, src x y cx cy, offsets, usage, rop, dest cx cy
    off_bmi = 80
    stretch = struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<iiiiii', 800, 50, 0, 0, 2, 2) + \
        struct.pack('<IIIIIIii', off_bmi, len(bits_info), off_bmi + len(bits_info), len(bits), 0, 0x00CC0020, 200, 200)
    stretch += bits_info + bits
    text = 'Hi'.encode('utf-16-le')
    # EMR_EXTTEXTOUTW: bounds, mode, scales, reference, count, string offset, options, rect, dx offset
    ext_text = struct.pack('<iiiiIff', 0, 0, 0, 0, 1, 1.0, 1.0) + struct.pack('<iiIIIiiiiI', 50, 300, 2, 76, 0,
                                                                               0, 0, 0, 0, 0) + text
    logfont = struct.pack('<iiiiiBBBBBBBB', -150, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + 'Sans'.encode('utf-16-le').ljust(64, b'\0')
    recs = [
        emr(17, struct.pack('<I', 8)),                                   # anisotropic
        emr(9, struct.pack('<ii', 1000, 500)), emr(11, struct.pack('<ii', 100, 50)),
        emr(18, struct.pack('<I', 1)),                                   # transparent background
        emr(95, struct.pack('<IIIIIIIIII', 1, 0, 0, 0, 0, 0x10000, 1, 0, BLACK, 0)),   # geometric pen 1 px
        emr(37, struct.pack('<I', 1)), emr(27, struct.pack('<ii', 0, 25)), emr(54, struct.pack('<ii', 1000, 25)),
        emr(37, struct.pack('<I', 0x80000008)),                          # null pen
        emr(39, struct.pack('<IIII', 2, 0, RED, 0)), emr(37, struct.pack('<I', 2)),
        emr(43, struct.pack('<iiii', 50, 50, 250, 250)),
        emr(39, struct.pack('<IIII', 3, 0, BLUE, 0)), emr(37, struct.pack('<I', 3)),
        emr(42, struct.pack('<iiii', 300, 50, 500, 250)),
        emr(39, struct.pack('<IIII', 4, 0, GREEN, 0)), emr(37, struct.pack('<I', 4)),
        emr(86, struct.pack('<iiiiI', 0, 0, 0, 0, 4) + struct.pack('<hhhhhhhh', 550, 50, 750, 50, 750, 250, 550, 250)),
        emr(81, stretch[:]),
        emr(33, b''), emr(30, struct.pack('<iiii', 0, 300, 500, 500)),
        emr(39, struct.pack('<IIII', 5, 0, MAGENTA, 0)), emr(37, struct.pack('<I', 5)),
        emr(43, struct.pack('<iiii', 400, 300, 600, 400)),
        emr(34, struct.pack('<i', -1)),
        # a yellow square drawn at the origin and moved by the world transform
        emr(39, struct.pack('<IIII', 6, 0, 0x00FFFF, 0)), emr(37, struct.pack('<I', 6)),
        emr(35, struct.pack('<ffffff', 1, 0, 0, 1, 900, 400)),
        emr(43, struct.pack('<iiii', 0, 0, 100, 100)),
        emr(36, struct.pack('<ffffffI', 1, 0, 0, 1, 0, 0, 1)),           # back to identity
        emr(24, struct.pack('<I', NAVY)),
        emr(82, struct.pack('<I', 7) + logfont), emr(37, struct.pack('<I', 7)),
        emr(84, ext_text),
        emr(14, struct.pack('<III', 0, 16, 20)),
    ]
    body = b''.join(recs)
    header_size = 88
    header = struct.pack('<II', 1, header_size) + struct.pack('<iiii', 0, 0, 99, 49) + \
        struct.pack('<iiii', 0, 0, 2646, 1323) + struct.pack('<IIIIHHIII', 0x464D4520, 0x10000,
                                                                header_size + len(body), len(recs) + 1, 8, 0, 0, 0, 0) + \
        struct.pack('<iiii', 960, 480, 254, 127)
    assert len(header) == header_size
    open('shapes.emf', 'wb').write(header + body)
    open('truncated.emf', 'wb').write((header + body)[:60])


def emf_file(name, recs, frame=(0, 0, 2646, 1323)):
    body = b''.join(recs) + emr(14, struct.pack('<III', 0, 16, 20))
    header = struct.pack('<II', 1, 88) + struct.pack('<iiii', 0, 0, 99, 49) + struct.pack('<iiii', *frame) + \
        struct.pack('<IIIIHHIII', 0x464D4520, 0x10000, 88 + len(body), len(recs) + 2, 8, 0, 0, 0, 0) + \
        struct.pack('<iiii', 960, 480, 254, 127)
    open(name, 'wb').write(header + body)


def write_curves_emf():
    # In pixels of the 100 x 50 picture: a red pie of the upper right quarter
    # of the circle in (0..40, 0..40), and a blue triangle (50, 0), (90, 0),
    # (90, 40) filled from a path.
    emf_file('curves.emf', [
        emr(17, struct.pack('<I', 8)),
        emr(9, struct.pack('<ii', 1000, 500)), emr(11, struct.pack('<ii', 100, 50)),
        emr(37, struct.pack('<I', 0x80000008)),
        emr(39, struct.pack('<IIII', 1, 0, RED, 0)), emr(37, struct.pack('<I', 1)),
        emr(47, struct.pack('<iiiiiiii', 0, 0, 400, 400, 400, 200, 200, 0)),
        emr(39, struct.pack('<IIII', 2, 0, BLUE, 0)), emr(37, struct.pack('<I', 2)),
        emr(59, b''), emr(27, struct.pack('<ii', 500, 0)), emr(54, struct.pack('<ii', 900, 0)),
        emr(54, struct.pack('<ii', 900, 400)), emr(61, b''), emr(60, b''), emr(62, struct.pack('<iiii', 0, 0, 0, 0)),
    ])
    # a frame of 10 x 5 metres: far larger than a picture may be
    emf_file('huge-frame.emf', [emr(42, struct.pack('<iiii', 0, 0, 100, 100))], frame=(0, 0, 1000000, 500000))


CORPUS = '../../../fuzz/corpus/MetafileFuzz/'


def wmf_region(scans):
    """A region object: header words, then each scan as top, bottom, left/right pairs."""
    words = [0, 6, 0, 0, 0, len(scans), 0, 0, 0, 0, 0]
    for scan in scans:
        words += [len(scan) - 2] + scan + [len(scan) - 2]
    return wmf_record(0x06FF, raw=struct.pack('<%dh' % len(words), *words))


def write_fuzz_seeds():
    # Seeds for the metafile fuzz target: map modes and viewports, regions,
    # raster operations and spaced text, so that mutations start from them.
    dib = TWO_BY_TWO[0] + TWO_BY_TWO[1]
    recs = [
        wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 50, 100), wmf_record(0x020E, 100, 200),
        wmf_record(0x0102, 1),
        wmf_record(0x02FC, 0, raw=struct.pack('<IH', BLUE, 0)), wmf_record(0x02FC, 0, raw=struct.pack('<IH', RED, 0)),
        wmf_record(0x02FA, 5, 0, 0, raw=struct.pack('<I', 0)), wmf_record(0x012D, 2),
        wmf_region([[0, 10, 10, 30, 50, 70], [10, 20, 10, 70]]), wmf_region([[25, 45, 0, 20]]),
        wmf_record(0x0228, 3, 0), wmf_record(0x0429, 3, 1, 3, 2), wmf_record(0x012D, 1), wmf_record(0x012B, 4),
        wmf_record(0x012A, 3), wmf_record(0x012C, 4), wmf_record(0x0220, 0, 5),
        wmf_record(0x0104, 7), wmf_record(0x041B, 40, 60, 10, 20), wmf_record(0x0104, 13),
        wmf_record(0x012C, 0), wmf_record(0x0211, 0, 10), wmf_record(0x0412, 2, 1, 2, 1),
        wmf_record(0x061D, 0x0049, 0x005A, 20, 20, 0, 0),                      # PATINVERT
        wmf_record(0x0F43, 0x0046, 0x0066, 0, 2, 2, 0, 0, 20, 20, 30, 80, raw=dib),   # SRCINVERT
        wmf_record(0x02FB, 0xFFEC, 0, 0, 0, 400, raw=bytes(8) + b'Sans'.ljust(32, b'\0')), wmf_record(0x012D, 5),
        wmf_record(0x0A32, 5, 5, 3, 0, raw=b'HHH\0' + struct.pack('<hhh', 40, 40, 10)),
    ]
    records = b''.join(recs) + struct.pack('<IH', 3, 0)
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(records)) // 2, 6, max(len(r) for r in recs) // 2, 0)
    open(CORPUS + 'regions-rops.wmf', 'wb').write(header + records)

    def rgn(*rects):
        return struct.pack('<IIII', 32, 1, len(rects), 16 * len(rects)) + bytes(16) + \
            b''.join(struct.pack('<iiii', *r) for r in rects)
    bits_info, bits = TWO_BY_TWO
    blit = struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<iiiiIii', 50, 0, 20, 20, 0x008800C6, 0, 0) + \
        struct.pack('<ffffff', 1, 0, 0, 1, 0, 0) + struct.pack('<IIIIIIii', 0, 0, 108, len(bits_info),
                                                                108 + len(bits_info), len(bits), 2, 2)
    text = 'HH'.encode('utf-16-le') + struct.pack('<ii', 60, 10)
    logfont = struct.pack('<iiiiiBBBBBBBB', -20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + \
        'Sans'.encode('utf-16-le').ljust(64, b'\0')
    one = rgn((10, 5, 30, 15), (40, 5, 50, 15))
    emf_file(CORPUS + 'regions-rops.emf', [
        emr(18, struct.pack('<I', 1)), emr(37, struct.pack('<I', 0x80000008)),
        emr(39, struct.pack('<IIII', 1, 0, BLUE, 0)), emr(39, struct.pack('<IIII', 2, 0, RED, 0)),
        emr(71, bytes(16) + struct.pack('<II', len(one), 1) + one),
        emr(72, bytes(16) + struct.pack('<IIii', len(one), 2, 2, 2) + one),
        emr(37, struct.pack('<I', 2)), emr(74, bytes(16) + struct.pack('<I', len(one)) + one),
        emr(73, bytes(16) + struct.pack('<I', len(one)) + one),
        emr(75, struct.pack('<II', len(one), 5) + one), emr(26, struct.pack('<ii', 5, 0)),
        emr(20, struct.pack('<I', 7)), emr(43, struct.pack('<iiii', 0, 0, 60, 30)), emr(20, struct.pack('<I', 13)),
        emr(75, struct.pack('<II', 0, 5)),
        emr(77, blit + bits_info + bits),
        emr(82, struct.pack('<I', 3) + logfont), emr(37, struct.pack('<I', 3)),
        emr(84, struct.pack('<iiiiIff', 0, 0, 0, 0, 1, 1.0, 1.0) +
            struct.pack('<iiIIIiiiiI', 5, 30, 2, 76, 0, 0, 0, 0, 0, 80) + text),
    ])

    write_bitmap_seeds()


def emr_with_bitmaps(kind, fields):
    """An EMF record of 32-bit fields in which each (info, bits) pair, or None
    for no bitmap, stands for its offset and size fields, the bitmap stored
    after the fields."""
    end = 8 + 4 * sum(4 if isinstance(f, tuple) or f is None else 1 for f in fields)
    values, stored = b'', b''
    for f in fields:
        if f is None:
            values += bytes(16)
        elif isinstance(f, tuple):
            info, bits = f
            at = end + len(stored)
            values += struct.pack('<IIII', at, len(info), at + len(info), len(bits))
            stored += info + bits
        else:
            values += struct.pack('<I' if f >= 0 else '<i', f)
    return emr(kind, values + stored)


def write_bitmap_seeds():
    # Seeds with the bitmap records: alpha blends, colour-keyed, masked and
    # parallelogram blits (EMF), and blits of device bitmaps (WMF).
    rgb = TWO_BY_TWO
    argb = (struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 32, 0, 16, 0, 0, 0, 0),
            struct.pack('<IIII', 0x80800000, 0, 0xFF00FF00, 0x40004000))
    mask = (struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 1, 0, 8, 0, 0, 2, 0) + struct.pack('<II', 0, 0xFFFFFF),
            struct.pack('<II', 0x40, 0x80))
    xform = [0] * 6
    emf_file(CORPUS + 'bitmaps.emf', [
        emr(39, struct.pack('<IIII', 1, 0, BLUE, 0)), emr(37, struct.pack('<I', 1)),
        emr(43, struct.pack('<iiii', 0, 0, 100, 50)),
        emr_with_bitmaps(114, [0] * 4 + [0, 0, 20, 20, 0x01C00000, 0, 0] + xform + [0, 0, argb, 2, 2]),
        emr_with_bitmaps(116, [0] * 4 + [20, 0, 20, 20, GREEN, 0, 0] + xform + [0, 0, rgb, 2, 2]),
        emr_with_bitmaps(78, [0] * 4 + [40, 0, 2, 2, 0xC0660046, 0, 0] + xform + [0, 0, rgb, 0, 0, 0, mask]),
        emr_with_bitmaps(78, [0] * 4 + [44, 0, 2, 2, 0xAAF00021, 0, 0] + xform + [0, 0, None, 0, 0, 0, mask]),
        emr_with_bitmaps(79, [0] * 4 + [80, 0, 80, 20, 60, 0, 0, 0, 2, 2] + xform + [0, 0, rgb, 0, 0, 0, mask]),
    ])

    def bitmap16(width, height, width_bytes, depth, rows):
        return struct.pack('<hhhhBB', 0, width, height, width_bytes, 1, depth) + rows
    recs = [
        wmf_record(0x020B, 0, 0), wmf_record(0x020C, 50, 100),
        wmf_record(0x0201, 0xFF, 0), wmf_record(0x0209, 0, 0xFF),
        wmf_record(0x0B23, 0x0020, 0x00CC, 2, 16, 0, 0, 20, 32, 0, 0, raw=bitmap16(16, 2, 2, 1, b'\xff\x00\x00\xff')),
        wmf_record(0x0922, 0x0020, 0x00CC, 0, 0, 1, 2, 0, 40, raw=bitmap16(2, 1, 6, 24, b'\x00\xff\x00\xff\x00\xff')),
        wmf_record(0x0B23, 0x0020, 0x00CC, 1, 2, 0, 0, 10, 20, 0, 50, raw=bitmap16(2, 1, 2, 4, b'\x9c\x00')),
        wmf_record(0x0B23, 0x0020, 0x00CC, 1, 1, 0, 0, 10, 10, 10, 50, raw=bitmap16(1, 1, 2, 16, b'\xe0\x03')),
        wmf_record(0x0922, 0x0021, 0x00F0, 0, 0, 0, 10, 10, 30, 0),
    ]
    records = b''.join(recs) + struct.pack('<IH', 3, 0)
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(records)) // 2, 0, max(len(r) for r in recs) // 2, 0)
    open(CORPUS + 'bitmaps.wmf', 'wb').write(header + records)


if __name__ == '__main__':
    write_bmps()
    write_raster()
    write_icons()
    write_wmf()
    write_emf()
    write_curves_emf()
    write_fuzz_seeds()
