// An SVG text rendered as a PNG picture on white, trimmed to its ink and padded.
import { cssLengthPx, tagAttribute } from '@/lib/svgSize'

const SVG_NS = 'http://www.w3.org/2000/svg'
const MAX_SIDE = 8192

// The first svg start tag sized W x H (its own width and height dropped, the namespace added
// when missing), so that the picture decodes at that size. Without a viewBox the drawing would
// keep its own size inside the larger box: its width and height in pixels (user units are
// pixels) become the viewBox.
export function sizedSvgText(svg: string, width: number, height: number): string {
  return svg.replace(/<svg(?:\s[^>]*)?>/i, (tag) => {
    const own = (name: string) => cssLengthPx(tagAttribute(tag, name))
    const [w, h] = [own('width'), own('height')]
    let out = tag.replace(/\s(?:width|height)\s*=\s*(?:"[^"]*"|'[^']*')/gi, '')
    if (w && h && !/\sviewBox\s*=/i.test(out)) out = out.replace(/^<svg/i, `<svg viewBox="0 0 ${w} ${h}"`)
    if (!/\sxmlns\s*=/i.test(out)) out = out.replace(/^<svg/i, `<svg xmlns="${SVG_NS}"`)
    return out.replace(/^<svg/i, `<svg width="${width}" height="${height}"`)
  })
}

// The smallest box holding every pixel that is not blank (transparent or near white).
export function trimInkBox(data: Uint8ClampedArray, width: number, height: number) {
  let left = width
  let top = height
  let right = -1
  let bottom = -1
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4
      if (data[i + 3] === 0) continue
      if (data[i] >= 250 && data[i + 1] >= 250 && data[i + 2] >= 250) continue
      if (x < left) left = x
      if (x > right) right = x
      if (y < top) top = y
      if (y > bottom) bottom = y
    }
  }
  return right < 0 ? null : { x: left, y: top, w: right - left + 1, h: bottom - top + 1 }
}

function loadPicture(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => resolve(img)
    img.onerror = () => reject(new Error('svg-render-failed'))
    img.src = url
  })
}

function whiteCanvas(width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const ctx = canvas.getContext('2d')
  if (!ctx) throw new Error('canvas-2d-unavailable')
  ctx.fillStyle = '#fff'
  ctx.fillRect(0, 0, width, height)
  return [canvas, ctx]
}

export async function renderSvgPng(svg: string, width: number, height: number, padding: number): Promise<Uint8Array> {
  const s = Math.min(1, MAX_SIDE / Math.max(width, height))
  const W = Math.max(1, Math.round(width * s))
  const H = Math.max(1, Math.round(height * s))
  const text = sizedSvgText(svg, W, H)
  const img = await loadPicture('data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text))
  const [first, ctx] = whiteCanvas(W, H)
  ctx.drawImage(img, 0, 0, W, H)
  const box = trimInkBox(ctx.getImageData(0, 0, W, H).data, W, H) ?? { x: 0, y: 0, w: W, h: H }
  const [out, outCtx] = whiteCanvas(box.w + 2 * padding, box.h + 2 * padding)
  outCtx.drawImage(first, box.x, box.y, box.w, box.h, padding, padding, box.w, box.h)
  const blob = await new Promise<Blob | null>((resolve) => out.toBlob(resolve, 'image/png'))
  if (!blob) throw new Error('png-encode-failed')
  return new Uint8Array(await blob.arrayBuffer())
}
