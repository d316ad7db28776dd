import { describe, expect, it } from 'vitest'
import { placeBar } from './barPlacement'
import { buildHtmlPreview, buildSvgDocument, PREVIEW_POLICY } from './frameDocuments'
import { previewDocName } from './previewDocName'
import { sizedSvgText, trimInkBox } from './svgPng'
import { clampZoom, nextZoom, pdfFitScale, pdfZoomStep } from './zoom'

describe('zoom model', () => {
  it.each([
    [20000, 1, 20000],
    [5, -1, 5],
    [90, 1, 99],
    [99, 1, 109],
    [100, 1, 125],
    [100, -1, 91],
    [91, 1, 100],
    [125, -1, 100],
    [0, 1, 125],
    [NaN, -1, 91],
  ] as const)('nextZoom(%s, %s) = %s', (zoom, dir, want) => {
    expect(nextZoom(zoom, dir)).toBe(want)
  })

  it('clampZoom rounds into 5..20000 and takes a non-number as 100', () => {
    expect([clampZoom(4.4), clampZoom(33.5), clampZoom(1e9), clampZoom(NaN), clampZoom(Infinity)]).toEqual([5, 34, 20000, 100, 100])
  })

  it.each([
    [null, 57, -1, 47],
    [null, 35, -1, 30],
    [295, 0, 1, 300],
    [null, 56.6, 1, 67],
    [30, 0, -1, 30],
  ] as const)('a PDF zoom button from %s (fitted %s%%) in direction %s gives %s', (zoom, fitted, dir, want) => {
    expect(pdfZoomStep(zoom, fitted, dir)).toBe(want)
  })

  it('fits PDF pages to the area less 32 px, within 0.3..3, and 1 without pages', () => {
    expect([pdfFitScale(632, 600), pdfFitScale(100, 600), pdfFitScale(5000, 600), pdfFitScale(800, 0)]).toEqual([1, 0.3, 3, 1])
  })
})

describe('preview document names', () => {
  it.each([
    ['/w/My Notes.HTML', 3, 'p-MyNotes-3'],
    ['/w/报告.htm', 1, 'p-doc-1'],
    ['', 1, 'p-doc-1'],
    ['/w/a.b_c-d.html.bak', 2, 'p-a.b_c-d.html.bak-2'],
    [`/w/${'x'.repeat(60)}.html`, 12, `p-${'x'.repeat(40)}-12`],
  ])('%s, build %s: %s', (path, build, want) => {
    const name = previewDocName(path, build)
    expect(name).toBe(want)
    expect(name).toMatch(/^[A-Za-z0-9._-]{1,96}$/)
  })
})

