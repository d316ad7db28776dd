// The split preview follows the source's scroll position: the top-level preview block of the
// source's first visible line, and the way through it, are put at the preview's top. The
// blocks are found by binary search over their source lines, so a long document costs no more
// per scroll than a short one.
import type { EditorView } from '@codemirror/view'

export interface PreviewScrollSync {
  // Follows the source now (called on the source's scroll events).
  follow(): void
  // The preview's blocks changed (a rendering or pieces arrived).
  invalidate(): void
}

interface Blocks {
  preview: Element
  count: number
  elements: HTMLElement[]
  lines: number[]
}

// The last index whose line is at most `line`, or -1.
export function lastAtOrBefore(lines: number[], line: number): number {
  let lo = 0
  let hi = lines.length - 1
  let found = -1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    if (lines[mid] <= line) {
      found = mid
      lo = mid + 1
    } else hi = mid - 1
  }
  return found
}

export function createPreviewScrollSync(view: () => EditorView | undefined, pane: () => HTMLElement | null): PreviewScrollSync {
  let blocks: Blocks | null = null

  function blocksOf(p: HTMLElement): Blocks | null {
    const preview = p.querySelector('.md-editor-preview')
    if (!preview) return null
    if (blocks && blocks.preview === preview && blocks.count === preview.childElementCount) return blocks
    const elements = Array.from(preview.querySelectorAll<HTMLElement>(':scope > [data-line]'))
    blocks = { preview, count: preview.childElementCount, elements, lines: elements.map((e) => Number(e.dataset.line)) }
    return blocks
  }

  function follow(): void {
    const v = view()
    const p = pane()
    if (!v || !p) return
    const s = v.scrollDOM
    if (s.scrollTop <= 0) {
      p.scrollTop = 0
      return
    }
    if (s.scrollTop + s.clientHeight >= s.scrollHeight - 1) {
      p.scrollTop = p.scrollHeight
      return
    }
    const b = blocksOf(p)
    if (!b || b.elements.length === 0) return
    const height = s.scrollTop - v.documentPadding.top
    const line = v.state.doc.lineAt(v.lineBlockAtHeight(height).from).number
    const k = Math.max(0, lastAtOrBefore(b.lines, line))
    const lineTop = (n: number) => v.lineBlockAt(v.state.doc.line(Math.min(Math.max(1, n), v.state.doc.lines)).from).top
    const from = lineTop(b.lines[k])
    const to = k + 1 < b.lines.length ? lineTop(b.lines[k + 1]) : v.contentHeight
    const through = to > from ? Math.min(1, Math.max(0, (height - from) / (to - from))) : 0
    const paneTop = p.getBoundingClientRect().top - p.scrollTop
    const top = b.elements[k].getBoundingClientRect().top - paneTop
    const bottom = k + 1 < b.elements.length ? b.elements[k + 1].getBoundingClientRect().top - paneTop : p.scrollHeight
    p.scrollTop = top + (bottom - top) * through
  }

  return { follow, invalidate: () => (blocks = null) }
}
