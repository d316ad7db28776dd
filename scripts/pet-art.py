#!/usr/bin/env python3
"""Draws the desk mascot's six faces and its blink overlay as SVG, then renders them to the
240 x 294 WebP and PNG files the page imports (frontend/src/pet/faces/). Run it by hand after a
change of the drawing; it needs rsvg-convert (librsvg2-bin) and ImageMagick with WebP."""
import pathlib
import subprocess
import tempfile

OUT = pathlib.Path(__file__).resolve().parent.parent / 'frontend' / 'src' / 'pet' / 'faces'
W, H = 240, 294
LINE = '#5a3b22'
FUR = '#f2b45a'
FUR_DARK = '#d98f36'
BELLY = '#fde8c4'
PINK = '#f29a9a'
EYE = '#2b2118'

def svg(body: str) -> str:
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'<g stroke-linejoin="round" stroke-linecap="round">{body}</g></svg>')

TAIL = (f'<path d="M182 268 C 232 266 238 206 214 186 C 204 178 196 190 206 198 C 222 214 214 246 178 246" '
        f'fill="{FUR}" stroke="{LINE}" stroke-width="6"/>')
BODY = (f'<ellipse cx="120" cy="230" rx="72" ry="62" fill="{FUR}" stroke="{LINE}" stroke-width="6"/>'
        f'<ellipse cx="120" cy="244" rx="40" ry="38" fill="{BELLY}"/>')
PAWS = ''.join(f'<ellipse cx="{x}" cy="282" rx="21" ry="12" fill="{FUR}" stroke="{LINE}" stroke-width="5"/>'
               f'<path d="M{x - 6} 278 v8 M{x + 6} 278 v8" stroke="{LINE}" stroke-width="3"/>' for x in (92, 148))
EARS = (f'<path d="M50 92 L60 20 L108 58 Z" fill="{FUR}" stroke="{LINE}" stroke-width="6"/>'
        f'<path d="M190 92 L180 20 L132 58 Z" fill="{FUR}" stroke="{LINE}" stroke-width="6"/>'
        f'<path d="M64 70 L68 40 L90 58 Z" fill="{PINK}"/><path d="M176 70 L172 40 L150 58 Z" fill="{PINK}"/>')
HEAD = (f'<ellipse cx="120" cy="116" rx="86" ry="72" fill="{FUR}" stroke="{LINE}" stroke-width="6"/>'
        f'<path d="M106 50 l4 16 M120 46 v18 M134 50 l-4 16" stroke="{FUR_DARK}" stroke-width="6"/>'
        f'<path d="M36 118 l18 4 M38 134 l18 -2 M204 118 l-18 4 M202 134 l-18 -2" stroke="{FUR_DARK}" stroke-width="5"/>')
CHEEKS = f'<ellipse cx="72" cy="146" rx="13" ry="7" fill="{PINK}" opacity="0.55"/><ellipse cx="168" cy="146" rx="13" ry="7" fill="{PINK}" opacity="0.55"/>'
NOSE = f'<path d="M113 134 h14 l-7 8 Z" fill="{PINK}" stroke="{LINE}" stroke-width="3"/>'
SMILE = f'<path d="M106 148 Q113 156 120 146 Q127 156 134 148" fill="none" stroke="{LINE}" stroke-width="4"/>'

def open_eyes(dy=0, rx=10, ry=13):
    return ''.join(f'<ellipse cx="{x}" cy="{120 + dy}" rx="{rx}" ry="{ry}" fill="{EYE}"/>'
                   f'<circle cx="{x + 3}" cy="{114 + dy}" r="3.5" fill="#fff"/>' for x in (88, 152))

def base(face: str, extra_front: str = '', extra_back: str = '') -> str:
    return svg(extra_back + TAIL + BODY + PAWS + EARS + HEAD + face + extra_front)

