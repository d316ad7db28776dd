// Measurements of the tab strip: which tab a dragged tab drops on, which hidden tabs the
// overflow menu offers, and how far to scroll to reveal a tab.

export interface Span {
  left: number
  right: number
}

export interface TabBox extends Span {
  id: string
  top: number
  bottom: number
}

export interface DropTarget {
  id: string
  place: 'before' | 'after'
}

// At most this share of a tab's width visible counts as mostly hidden.
export const MOSTLY_HIDDEN = 0.6

// The tab under the point, before or after by the side of its middle; never the dragged tab.
export function dropTargetAt(boxes: readonly TabBox[], x: number, y: number, draggedId: string): DropTarget | null {
  const box = boxes.find((b) => x >= b.left && x < b.right && y >= b.top && y < b.bottom)
  if (!box || box.id === draggedId) return null
  return { id: box.id, place: x < (box.left + box.right) / 2 ? 'before' : 'after' }
}

// The part of each tab's width that lies inside the strip's visible span, 0 to 1.
export function visibleFractions(tabs: readonly Span[], strip: Span): number[] {
  return tabs.map((t) => {
    const width = t.right - t.left
    if (width <= 0) return 0
    return Math.max(0, Math.min(t.right, strip.right) - Math.max(t.left, strip.left)) / width
  })
}

export interface OverflowPick {
  side: 'left' | 'right'
  // Indices of the tabs the menu lists, in tab order.
  indices: number[]
}

// Hovering the last visible tab (or the one before it while the last is mostly hidden) offers
// the tabs to its right; the same on the left side; otherwise nothing.
export function overflowPick(hovered: number, fractions: readonly number[]): OverflowPick | null {
  const first = fractions.findIndex((f) => f > 0)
  if (first < 0 || hovered < 0 || hovered >= fractions.length) return null
  let last = first
  for (let i = fractions.length - 1; i >= 0; i--) {
    if (fractions[i] > 0) {
      last = i
      break
    }
  }
  const range = (from: number, to: number) => Array.from({ length: Math.max(0, to - from) }, (_, k) => from + k)
  const nearLast = hovered === last || (hovered === last - 1 && fractions[last] <= MOSTLY_HIDDEN)
  if (nearLast && hovered < fractions.length - 1) return { side: 'right', indices: range(hovered + 1, fractions.length) }
  const nearFirst = hovered === first || (hovered === first + 1 && fractions[first] <= MOSTLY_HIDDEN)
  if (nearFirst && hovered > 0) return { side: 'left', indices: range(0, hovered) }
  return null
}

// The scroll change that brings a tab lying partly outside the strip inside by `margin`; 0 when
// it is already inside.
export function revealDelta(tab: Span, strip: Span, margin: number): number {
  if (tab.left < strip.left) return tab.left - strip.left - margin
  if (tab.right > strip.right) return tab.right - strip.right + margin
  return 0
}

// Auto-scroll while dragging: -1, 0 or 1 by how close the pointer is to an edge of the strip.
export function edgeDirection(x: number, strip: Span, zone: number): -1 | 0 | 1 {
  if (x < strip.left + zone) return -1
  if (x > strip.right - zone) return 1
  return 0
}
