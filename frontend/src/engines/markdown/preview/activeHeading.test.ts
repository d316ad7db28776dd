import { describe, expect, it } from 'vitest'
import { createHeadingLocator } from './activeHeading'

// A preview whose blocks sit 100 px apart, scrolled by `scroll` px; every position read counts.
function laidOut(html: string, scroll: number) {
  const scroller = document.createElement('div')
  const preview = document.createElement('div')
  preview.className = 'md-editor-preview'
  preview.innerHTML = html
  scroller.append(preview)
  const reads = { n: 0 }
  const all = [...preview.querySelectorAll<HTMLElement>('*')]
  all.forEach((el, i) => {
    el.getBoundingClientRect = () => {
      reads.n++
      return { top: i * 100 - scroll } as DOMRect
    }
  })
  scroller.getBoundingClientRect = () => ({ top: 0 }) as DOMRect
  return { scroller, preview, reads }
}

describe('the active heading', () => {
  const headings = Array.from({ length: 1000 }, (_, i) => `<h2 data-line="${i * 2 + 1}">H ${i}</h2>`).join('')

  it('is the last heading at or above the top, found with a few position reads', () => {
    const locator = createHeadingLocator()
    for (const [scroll, index] of [[0, 0], [12, 0], [112, 1], [50_000, 500], [99_999_999, 999]]) {
      const { scroller, preview, reads } = laidOut(headings, scroll)
      expect(locator.activeIndex(scroller, preview, [], 12)).toBe(index)
      expect(reads.n).toBeLessThanOrEqual(12)
    }
    const { scroller, preview } = laidOut('<h1> </h1><p>no heading</p>', 0)
    expect(locator.activeIndex(scroller, preview, [], 12)).toBe(-1)
  })

  it('counts by the outline while pieces wait as placeholders', () => {
    const locator = createHeadingLocator()
    const html = '<h1 data-line="1">A</h1><p data-line="3">x</p><div class="tv-deferred" data-line="5"></div><p data-line="40">y</p>'
    // Headings of the outline at lines 1, 5 (inside the placeholder) and 20.
    const lines = [1, 5, 20].map((line) => ({ line }))
    expect(locator.activeIndex(laidOut(html, 0).scroller, laidOut(html, 0).preview, lines, 12)).toBe(0)
    const at = (scroll: number) => {
      const { scroller, preview } = laidOut(html, scroll)
      return locator.activeIndex(scroller, preview, lines, 12)
    }
    expect(at(205)).toBe(1)
    expect(at(305)).toBe(2)
    expect(at(0)).toBe(0)
    expect(locator.activeIndex(laidOut(html, 0).scroller, laidOut(html, 0).preview, [], 12)).toBe(-1)
  })
})
