// The heading that a rendered view has scrolled to, found by a binary search over the view's
// headings (their tops grow in document order), so that a query reads a few positions instead
// of every heading's. The lists of elements are kept until the preview's pieces change.

export interface HeadingLocator {
  // The index of the last heading whose top is at or above the scroller's top + `threshold`
  // (0 when none is, -1 without headings). While some pieces of the preview still wait as
  // placeholders, headings are counted by the source lines of the outline's items (in order).
  activeIndex(scroller: HTMLElement, preview: HTMLElement, outline: readonly { line: number }[], threshold: number): number
  dispose(): void
}

const HEADINGS = 'h1, h2, h3, h4, h5, h6'

// The index of the last element whose top is at or above `limit`, -1 when none is.
function lastAtOrAbove(elements: readonly HTMLElement[], limit: number): number {
  let lo = 0
  let hi = elements.length - 1
  let found = -1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    if (elements[mid].getBoundingClientRect().top <= limit) {
      found = mid
      lo = mid + 1
    } else hi = mid - 1
  }
  return found
}

// The index of the last item whose line is at most `line` in `items` (ascending lines), -1 when none is.
function lastAtMost(items: readonly { line: number }[], line: number): number {
  let lo = 0
  let hi = items.length - 1
  let found = -1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    if (items[mid].line <= line) {
      found = mid
      lo = mid + 1
    } else hi = mid - 1
  }
  return found
}

export function createHeadingLocator(): HeadingLocator {
  let watched: HTMLElement | null = null
  let observer: MutationObserver | null = null
  let lists: { headings: HTMLElement[]; blocks: HTMLElement[] | null; waiting: boolean } | null = null

  function listsOf(preview: HTMLElement) {
    if (watched !== preview) {
      observer?.disconnect()
      watched = preview
      lists = null
      // Pieces come and go as direct children of the preview.
      observer = typeof MutationObserver === 'undefined' ? null : new MutationObserver(() => (lists = null))
      observer?.observe(preview, { childList: true })
    }
    if (!lists || !observer) {
      const headings = Array.from(preview.querySelectorAll<HTMLElement>(HEADINGS)).filter((h) => (h.textContent ?? '').trim() !== '')
      lists = { headings, blocks: null, waiting: !!preview.querySelector(':scope > .tv-deferred') }
    }
    return lists
  }

  return {
    activeIndex(scroller, preview, outline, threshold) {
      const found = listsOf(preview)
      const limit = scroller.getBoundingClientRect().top + threshold
      if (!found.waiting) return found.headings.length === 0 ? -1 : Math.max(0, lastAtOrAbove(found.headings, limit))
      if (outline.length === 0) return -1
      found.blocks ??= Array.from(preview.querySelectorAll<HTMLElement>(':scope > [data-line]'))
      const block = lastAtOrAbove(found.blocks, limit)
      if (block < 0) return 0
      return Math.max(0, lastAtMost(outline, Number(found.blocks[block].dataset.line)))
    },
    dispose() {
      observer?.disconnect()
      observer = null
      watched = null
      lists = null
    },
  }
}
