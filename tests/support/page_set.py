#!/usr/bin/python3
"""Writes a labelled set of scanned official-document pages, the same set for the same seed.

    page_set.py OUT_DIR [--seed N] [--per-case K]

Each case is a kind of page (clean, skewed, with black borders, blank, turned) or
a decoy that must give no finding (a rule or a dark photo near an edge, a page
holding only its number, a stamp or a signature, a faint short band). Pages are
colour or grey JPEG, bitonal G4 TIFF or PNG, at 200, 300 or 600 dpi. OUT_DIR gets
the pages and labels.csv, one row a page:

    file,case,dpi,skew,borders,blank,turn

skew: degrees the content was turned counter-clockwise; borders: edge:depth_mm
pairs joined by ';' (edges left, right, top, bottom); blank: 1 or 0; turn: 0, 90
(turned left), 180 or 270 (turned right).
"""

import argparse
import csv
import math
import os
import random

import numpy

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/opentype/noto"
SERIF = os.path.join(FONT_DIR, "NotoSerifCJK-Regular.ttc")
SANS_BOLD = os.path.join(FONT_DIR, "NotoSansCJK-Bold.ttc")

A4_MM = (210.0, 297.0)
PAPER = 244
RED = (206, 28, 36)

SENTENCES = (
    "为进一步加强档案数字化工作管理，规范数字化成果验收，现将有关事项通知如下。",
    "各单位要高度重视，明确责任分工，确保档案实体安全和信息安全。",
    "数字化加工过程中应当严格执行国家有关标准，做好质量检查和验收工作。",
    "扫描图像应当清晰完整，不得出现偏斜、黑边、缺页、重页等情况。",
    "请各单位于本月底前将工作进展情况报送市档案局业务指导处。",
    "本通知自印发之日起施行，以前有关规定与本通知不一致的，以本通知为准。",
    "会议要求，要切实做好档案接收、整理、保管和利用等各项基础工作。",
    "对验收中发现的问题，承担单位应当及时整改，并重新提交验收。",
)
TITLES = ("市人民政府文件", "县档案局文件", "区人民政府办公室文件", "市住房和城乡建设局文件")


def mm(value, dpi):
    return int(round(value * dpi / 25.4))


def font(path, size_pt, dpi):
    return ImageFont.truetype(path, max(6, int(round(size_pt * dpi / 72.0))))


def blank_sheet(dpi, rng, grain=True):
    """Paper at PAPER with a little grain; an 'L' image."""
    width, height = mm(A4_MM[0], dpi), mm(A4_MM[1], dpi)
    if not grain:
        return Image.new("L", (width, height), PAPER)
    noise = numpy.random.default_rng(rng.getrandbits(32)).normal(PAPER, rng.uniform(3, 7), (height, width))
    return Image.fromarray(numpy.clip(noise, 0, 255).astype(numpy.uint8), "L")


def body_lines(draw, dpi, rng, top_mm, bottom_mm, colour):
    body = font(SERIF, 16, dpi)
    line_step = mm(9.9, dpi)
    left, right = mm(28, dpi), mm(A4_MM[0] - 26, dpi)
    chars_per_line = int((right - left) / (16 * dpi / 72.0))
    y = mm(top_mm, dpi)
    text = "".join(rng.choice(SENTENCES) for _ in range(40))
    position = 0
    first = True
    while y < mm(A4_MM[1] - bottom_mm, dpi):
        indent = 2 if first or rng.random() < 0.15 else 0
        count = chars_per_line - indent
        if rng.random() < 0.12:
            count = rng.randint(4, count)
            first = True
        else:
            first = False
        line = text[position:position + count]
        position = (position + count) % (len(text) - chars_per_line)
        draw.text((left + indent * 16 * dpi / 72.0, y), line, font=body, fill=colour)
        y += line_step
    return y


