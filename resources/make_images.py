#!/usr/bin/env python3
"""Draws the toolbar strip (toolbar.png: 304 x 15, nineteen 16 x 15 pictures,
4 bits per pixel, magenta = transparent) and the program icon (icon.png,
48 x 48) without any imaging library. Run it from anywhere; it writes beside
itself."""
import os
import struct
import zlib

# The 16 colours of the strip's 4-bit palette.
PALETTE = {
    '.': (255, 0, 255),   # transparent key
    'k': (0, 0, 0), 'w': (255, 255, 255), 'g': (128, 128, 128), 's': (192, 192, 192),
    'r': (255, 0, 0), 'R': (128, 0, 0), 'b': (0, 0, 255), 'n': (0, 0, 128),
    'y': (255, 255, 0), 'o': (128, 128, 0), 'G': (0, 128, 0), 'l': (0, 255, 0),
    'c': (0, 255, 255), 't': (0, 128, 128), 'p': (128, 0, 128),
}
KEYS = list(PALETTE)

# Pictures in strip order: 0 Grayscale, 1 About, 2 Copy, 3 Cut, 4 Delete,
# 5 Insert, 6 Move Down, 7 Move Up, 8 New, 9 Open, 10 Paste, 11 Preview,
# 12 Save, 13 Save As, 14 Coalesce, 15 Optimize, 16 Undo, 17 Redo, 18 Reverse.
PICTURES = [
    [  # 0 grayscale: a colour square turning gray
        "................",
        ".kkkkkkkkkkkkkk.",
        ".krrrrrkgggggggk",
        ".krrrrrkgggggggk",
        ".kyyyyykssssssk.",
        ".kyyyyykssssssk.",
        ".kllllllkwwwwwk.",
        ".kllllllkwwwwwk.",
        ".kbbbbbbbkgggggk",
        ".kbbbbbbbkgggggk",
        ".kccccccccksssk.",
        ".kccccccccksssk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    [  # 1 about: a blue "i" in a speech balloon
        "................",
        "....nnnnnnnn....",
        "...nwwwwwwwwn...",
        "..nwwwwbbwwwwn..",
        "..nwwwwbbwwwwn..",
        "..nwwwwwwwwwwn..",
        "..nwwwbbbwwwwn..",
        "..nwwwwbbwwwwn..",
        "..nwwwwbbwwwwn..",
        "..nwwwwbbwwwwn..",
        "...nwwbbbbwwn...",
        "....nnnwwnnn....",
        "......nwn.......",
        ".......n........",
        "................",
    ],
    [  # 2 copy: two sheets
        "................",
        ".kkkkkk.........",
        ".kwwwwkk........",
        ".kwkkwkwk.......",
        ".kwwwwkkkkkkk...",
        ".kwkkkkwwwwwkk..",
        ".kwwwkwwwwwwkwk.",
        ".kwkkkwkkkkwkkkk",
        ".kwwwkwwwwwwwwwk",
        ".kkkkkwkkkkkkkwk",
        ".....kwwwwwwwwwk",
        ".....kwkkkkkkkwk",
        ".....kwwwwwwwwwk",
        ".....kkkkkkkkkkk",
        "................",
    ],
    [  # 3 cut: scissors
        "................",
        "....k......k....",
        "....k......k....",
        "....kk....kk....",
        ".....k....k.....",
        ".....kk..kk.....",
        "......kkkk......",
        ".......kk.......",
        "......nnnn......",
        ".....n.n.nn.....",
        "...nnn.n..nnn...",
        "..n..n.n..n..n..",
        "..n..n....n..n..",
        "...nn......nn...",
        "................",
    ],
    [  # 4 delete: a red cross
        "................",
        "................",
        "..RR........RR..",
        "..RrR......RrR..",
        "...RrR....RrR...",
        "....RrR..RrR....",
        ".....RrRRrR.....",
        "......RrrR......",
        ".....RrRRrR.....",
        "....RrR..RrR....",
        "...RrR....RrR...",
        "..RrR......RrR..",
        "..RR........RR..",
        "................",
        "................",
    ],
    [  # 5 insert: a picture with a green plus
        "................",
        ".kkkkkkkkkk.....",
        ".kcccccccck.....",
        ".kccyycccck.....",
        ".kccyyccGGG.....",
        ".kcccccGlGG.....",
        ".kcGGGGGlGGGGG..",
        ".kGGGGlllllllG..",
        ".kkkkkGGGlGGGG..",
        "........GlG.....",
        "........GlG.....",
        "........GGG.....",
        "................",
        "................",
        "................",
    ],
    [  # 6 move down: a blue arrow down
        "................",
        "......nnnn......",
        "......nbbn......",
        "......nbbn......",
        "......nbbn......",
        "......nbbn......",
        "..nnnnnbbnnnnn..",
        "...nbbbbbbbbn...",
        "....nbbbbbbn....",
        ".....nbbbbn.....",
        "......nbbn......",
        ".......nn.......",
        "................",
        "..kkkkkkkkkkkk..",
        "................",
    ],
    [  # 7 move up: a blue arrow up
        "................",
        "..kkkkkkkkkkkk..",
        "................",
        ".......nn.......",
        "......nbbn......",
        ".....nbbbbn.....",
        "....nbbbbbbn....",
        "...nbbbbbbbbn...",
        "..nnnnnbbnnnnn..",
        "......nbbn......",
        "......nbbn......",
        "......nbbn......",
        "......nbbn......",
        "......nnnn......",
        "................",
    ],
    [  # 8 new: a blank sheet with a folded corner
        "................",
        "...kkkkkkkk.....",
        "...kwwwwwwkk....",
        "...kwwwwwwkwk...",
        "...kwwwwwwkkkk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kwwwwwwwwwk..",
        "...kkkkkkkkkkk..",
        "................",
    ],
    [  # 9 open: a yellow folder opening
        "................",
        "..........kkk...",
        ".........k...k.k",
        "..............kk",
        ".kkk.........kkk",
        "kyoyk...........",
        "kyyyokkkkkkk....",
        "kyyyyyyyyyyk....",
        "kyyyykkkkkkkkkkk",
        "kyyykooooooooook",
        "kyykooooooooook.",
        "kykooooooooook..",
        "kkooooooooook...",
        "kkkkkkkkkkkk....",
        "................",
    ],
    [  # 10 paste: a clipboard with a sheet
        "................",
        ".....kkkk.......",
        ".kkkkyyyykkkk...",
        "koooykkkkyooo...",
        "kooookkkkoooo...",
        "koooooooooooo...",
        "kooooonnnnnnnnn.",
        "koooo.nwwwwwwnwn",
        "koooo.nwkkkkwnnn",
        "koooo.nwwwwwwwwn",
        "koooo.nwkkkkkkwn",
        "koooo.nwwwwwwwwn",
        ".kkkk.nwkkkkkkwn",
        "......nwwwwwwwwn",
        "......nnnnnnnnnn",
    ],
    [  # 11 preview: a film frame with a green play triangle
        "................",
        "kkkkkkkkkkkkkkkk",
        "kwkwkwkwkwkwkwkk",
        "kkkkkkkkkkkkkkkk",
        "ksssssslsssssssk",
        "ksssssllllsssssk",
        "ksssssllllllsssk",
        "ksssssllllllllsk",
        "ksssssllllllsssk",
        "ksssssllllsssssk",
        "ksssssslsssssssk",
        "kkkkkkkkkkkkkkkk",
        "kwkwkwkwkwkwkwkk",
        "kkkkkkkkkkkkkkkk",
        "................",
    ],
    [  # 12 save: a floppy disk
        "................",
        ".kkkkkkkkkkkkkk.",
        ".ktkwwwwwwwwktk.",
        ".ktkwwwwwwwwktk.",
        ".ktkwwwwwwwwktk.",
        ".ktkwwwwwwwwktk.",
        ".kttkkkkkkkkttk.",
        ".kttttttttttttk.",
        ".kttkkkkkkkkttk.",
        ".kttkkkksskkttk.",
        ".kttkkkksskkttk.",
        ".kttkkkksskkttk.",
        "..kkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    [  # 13 save as: a floppy disk with a pencil
        "................",
        ".kkkkkkkkkkkk...",
        ".ktkwwwwwwktk...",
        ".ktkwwwwwwktk...",
        ".ktkwwwwwwktk.R.",
        ".ktkwwwwwwktkRrR",
        ".kttkkkkkktt.Rr.",
        ".ktttttttttRrR..",
        ".kttkkkkkkRrR...",
        ".kttkkksskyR....",
        ".kttkkkssyy.....",
        ".kttkkkssk......",
        "..kkkkkkkk......",
        "................",
        "................",
    ],
    [  # 14 coalesce: three offset frames stacked into one whole frame
        "................",
        ".nnnnn..........",
        ".nbbbn..........",
        ".nbnnnnn........",
        ".nbnlllG........",
        ".nnnlGGGGGG.....",
        "...GlGrrrrG.....",
        "...GGGr..rG.....",
        ".....Grrrrkkkkkk",
        ".....GGGGGkwwwwk",
        "..........kwbbwk",
        "..........kwllwk",
        "..........kwrrwk",
        "..........kwwwwk",
        "..........kkkkkk",
    ],
    [  # 15 optimize: a whole frame pressed down to the small rectangle that changes
        "kkkkkkkk........",
        "kwwwwwwk........",
        "kwwwwwwk..G.....",
        "kwwwwwwk..GG....",
        "kwwwwwwkGGGGG...",
        "kwwwwwwk..GG....",
        "kwwwwwwk..G.....",
        "kkkkkkkk........",
        "..........kkkkkk",
        "..........krrrrk",
        "..........krrrrk",
        "..........krrrrk",
        "..........kkkkkk",
        "................",
        "................",
    ],
    [  # 16 undo: an arrow turning back to the left
        "................",
        "................",
        "...n............",
        "..nn............",
        ".nbnnnnnnn......",
        "nbbbbbbbbbnn....",
        ".nbnnnnnnbbbn...",
        "..nn.....nnbbn..",
        "...n.......nbn..",
        "...........nbn..",
        "..........nbbn..",
        "......nnnnbbn...",
        "......nbbbbn....",
        "......nnnnn.....",
        "................",
    ],
    [  # 17 redo: the undo arrow mirrored
        "................",
        "................",
        "............n...",
        "............nn..",
        "......nnnnnnnbn.",
        "....nnbbbbbbbbbn",
        "...nbbbnnnnnnbn.",
        "..nbbnn.....nn..",
        "..nbn.......n...",
        "..nbn...........",
        "..nbbn..........",
        "...nbbnnnn......",
        "....nbbbbn......",
        ".....nnnnn......",
        "................",
    ],
    [  # 18 reverse: one arrow up beside one arrow down
        "................",
        "...G.......ttt..",
        "..GGG......ttt..",
        ".GGGGG.....ttt..",
        "GGGGGGG....ttt..",
        "..GGG......ttt..",
        "..GGG......ttt..",
        "..GGG......ttt..",
        "..GGG......ttt..",
        "..GGG......ttt..",
        "..GGG....ttttttt",
        "..GGG.....ttttt.",
        "..GGG......ttt..",
        "..GGG.......t...",
        "................",
    ],
]

