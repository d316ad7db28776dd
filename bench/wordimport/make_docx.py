#!/usr/bin/python3
"""Writes the Word import benchmark's document: a report of about 87 KB made with python-docx
(headings, paragraphs in Chinese and English, bulleted and numbered lists, a quote, two tables
and three photo-like PNG pictures). Usage: make_docx.py OUT.docx"""
import random
import struct
import sys
import zlib

from docx import Document
from docx.shared import Inches

random.seed(47)


def png(width, height):
    """A noisy gradient, as a photo compresses: about width x height x 0.8 bytes."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            n = random.randrange(48)
            rows += bytes(((x * 255 // width + n) % 256, (y * 255 // height + n) % 256, (x + y + n) % 256))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


ZH = "本季度的销售额较上一季度增长了百分之十二，主要来自华东和华南两个区域的新客户。"
EN = "Revenue grew twelve percent on the previous quarter, mostly from new customers in two regions."


def paragraph_text(i):
    return (ZH if i % 2 else EN) * (2 + i % 3)


def main(out):
    doc = Document()
    doc.add_heading("季度报告 Quarterly report", 0)
    n = 0
    for section in range(6):
        doc.add_heading(f"第 {section + 1} 节 Section {section + 1}", 1)
        for _ in range(5):
            doc.add_paragraph(paragraph_text(n))
            n += 1
        doc.add_heading(f"要点 Key points {section + 1}", 2)
        for k in range(4):
            doc.add_paragraph(f"要点 {k + 1}: " + EN[: 40 + 8 * k], style="List Bullet")
        for k in range(3):
            doc.add_paragraph(f"步骤 {k + 1}: " + ZH[: 20 + 4 * k], style="List Number")
        if section % 2 == 0:
            doc.add_paragraph(ZH + EN, style="Quote")
        if section in (1, 4):
            table = doc.add_table(rows=6, cols=4)
            for r, row in enumerate(table.rows):
                for c, cell in enumerate(row.cells):
                    cell.text = ["区域 Region", "一月", "二月", "三月"][c] if r == 0 else f"{r * 100 + c * 7}"
        if section in (0, 2, 5):
            doc.add_picture(_picture_stream(section), width=Inches(4))
    doc.save(out)


def _picture_stream(section):
    import io

    return io.BytesIO(png(92, 56 + section * 2))


if __name__ == "__main__":
    main(sys.argv[1])
