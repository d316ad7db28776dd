// Reading positions that survive a switch between the source editor and the rendered view:
// a source line and its offset from the scroller's top, or "at the end".
import type { EditorView } from '@codemirror/view'

export interface ScrollAnchor {
  line: number
  yOffset: number
  doc: string | null
  atEnd: boolean
}

const END_TOLERANCE = 4

function atEnd(el: HTMLElement): boolean {
  return el.scrollHeight - el.clientHeight - el.scrollTop <= END_TOLERANCE
}

// Elements of the rendered document carrying their source line, in document order.
export function lineElements(container: ParentNode): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('[data-line]'))
}

// The last element whose source line is at most `line`; the first one when none is.
export function elementForLine(container: ParentNode, line: number): HTMLElement | null {
  const all = lineElements(container)
  let best: HTMLElement | null = null
  for (const el of all) {
    if (Number(el.dataset.line) <= line) best = el
    else break
  }
  return best ?? all[0] ?? null
}

export function sourceAnchor(view: EditorView, doc: string | null): ScrollAnchor | null {
  const scroller = view.scrollDOM
  if (scroller.scrollTop < END_TOLERANCE) return null
  if (atEnd(scroller)) return { line: view.state.doc.lines, yOffset: 0, doc, atEnd: true }
  const rect = scroller.getBoundingClientRect()
  const block = view.lineBlockAtHeight(rect.top + 2 - view.documentTop)
  const line = view.state.doc.lineAt(block.from).number
  const yOffset = Math.round(block.top + view.documentTop - rect.top)
  return { line, yOffset, doc, atEnd: false }
}

export function readingAnchor(scroller: HTMLElement, doc: string | null): ScrollAnchor | null {
  if (scroller.scrollTop < END_TOLERANCE) return null
  if (atEnd(scroller)) return { line: Number.MAX_SAFE_INTEGER, yOffset: 0, doc, atEnd: true }
  const top = scroller.getBoundingClientRect().top
  const all = lineElements(scroller)
  const el = all.find((e) => e.getBoundingClientRect().bottom > top + 1) ?? all[all.length - 1]
  if (!el) return null
  return { line: Number(el.dataset.line), yOffset: Math.round(el.getBoundingClientRect().top - top), doc, atEnd: false }
}

// Puts the anchor's element at its offset in a rendered scroller (or scrolls it to its end);
// false while the rendering has no element yet, so that the caller tries again.
export function applyToRendered(scroller: HTMLElement, anchor: ScrollAnchor): boolean {
  if (anchor.atEnd) {
    if (!scroller.querySelector('[data-line]')) return false
    scroller.scrollTop = scroller.scrollHeight
    return true
  }
  const el = elementForLine(scroller, anchor.line)
  if (!el) return false
  const delta = el.getBoundingClientRect().top - scroller.getBoundingClientRect().top
  scroller.scrollTop += delta - anchor.yOffset
  return true
}

function anchorLineTop(view: EditorView, anchor: ScrollAnchor): number {
  const line = view.state.doc.line(Math.min(Math.max(1, anchor.line), view.state.doc.lines))
  return view.lineBlockAt(line.from).top
}

// Puts the anchor's line at its offset from the top of the source editor (or scrolls to the end).
export function applyToSource(view: EditorView, anchor: ScrollAnchor): void {
  const scroller = view.scrollDOM
  scroller.scrollTop = anchor.atEnd ? scroller.scrollHeight : anchorLineTop(view, anchor) - anchor.yOffset
}

// How far (px) the anchor's line has moved from where the anchor wants it.
export function sourceDrift(view: EditorView, anchor: ScrollAnchor): number {
  if (anchor.atEnd) return view.scrollDOM.scrollHeight - view.scrollDOM.clientHeight - view.scrollDOM.scrollTop
  return Math.abs(anchorLineTop(view, anchor) - view.scrollDOM.scrollTop - anchor.yOffset)
}