def red_header(draw, dpi, rng, colour, line_top_mm=None):
    title = font(SANS_BOLD, rng.choice((26, 30, 34)), dpi)
    text = rng.choice(TITLES)
    width = draw.textlength(text, font=title)
    page_width = mm(A4_MM[0], dpi)
    draw.text(((page_width - width) / 2, mm(25, dpi)), text, font=title, fill=colour)
    line_y = mm(line_top_mm if line_top_mm is not None else 55, dpi)
    draw.rectangle((mm(26, dpi), line_y, page_width - mm(26, dpi), line_y + mm(1.0, dpi)), fill=colour)


def ruled_table(draw, dpi, rng, top_mm, colour, left_mm=28, right_mm=26, rows=6):
    left, right = mm(left_mm, dpi), mm(A4_MM[0] - right_mm, dpi)
    top = mm(top_mm, dpi)
    row_height = mm(9, dpi)
    columns = [left + (right - left) * f for f in (0, 0.12, 0.45, 0.7, 1.0)]
    cell = font(SERIF, 12, dpi)
    rule = max(1, mm(0.3, dpi))
    for r in range(rows + 1):
        draw.rectangle((left, top + r * row_height, right, top + r * row_height + rule), fill=colour)
    for x in columns:
        draw.rectangle((x, top, x + rule, top + rows * row_height), fill=colour)
    for r in range(rows):
        for c in range(len(columns) - 1):
            text = rng.choice(SENTENCES)[: rng.randint(2, 6)]
            draw.text((columns[c] + mm(2, dpi), top + r * row_height + mm(2, dpi)), text, font=cell, fill=colour)
    return top + rows * row_height


def stamp(draw, dpi, rng, centre, colour):
    radius = mm(21, dpi)
    cx, cy = centre
    ring = max(2, mm(1.1, dpi))
    draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), outline=colour, width=ring)
    star = font(SANS_BOLD, 30, dpi)
    draw.text((cx, cy), "★", font=star, fill=colour, anchor="mm")
    small = font(SANS_BOLD, 11, dpi)
    text = rng.choice(TITLES).replace("文件", "")
    for i, ch in enumerate(text):
        angle = math.radians(210 - i * (240 / max(1, len(text) - 1)))
        x = cx + math.cos(angle) * radius * 0.74
        y = cy - math.sin(angle) * radius * 0.74
        draw.text((x, y), ch, font=small, fill=colour, anchor="mm")


def signature(draw, dpi, rng, origin, colour):
    x, y = origin
    pen = max(2, mm(0.45, dpi))
    points = []
    for i in range(rng.randint(40, 70)):
        x += mm(rng.uniform(0.3, 1.2), dpi)
        y += mm(rng.uniform(-2.2, 2.2), dpi) + math.sin(i / 2.0) * mm(1.5, dpi)
        points.append((x, y))
    draw.line(points, fill=colour, width=pen, joint="curve")


def page_number(draw, dpi, number, colour):
    number_font = font(SERIF, 14, dpi)
    text = "— %d —" % number
    width = draw.textlength(text, font=number_font)
    draw.text((mm(A4_MM[0], dpi) - mm(30, dpi) - width, mm(A4_MM[1] - 22, dpi)), text, font=number_font,
              fill=colour)


def dark_photo(image, dpi, rng, box_mm):
    left, top, right, bottom = (mm(v, dpi) for v in box_mm)
    values = numpy.random.default_rng(rng.getrandbits(32)).normal(50, 14, (bottom - top, right - left))
    photo = Image.fromarray(numpy.clip(values, 0, 255).astype(numpy.uint8), "L")
    photo = photo.filter(ImageFilter.GaussianBlur(mm(0.8, dpi)))
    if image.mode == "RGB":
        photo = photo.convert("RGB")
    image.paste(photo, (left, top))


