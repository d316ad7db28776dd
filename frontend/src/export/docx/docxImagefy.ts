// Pictures of rendered formulas and diagrams for the Word file: formulas are painted text node by
// text node onto a canvas, diagrams keep their SVG with a PNG beside it.
import { texFromFormula } from '../tex'

export interface Imagefied {
  png?: Uint8Array
  svg?: Uint8Array
  width?: number
  height?: number
  source?: string
  kind: 'formula' | 'mermaid'
}

const SVG_NS = 'http://www.w3.org/2000/svg'
const clampSide = (n: number) => Math.min(4000, Math.max(1, n))

// "$" + TeX + "$", unchanged when already delimited, empty when blank.
export function wrapTex(tex: string): string {
  const text = tex.trim()
  if (!text) return ''
  return text.startsWith('$') || text.endsWith('$') ? text : `$${text}$`
}

async function canvasPng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'))
  if (!blob) throw new Error('png-encode-failed')
  return new Uint8Array(await blob.arrayBuffer())
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => resolve(img)
    img.onerror = () => reject(new Error('svg-render-failed'))
    img.src = url
  })
}

// The SVG text drawn at width x height on white at twice the size.
async function svgTextToPng(text: string, width: number, height: number): Promise<Uint8Array> {
  const img = await loadImage('data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text))
  const canvas = document.createElement('canvas')
  canvas.width = Math.max(1, Math.round(width * 2))
  canvas.height = Math.max(1, Math.round(height * 2))
  const ctx = canvas.getContext('2d')
  if (!ctx) throw new Error('canvas-2d-unavailable')
  ctx.fillStyle = '#fff'
  ctx.fillRect(0, 0, canvas.width, canvas.height)
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height)
  return canvasPng(canvas)
}

const attrLength = (el: Element, name: string) => Number((el.getAttribute(name) ?? '').replace(/px$/i, '').trim())

// An SVG file's bytes as a PNG on white at twice its size; null when it cannot be drawn.
export async function svgBytesToPng(bytes: Uint8Array): Promise<Uint8Array | null> {
  try {
    const text = new TextDecoder().decode(bytes)
    const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement
    if (!svg || svg.localName !== 'svg') return null
    let w = attrLength(svg, 'width')
    let h = attrLength(svg, 'height')
    if (!(w > 0 && h > 0)) {
      const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number)
      ;[w, h] = box.length >= 4 && box[2] > 0 && box[3] > 0 ? [box[2], box[3]] : [640, 480]
    }
    if (!svg.getAttribute('xmlns')) svg.setAttribute('xmlns', SVG_NS)
    svg.setAttribute('width', String(w))
    svg.setAttribute('height', String(h))
    return await svgTextToPng(new XMLSerializer().serializeToString(svg), w, h)
  } catch {
    return null
  }
}

function hiddenInside(el: Element, root: Element): boolean {
  for (let node: Element | null = el; node && node !== root.parentElement; node = node.parentElement) {
    const style = getComputedStyle(node)
    if (style.display === 'none' || style.visibility === 'hidden') return true
  }
  return false
}

// The formula's visible text, each text node at its own place and in its own font.
export async function rasterizeFormula(el: Element): Promise<Uint8Array> {
  await document.fonts?.ready
  const box = el.getBoundingClientRect()
  if (!(box.width > 0 && box.height > 0)) throw new Error('formula-not-laid-out')
  const canvas = document.createElement('canvas')
  canvas.width = Math.ceil(box.width) * 2
  canvas.height = Math.ceil(box.height) * 2
  const ctx = canvas.getContext('2d')
  if (!ctx) throw new Error('canvas-2d-unavailable')
  ctx.scale(2, 2)
  ctx.translate(-box.left, -box.top)
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.nodeValue ?? ''
    const parent = node.parentElement
    if (!text.trim() || !parent || parent.closest('.katex-mathml') || hiddenInside(parent, el)) continue
    const range = document.createRange()
    range.selectNodeContents(node)
    const rects = [...range.getClientRects()].filter((r) => r.width > 0.5 || r.height > 0.5)
    if (rects.length !== 1) continue
    const style = getComputedStyle(parent)
    ctx.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`
    const clear = /rgba\([^)]*,\s*0\)$/.test(style.color) || style.color === 'transparent'
    ctx.fillStyle = clear ? '#000' : style.color
    const metrics = ctx.measureText(text)
    const descent = metrics.fontBoundingBoxDescent || parseFloat(style.fontSize) * 0.21
    ctx.fillText(text, rects[0].left, rects[0].bottom - descent)
  }
  return canvasPng(canvas)
}

function formulaOf(el: Element): Element | null {
  return el.classList.contains('katex') ? el : el.querySelector('.katex')
}

// The element whose picture `imagefyElement(el)` makes: its formula, else its first SVG; the
// same picture comes from that element itself, so one picture serves every element around it.
export function imagefyTarget(el: Element): Element | null {
  return formulaOf(el) ?? (el.localName === 'svg' ? el : el.querySelector('svg'))
}

// The formulas and diagrams under `root`, each once: the outermost formulas, and the SVG of each
// diagram outside a formula (formulas draw some signs as SVG).
export function imagefyTargets(root: ParentNode): Element[] {
  const formulas = [...root.querySelectorAll('.katex')].filter((el) => !el.parentElement?.closest('.katex'))
  const diagrams = [...root.querySelectorAll('[class*="mermaid"]')]
    .map((el) => (el.localName === 'svg' ? el : el.querySelector('svg')))
    .filter((svg): svg is SVGSVGElement => !!svg && !svg.closest('.katex'))
  return [...new Set([...formulas, ...diagrams])]
}

async function svgElementToImage(svg: SVGSVGElement): Promise<Imagefied> {
  let w = attrLength(svg, 'width')
  let h = attrLength(svg, 'height')
  if (!(w > 0 && h > 0)) {
    const r = svg.getBoundingClientRect()
    ;[w, h] = [r.width, r.height]
  }
  if (!(w > 0 && h > 0)) {
    const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number)
    ;[w, h] = box.length >= 4 && box[2] > 0 && box[3] > 0 ? [box[2], box[3]] : [640, 360]
  }
  w = clampSide(w)
  h = clampSide(h)
  const clone = svg.cloneNode(true) as SVGSVGElement
  if (!clone.getAttribute('xmlns')) clone.setAttribute('xmlns', SVG_NS)
  clone.setAttribute('width', String(w))
  clone.setAttribute('height', String(h))
  const text = new XMLSerializer().serializeToString(clone)
  const out: Imagefied = { svg: new TextEncoder().encode(text), width: w, height: h, kind: 'mermaid' }
  try {
    out.png = await svgTextToPng(text, w, h)
  } catch {
    // The SVG alone still shows in Word.
  }
  return out
}

// A rendered formula or diagram as pictures and its source; null when nothing is found.
export async function imagefyElement(el: Element): Promise<Imagefied | null> {
  const formula = formulaOf(el)
  if (formula) {
    const source = texFromFormula(formula) || (formula.querySelector('.katex-html') ?? formula).textContent?.trim() || ''
    const r = formula.getBoundingClientRect()
    const out: Imagefied = { kind: 'formula', source, width: Math.round(r.width) || 40, height: Math.round(r.height) || 20 }
    try {
      out.png = await rasterizeFormula(formula)
    } catch {
      // The source alone is written.
    }
    return out
  }
  const svg = el.localName === 'svg' ? (el as SVGSVGElement) : el.querySelector('svg')
  if (svg) return svgElementToImage(svg)
  const source = el.textContent?.trim() ?? ''
  return source ? { kind: 'mermaid', source } : null
}
