// The documents shown in the preview frames: the messages of the frames' script (which the host
// runs apart from the document), the frames' scroll bar style, and the assembly of both preview
// documents.
import { convertFileSrc } from '@/shell'

// Posted by the preview frames' script, which the host runs in every frame out of the reach of
// the document's own scripts, each signed with the key the host gives the page; the page answers
// `tvReady` with `tvZoom`.
export interface FrameMessage {
  tvKey?: string
  tvReady?: 1
  tvPaint?: 1
  tvCtx?: 1
  tvNav?: 1 | -1
  tvOpen?: 1
  x?: number
  y?: number
  url?: string
}

const SCROLLBAR_COLOURS = {
  light: { track: 'rgb(255 255 255)', thumb: 'rgb(212 212 212)', hover: 'rgb(115 115 115)' },
  dark: { track: 'rgb(19 20 22)', thumb: 'rgb(110 110 114 / 0.45)', hover: 'rgb(190 191 197)' },
}

export function frameScrollbarCss(dark: boolean): string {
  const c = SCROLLBAR_COLOURS[dark ? 'dark' : 'light']
  return (
    'html{scrollbar-width:auto!important;scrollbar-color:auto!important}' +
    '::-webkit-scrollbar{width:10px;height:10px}' +
    '::-webkit-scrollbar-button{display:none;width:0;height:0}' +
    `::-webkit-scrollbar-track,::-webkit-scrollbar-corner{background:${c.track}}` +
    `::-webkit-scrollbar-thumb{background:${c.thumb};border-radius:6px;border:2.5px solid transparent;background-clip:padding-box}` +
    `::-webkit-scrollbar-thumb:hover,::-webkit-scrollbar-thumb:active{background:${c.hover};background-clip:padding-box}`
  )
}

const scrollbarStyle = (dark: boolean) => `<style data-tv-scrollbar>${frameScrollbarCss(dark)}</style>`

const escapeAttr = (s: string) => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')

// Relative links and pictures of the document resolve inside its folder on the local-file endpoint.
export function baseElement(dir: string): string {
  return dir ? `<base href="${escapeAttr(convertFileSrc(dir.replace(/\/+$/, '')) + '/')}">` : ''
}

const HEAD_START = /<head(?:\s[^>]*)?>/i
const HTML_START = /<html(?:\s[^>]*)?>/i
const HEAD_END = /<\/head\s*>/i

function insertAt(text: string, index: number, piece: string): string {
  return text.slice(0, index) + piece + text.slice(index)
}

// What a previewed document may load: its own folder's files, inline scripts and styles, and
// pictures (also from the web, as documents show them elsewhere); no connections, workers,
// frames or outside scripts, styles and fonts. The host sends the same policy with every answer
// of the local-file endpoint (src/lib/paths/asset_scope.hpp), so a document the frame moves on
// to keeps it; this tag covers the inline document, which no answer carries.
export const PREVIEW_POLICY =
  "default-src 'none'; script-src asset: 'unsafe-inline' 'unsafe-eval'; style-src asset: 'unsafe-inline'; " +
  'img-src asset: data: blob: http: https:; media-src asset: data: blob:; font-src asset: data:; ' +
  "connect-src 'none'; worker-src 'none'; frame-src 'none'; object-src 'none'; form-action 'none'"

// The preview copy is written as UTF-8 whatever the file's own encoding: it says so ahead of
// any declaration the document makes (the first one counts), and the document is read as UTF-8.
const POLICY_META = `<meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">`
const LEADING_DOCTYPE = /^(?:\s|<!--[\s\S]*?-->)*<!doctype[^>]*>/i

// The charset and the policy go in front of everything the document holds (after a leading
// doctype, so the document keeps its standards mode), before any of its own scripts can run.
function withPolicy(text: string): string {
  const doctype = LEADING_DOCTYPE.exec(text)
  return doctype ? insertAt(text, doctype[0].length, POLICY_META) : POLICY_META + text
}

// The HTML source with the base element at the start of its head, and the scroll bar style at
// the end of its head (or of the whole text when it has no head); the loading policy leads the
// document.
export function buildHtmlPreview(content: string, dir: string, dark: boolean): string {
  return withPolicy(withFrameParts(content, dir, dark))
}

function withFrameParts(content: string, dir: string, dark: boolean): string {
  const addition = baseElement(dir)
  let text: string
  const head = HEAD_START.exec(content)
  const html = head ? null : HTML_START.exec(content)
  if (head) text = insertAt(content, head.index + head[0].length, addition)
  else if (html) text = insertAt(content, html.index + html[0].length, `<head>${addition}</head>`)
  else text = addition + content
  const end = HEAD_END.exec(text)
  return end ? insertAt(text, end.index, scrollbarStyle(dark)) : text + scrollbarStyle(dark)
}

export interface SvgSize {
  w: number
  h: number
}

// The script-less document of the SVG frame: the picture centred on white, at its measured size
// when known.
export function buildSvgDocument(svg: string, dir: string, dark: boolean, size: SvgSize | null): string {
  const body = svg.replace(/<\?xml[\s\S]*?\?>/gi, '').replace(/<!DOCTYPE[^>[]*(?:\[[\s\S]*?\])?\s*>/gi, '')
  const svgRule = size
    ? `svg{display:block;margin:auto;width:${size.w}px;height:${size.h}px}`
    : 'svg{display:block;margin:auto}'
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    baseElement(dir) +
    '<style>html,body{margin:0;height:100%;background:#fff;overflow:hidden}body{display:flex}' +
    svgRule +
    '</style>' +
    scrollbarStyle(dark) +
    '</head><body>' +
    body +
    '</body></html>'
  )
}

// A bare Left or Right arrow outside a text field steps to the previous or next sibling file.
export function siblingStepOfKey(e: KeyboardEvent): 1 | -1 | 0 {
  if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return 0
  if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return 0
  const target = e.target as Element | null
  if (target?.closest?.('input, textarea, select, [contenteditable="true"]')) return 0
  return e.key === 'ArrowRight' ? 1 : -1
}

// Link schemes handed to the system; anything else in a preview is another document.
export function isWebLink(url: string): boolean {
  return /^(https?|mailto):/i.test(url.trim())
}