def text_page(dpi, rng, colour_mode, number, decoy=None):
    """A page of a document: red header or plain heading, body, maybe a table,
    a stamp and a signature, the page number. Returns an RGB image."""
    image = blank_sheet(dpi, rng).convert("RGB")
    draw = ImageDraw.Draw(image)
    ink = (24, 24, 28)
    top = 37
    if rng.random() < 0.5 or decoy == "red_line":
        red_header(draw, dpi, rng, RED, line_top_mm=5.5 if decoy == "red_line" else None)
        top = 62
    y_mm = top
    if rng.random() < 0.3 or decoy == "table_rule":
        if decoy == "table_rule":
            # A table whose outer rule runs 3 mm from the left edge.
            ruled_table(draw, dpi, rng, 150, ink, left_mm=3, right_mm=3, rows=5)
            body_lines(draw, dpi, rng, top, 297 - 140, ink)
            body_lines(draw, dpi, rng, 202, 35, ink)
            y_mm = 270
        else:
            end = body_lines(draw, dpi, rng, top, 297 - 120, ink)
            ruled_table(draw, dpi, rng, end * 25.4 / dpi + 5, ink)
            y_mm = 270
    else:
        y_mm = body_lines(draw, dpi, rng, top, 60, ink) * 25.4 / dpi
    if decoy == "photo":
        dark_photo(image, dpi, rng, (4, 200, 74, 250))
    if rng.random() < 0.5:
        cx, cy = mm(rng.uniform(120, 160), dpi), mm(rng.uniform(235, 250), dpi)
        signature(draw, dpi, rng, (cx - mm(25, dpi), cy), ink)
        stamp(draw, dpi, rng, (cx, cy), RED)
    page_number(draw, dpi, number, ink)
    return image


def lone_mark_page(dpi, rng, mark, number):
    image = blank_sheet(dpi, rng).convert("RGB")
    draw = ImageDraw.Draw(image)
    ink = (24, 24, 28)
    if mark == "number":
        page_number(draw, dpi, number, ink)
    elif mark == "stamp":
        stamp(draw, dpi, rng, (mm(rng.uniform(60, 150), dpi), mm(rng.uniform(60, 240), dpi)), RED)
    else:
        signature(draw, dpi, rng, (mm(rng.uniform(40, 120), dpi), mm(rng.uniform(60, 240), dpi)), ink)
    return image


def blank_page(dpi, rng):
    """Paper with grain, noise, specks and, on some, faint text seen through from the back."""
    sheet = blank_sheet(dpi, rng)
    if rng.random() < 0.6:
        back = text_page(dpi, rng, "grey", 1).convert("L").transpose(Image.FLIP_LEFT_RIGHT)
        back = back.filter(ImageFilter.GaussianBlur(mm(0.25, dpi)))
        depth = rng.uniform(0.06, 0.12)  # how much of the back shows through
        sheet = Image.blend(sheet, back, depth)
    draw = ImageDraw.Draw(sheet)
    for _ in range(rng.randint(5, 60)):
        x, y = rng.randrange(sheet.width), rng.randrange(sheet.height)
        r = max(1, mm(rng.uniform(0.05, 0.2), dpi))
        draw.ellipse((x - r, y - r, x + r, y + r), fill=rng.randint(40, 150))
    return sheet.convert("RGB")


def add_borders(image, dpi, rng, borders, partial=None):
    """Dark bands from the scanner lid; borders: {edge: depth_mm}. partial: the
    share of the edge a band covers (else 0.6 to 1)."""
    draw = ImageDraw.Draw(image)
    w, h = image.size
    for edge, depth_mm in borders.items():
        share = partial if partial is not None else rng.choice((1.0, 1.0, rng.uniform(0.6, 1.0)))
        depth = mm(depth_mm, dpi)
        along = w if edge in ("top", "bottom") else h
        start = int(rng.uniform(0, 1 - share) * along)
        end = start + int(share * along)
        shade = rng.randint(8, 45)
        fill = (shade, shade, shade)
        if edge == "left":
            draw.rectangle((0, start, depth - 1, end), fill=fill)
        elif edge == "right":
            draw.rectangle((w - depth, start, w - 1, end), fill=fill)
        elif edge == "top":
            draw.rectangle((start, 0, end, depth - 1), fill=fill)
        else:
            draw.rectangle((start, h - depth, end, h - 1), fill=fill)
    return image