describe('HTML preview documents', () => {
  const POLICY = `<meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">`
  const parts = (doc: string) => ({
    base: doc.indexOf('<base href="asset://localhost/w/site%20one/">'),
    style: doc.indexOf('<style data-tv-scrollbar>'),
  })

  it('puts the base right after <head> and the scroll bar style before </head>', () => {
    const doc = buildHtmlPreview('<!doctype html><html><head ><title>t</title></head><body><header>x</header></body></html>', '/w/site one', false)
    const p = parts(doc)
    expect(doc.startsWith(`<!doctype html>${POLICY}<html><head ><base `)).toBe(true)
    expect(p.base).toBeLessThan(p.style)
    expect(doc.slice(p.style).startsWith('<style data-tv-scrollbar>')).toBe(true)
    expect(doc.indexOf('</head>')).toBeGreaterThan(p.style)
    expect(doc.indexOf('<title>')).toBeGreaterThan(p.base)
    expect(doc).toContain('rgb(212 212 212)')
  })

  it('wraps the addition in a head after <html> when there is no head', () => {
    const doc = buildHtmlPreview('<html lang="en"><body>hi</body></html>', '', true)
    expect(doc).toMatch(/^[^]*<html lang="en"><head><style data-tv-scrollbar>[^<]*rgb\(19 20 22\)[^<]*<\/style><\/head><body>hi/)
    expect(doc).not.toContain('<base')
  })

  it('without head and html puts the base in front and the style at the very end', () => {
    const doc = buildHtmlPreview('<header>h</header><p>text</p>', '/w', false)
    expect(doc.startsWith(`${POLICY}<base href="asset://localhost/w/"><header>h</header><p>text</p><style data-tv-scrollbar>`)).toBe(true)
    expect(doc.endsWith('</style>')).toBe(true)
    expect(doc.indexOf('<style data-tv-scrollbar>')).toBeGreaterThan(doc.indexOf('<p>text</p>'))
  })

  it.each([
    ['no declaration', '<p>第一页</p>'],
    ['a GBK declaration', '<html><head><meta charset="gbk"><title>第一页</title></head><body>第一页</body></html>'],
    ['an old-style declaration', '<!DOCTYPE html><meta http-equiv="Content-Type" content="text/html; charset=GB2312"><p>第一页</p>'],
  ])('is read as the UTF-8 it is written in, with %s', (_name, source) => {
    const doc = buildHtmlPreview(source, '', false)
    // The first charset declaration is the one a browser reads.
    expect(/<meta[^>]*charset\s*=\s*"?([\w-]+)/i.exec(doc)?.[1]).toBe('utf-8')
  })

  it('leads with the loading policy, before a script that comes ahead of the head', () => {
    const doc = buildHtmlPreview('<!-- c -->\n<!DOCTYPE html>\n<script>fetch("http://x")</script><head></head>', '', false)
    expect(doc.startsWith(`<!-- c -->\n<!DOCTYPE html>${POLICY}\n<script>`)).toBe(true)
    expect(PREVIEW_POLICY).toContain("connect-src 'none'")
  })
})

describe('SVG frame documents', () => {
  it('drops the XML declaration and doctype and sizes the picture when measured', () => {
    const svg = '<?xml version="1.0"?>\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n<svg/>'
    const sized = buildSvgDocument(svg, '/w', false, { w: 12, h: 34 })
    expect(sized).not.toMatch(/<\?xml|<!DOCTYPE svg/)
    expect(sized).toContain('svg{display:block;margin:auto;width:12px;height:34px}')
    expect(sized).toContain('<base href="asset://localhost/w/">')
    expect(buildSvgDocument('<svg/>', '', false, null)).toContain('svg{display:block;margin:auto}</style>')
  })

  it('sizes the first svg tag for rendering, adding the namespace only when missing', () => {
    expect(sizedSvgText('<svg width="1" height=\'2\' viewBox="0 0 1 2"><svg width="3"/></svg>', 40, 80)).toBe(
      '<svg width="40" height="80" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 2"><svg width="3"/></svg>',
    )
    expect(sizedSvgText('<svg xmlns="urn:x">', 1, 1)).toBe('<svg width="1" height="1" xmlns="urn:x">')
  })

  it('keeps the drawing scaled with the box: plain width and height become the missing viewBox', () => {
    expect(sizedSvgText('<svg xmlns="urn:x" width="100" height="50px"><rect/></svg>', 200, 100)).toBe(
      '<svg width="200" height="100" viewBox="0 0 100 50" xmlns="urn:x"><rect/></svg>',
    )
    expect(sizedSvgText('<svg xmlns="urn:x" width="100%" height="50">', 2, 1)).toBe('<svg width="2" height="1" xmlns="urn:x">')
    // User units are pixels: a size in points or centimetres is the viewBox in pixels.
    expect(sizedSvgText('<svg xmlns="urn:x" width="75pt" height="2.54cm">', 200, 192)).toBe(
      '<svg width="200" height="192" viewBox="0 0 100 96" xmlns="urn:x">',
    )
  })

  it('trims to the ink: near-white and transparent pixels are blank', () => {
    const px = (list: number[][]) => new Uint8ClampedArray(list.flat())
    const white = [255, 255, 255, 255]
    const clear = [0, 0, 0, 0]
    const ink = [10, 250, 250, 255]
    expect(trimInkBox(px([white, clear, [251, 250, 252, 255], white]), 2, 2)).toBeNull()
    expect(trimInkBox(px([white, white, white, white, ink, ink, white, white, ink]), 3, 3)).toEqual({ x: 1, y: 1, w: 2, h: 2 })
  })
})

describe('zoom bar placement', () => {
  const pane = { width: 800, height: 500 }
  const bar = { width: 200, height: 34 }
  it.each([
    [{ x: 0.5, bottom: 8 }, { x: 0.5, bottom: 8 }],
    [{ x: -1, bottom: -50 }, { x: 104 / 800, bottom: 4 }],
    [{ x: 2, bottom: 9000 }, { x: 696 / 800, bottom: 462 }],
  ])('%j is placed at %j', (wanted, want) => {
    expect(placeBar(pane, bar, wanted)).toEqual(want)
  })
  it('centres the bar when the pane is narrower than it', () => {
    expect(placeBar({ width: 150, height: 20 }, bar, { x: 0.9, bottom: 30 })).toEqual({ x: 0.5, bottom: 4 })
  })
})