WIDTH, HEIGHT = 16, 15


def png(width, height, rows, bit_depth, colour_type, palette=None):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    raw = b"".join(b"\x00" + row for row in rows)
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    return out + chunk(b"IEND", b"")


def toolbar_strip():
    assert len(PICTURES) == 19
    for number, picture in enumerate(PICTURES):
        assert len(picture) == HEIGHT, number
        for line in picture:
            assert len(line) == WIDTH, (number, line)
    rows = []
    for y in range(HEIGHT):
        indices = [KEYS.index(ch) for picture in PICTURES for ch in picture[y]]
        rows.append(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, len(indices), 2)))
    return png(WIDTH * len(PICTURES), HEIGHT, rows, 4, 3, [PALETTE[k] for k in KEYS])


def program_icon(size=48):
    """A strip of film with three coloured frames, on a transparent ground."""
    rows = []
    frames = [(230, 60, 40), (250, 200, 30), (40, 120, 230)]
    for y in range(size):
        row = bytearray()
        for x in range(size):
            pixel = (0, 0, 0, 0)
            if 4 <= y < size - 4 and 6 <= x < size - 6:
                pixel = (40, 40, 48, 255)
                in_hole_column = x < 11 or x >= size - 11
                if in_hole_column and (y - 6) % 6 < 3 and 7 <= x < size - 7 and not 11 <= x < size - 11:
                    pixel = (235, 235, 235, 255)
                if 13 <= x < size - 13:
                    band = (y - 6) // 13
                    inside = 6 <= y < size - 6 and (y - 6) % 13 < 11 and band < 3
                    if inside:
                        pixel = frames[band] + (255,)
            row += bytes(pixel)
        rows.append(bytes(row))
    return png(size, size, rows, 8, 6)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "toolbar.png"), "wb") as f:
        f.write(toolbar_strip())
    with open(os.path.join(here, "icon.png"), "wb") as f:
        f.write(program_icon())