def save(image, path_stem, kind, dpi, rng):
    """Writes the page in one of the delivery formats; returns the file name."""
    if kind == "tiff":
        grey = image.convert("L")
        bitonal = grey.point(lambda v: 255 if v > 150 else 0).convert("1")
        name = path_stem + ".tif"
        bitonal.save(name, compression="group4", dpi=(dpi, dpi))
    elif kind == "png":
        name = path_stem + ".png"
        (image.convert("L") if rng.random() < 0.5 else image).save(name, dpi=(dpi, dpi))
    elif kind == "grey_jpeg":
        name = path_stem + ".jpg"
        image.convert("L").save(name, quality=rng.choice((75, 85, 92)), dpi=(dpi, dpi))
    else:
        name = path_stem + ".jpg"
        image.save(name, quality=rng.choice((75, 85, 92)), dpi=(dpi, dpi))
    return os.path.basename(name)


SMALL_ANGLES = (0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8)

CASES = (
    "clean", "skew", "border", "border_skew", "blank", "blank_border", "turn",
    "decoy_table_rule", "decoy_red_line", "decoy_photo", "decoy_short_band",
    "decoy_number", "decoy_stamp", "decoy_signature",
)


def make_page(case, index, dpi, rng):
    """Returns (image, labels) for one page of the case."""
    labels = {"skew": 0.0, "borders": {}, "blank": 0, "turn": 0}
    decoy = {"decoy_table_rule": "table_rule", "decoy_red_line": "red_line", "decoy_photo": "photo"}.get(case)
    if case in ("blank", "blank_border"):
        image = blank_page(dpi, rng)
        labels["blank"] = 1
    elif case in ("decoy_number", "decoy_stamp", "decoy_signature"):
        image = lone_mark_page(dpi, rng, case.split("_")[1], index + 1)
    else:
        image = text_page(dpi, rng, "colour", index + 1, decoy)
    if case in ("skew", "border_skew"):
        # Half the skewed pages lean a little, the rest anywhere to 6 degrees.
        magnitude = rng.choice(SMALL_ANGLES) if rng.random() < 0.5 else round(rng.uniform(1.5, 6.0), 2)
        angle = magnitude * rng.choice((-1, 1))
        image = image.rotate(angle, resample=Image.BICUBIC, fillcolor=(PAPER, PAPER, PAPER))
        labels["skew"] = angle
    if case in ("border", "border_skew", "blank_border"):
        edges = rng.sample(("left", "right", "top", "bottom"), rng.choice((1, 1, 2, 3)))
        borders = {edge: round(rng.uniform(1.5, 15.0), 1) for edge in edges}
        add_borders(image, dpi, rng, borders)
        labels["borders"] = borders
    if case == "decoy_short_band":
        # A dark band along less than half an edge: not a border.
        add_borders(image, dpi, rng, {rng.choice(("left", "right", "top", "bottom")): 6.0},
                    partial=rng.uniform(0.15, 0.35))
    if case == "turn":
        turn = rng.choice((90, 180, 270))
        image = image.rotate(turn, expand=True)
        labels["turn"] = turn
    return image, labels


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--per-case", type=int, default=10)
    parser.add_argument("--cases", default=",".join(CASES))
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    kinds = ("colour_jpeg", "grey_jpeg", "tiff", "png")
    rows = []
    serial = 0
    for case in args.cases.split(","):
        for index in range(args.per_case):
            rng = random.Random("%d/%s/%d" % (args.seed, case, index))
            # Formats and resolutions go round across cases too, so one page a case still mixes them.
            kind = kinds[serial % len(kinds)]
            # 600 dpi for half the bitonal pages, as archives scan them; 200 and 300 for the rest.
            dpi = 600 if kind == "tiff" and serial % 8 == 2 else (200 if serial % 3 == 1 else 300)
            serial += 1
            image, labels = make_page(case, index, dpi, rng)
            name = save(image, os.path.join(args.out_dir, "%s-%03d" % (case, index + 1)), kind, dpi, rng)
            borders = ";".join("%s:%.1f" % (edge, depth) for edge, depth in sorted(labels["borders"].items()))
            rows.append((name, case, dpi, "%.2f" % labels["skew"], borders, labels["blank"], labels["turn"]))
    with open(os.path.join(args.out_dir, "labels.csv"), "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(("file", "case", "dpi", "skew", "borders", "blank", "turn"))
        writer.writerows(rows)


if __name__ == "__main__":
    main()