FACES = {
    'idle': base(open_eyes() + NOSE + SMILE + CHEEKS),
    'happy': base(
        ''.join(f'<path d="M{x - 12} 126 Q{x} 106 {x + 12} 126" fill="none" stroke="{LINE}" stroke-width="6"/>' for x in (88, 152))
        + NOSE + f'<path d="M104 148 Q120 174 136 148 Z" fill="#c8544f" stroke="{LINE}" stroke-width="4"/>'
        + CHEEKS.replace('0.55', '0.85')),
    'greet': base(
        open_eyes() + NOSE + f'<path d="M102 148 Q112 160 120 148 Q128 160 138 148" fill="none" stroke="{LINE}" stroke-width="4"/>' + CHEEKS,
        extra_front=(f'<path d="M180 214 C 200 196 206 170 198 150" fill="none" stroke="{LINE}" stroke-width="26"/>'
                     f'<path d="M180 214 C 200 196 206 170 198 150" fill="none" stroke="{FUR}" stroke-width="15"/>'
                     f'<circle cx="198" cy="146" r="15" fill="{FUR}" stroke="{LINE}" stroke-width="5"/>'
                     f'<path d="M214 130 l8 -6 M218 144 h10 M212 118 l4 -9" stroke="{LINE}" stroke-width="3"/>')),
    'sleepy': base(
        ''.join(f'<path d="M{x - 12} 124 Q{x} 132 {x + 12} 124" fill="none" stroke="{LINE}" stroke-width="5"/>' for x in (88, 152))
        + NOSE + f'<ellipse cx="120" cy="152" rx="6" ry="4" fill="none" stroke="{LINE}" stroke-width="3"/>' + CHEEKS,
        extra_front=(f'<text x="186" y="44" font-family="sans-serif" font-weight="700" font-size="30" fill="{LINE}">z</text>'
                     f'<text x="208" y="22" font-family="sans-serif" font-weight="700" font-size="20" fill="{LINE}">z</text>')),
    'read': base(
        open_eyes(dy=8, rx=9, ry=8) + NOSE + f'<path d="M110 150 Q120 156 130 150" fill="none" stroke="{LINE}" stroke-width="4"/>' + CHEEKS,
        extra_front=(f'<path d="M70 200 L120 212 L170 200 L170 252 L120 264 L70 252 Z" fill="#ffffff" stroke="{LINE}" stroke-width="5"/>'
                     f'<path d="M120 212 V264" stroke="{LINE}" stroke-width="4"/>'
                     f'<path d="M82 218 l28 6 M82 230 l28 6 M130 224 l28 -6 M130 236 l28 -6" stroke="#b9a48c" stroke-width="3"/>'
                     f'<ellipse cx="72" cy="234" rx="13" ry="11" fill="{FUR}" stroke="{LINE}" stroke-width="5"/>'
                     f'<ellipse cx="168" cy="234" rx="13" ry="11" fill="{FUR}" stroke="{LINE}" stroke-width="5"/>')),
    'alert': base(
        ''.join(f'<circle cx="{x}" cy="118" r="15" fill="#fff" stroke="{LINE}" stroke-width="4"/>'
                f'<circle cx="{x}" cy="120" r="6" fill="{EYE}"/>' for x in (88, 152))
        + NOSE + f'<ellipse cx="120" cy="156" rx="8" ry="10" fill="#c8544f" stroke="{LINE}" stroke-width="4"/>',
        extra_front=f'<path d="M200 60 C 192 74 194 84 202 84 C 210 84 212 74 200 60 Z" fill="#8fd0f5" stroke="{LINE}" stroke-width="3"/>'),
}

# The blink: the open eyes of the idle face covered with fur and drawn shut.
EYES = svg(''.join(
    f'<ellipse cx="{x}" cy="120" rx="15" ry="17" fill="{FUR}"/>'
    f'<path d="M{x - 12} 122 Q{x} 130 {x + 12} 122" fill="none" stroke="{LINE}" stroke-width="5"/>' for x in (88, 152)))


def render(svg_text: str, target: pathlib.Path) -> None:
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / 'in.svg'
        png = pathlib.Path(tmp) / 'out.png'
        src.write_text(svg_text)
        subprocess.run(['rsvg-convert', '-w', str(W), '-h', str(H), '-o', str(png), str(src)], check=True)
        if target.suffix == '.webp':
            subprocess.run(['convert', str(png), '-define', 'webp:lossless=true', str(target)], check=True)
        else:
            subprocess.run(['convert', str(png), '-strip', str(target)], check=True)


if __name__ == '__main__':
    OUT.mkdir(parents=True, exist_ok=True)
    for name, text in FACES.items():
        render(text, OUT / f'{name}.webp')
    render(EYES, OUT / 'eyes.png')
    print('wrote', ', '.join(sorted(p.name for p in OUT.iterdir())))
