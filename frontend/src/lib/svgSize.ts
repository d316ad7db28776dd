// The size of an SVG picture in CSS pixels, as a browser shows it at 100 %: its width and height
// attributes in any absolute CSS unit (a plain number is pixels), each else taken from its
// viewBox's width or height. A percentage or a length relative to a font is no size of its own.

const PX_PER_UNIT: Record<string, number> = {
  '': 1,
  px: 1,
  pt: 4 / 3,
  pc: 16,
  in: 96,
  cm: 96 / 2.54,
  mm: 96 / 25.4,
  q: 96 / 101.6,
}

const LENGTH = /^\s*\+?((?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]?\d+)?)\s*([a-z]*)\s*$/i

// A CSS length in pixels; null for one that is not a positive absolute length.
export function cssLengthPx(raw: string | null): number | null {
  const m = raw === null ? null : LENGTH.exec(raw)
  const perUnit = m ? PX_PER_UNIT[m[2].toLowerCase()] : undefined
  const px = m && perUnit !== undefined ? Number(m[1]) * perUnit : NaN
  return Number.isFinite(px) && px > 0 ? px : null
}

// The value of an attribute of a start tag, null when it has none.
export function tagAttribute(tag: string, name: string): string | null {
  const m = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, 'i').exec(tag)
  return m ? (m[1] ?? m[2]) : null
}

// The size of the picture from its first svg start tag (a viewBox counts only with exactly four
// numbers), or null.
export function svgSizeFromText(text: string): { width: number; height: number } | null {
  const tag = /<svg(?:\s[^>]*)?>/i.exec(text)?.[0]
  if (!tag) return null
  const box = (tagAttribute(tag, 'viewBox') ?? '').trim().split(/[\s,]+/).filter(Boolean).map(Number)
  const fromBox = box.length === 4 && box.every(Number.isFinite) ? box : null
  const length = (name: string, boxIndex: number) => cssLengthPx(tagAttribute(tag, name)) ?? fromBox?.[boxIndex] ?? NaN
  const width = length('width', 2)
  const height = length('height', 3)
  return width > 0 && height > 0 ? { width, height } : null
}
