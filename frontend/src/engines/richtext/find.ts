// Find marks of the rich-text editor: ranges over its text drawn with the browser's highlight
// registry, so the edited document itself never changes.
import { findTextMatches } from '@/lib/textMatches'

export const FIND_HIGHLIGHT = 'tv-find'
export const FIND_CURRENT_HIGHLIGHT = 'tv-find-cur'

// The highlight registry, when the browser has one.
interface HighlightRegistry {
  set(name: string, highlight: unknown): void
  delete(name: string): void
}
type HighlightCtor = new (...ranges: Range[]) => unknown

function registry(): { highlights: HighlightRegistry; Highlight: HighlightCtor } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS
  const Highlight = (globalThis as { Highlight?: HighlightCtor }).Highlight
  return css?.highlights && Highlight ? { highlights: css.highlights, Highlight } : null
}

export function canHighlight(): boolean {
  return registry() !== null
}

// Every occurrence of the keyword in the root's text (outside script and style) as a range, at
// most 2,000; an occurrence may run across several text nodes (bold and plain text).
export function findRanges(root: Node, keyword: string, caseSensitive: boolean): Range[] {
  if (!keyword) return []
  const doc = root.ownerDocument ?? (root as Document)
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) =>
      node.parentElement?.closest('script, style') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
  })
  const nodes: Text[] = []
  const starts: number[] = []
  let text = ''
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    nodes.push(n as Text)
    starts.push(text.length)
    text += (n as Text).data
  }
  // The text node that holds the offset, found by halving (the last node starting at or before it).
  const nodeAt = (offset: number, fromIndex: number): number => {
    let lo = fromIndex
    let hi = nodes.length - 1
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1
      if (starts[mid] <= offset) lo = mid
      else hi = mid - 1
    }
    return lo
  }
  const ranges: Range[] = []
  let hint = 0
  for (const match of findTextMatches(text, keyword, caseSensitive)) {
    const first = nodeAt(match.from, hint)
    // The end is the last character of the match, so a match ending at a node's end stays in it.
    const last = nodeAt(match.to - 1, first)
    const range = doc.createRange()
    range.setStart(nodes[first], match.from - starts[first])
    range.setEnd(nodes[last], match.to - starts[last])
    ranges.push(range)
    hint = first
  }
  return ranges
}

// Draws all ranges and the current one (index clamped to the last range); no registry, no marks.
export function drawFindRanges(ranges: Range[], current: number): number {
  const reg = registry()
  if (!reg) return -1
  if (ranges.length === 0) {
    clearFindHighlights()
    return -1
  }
  const index = Math.min(Math.max(0, current), ranges.length - 1)
  reg.highlights.set(FIND_HIGHLIGHT, new reg.Highlight(...ranges))
  reg.highlights.set(FIND_CURRENT_HIGHLIGHT, new reg.Highlight(ranges[index]))
  return index
}

export function clearFindHighlights(): void {
  const reg = registry()
  reg?.highlights.delete(FIND_HIGHLIGHT)
  reg?.highlights.delete(FIND_CURRENT_HIGHLIGHT)
}
