// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { clearFindHighlights, drawFindRanges, findRanges } from './find'

function area(html: string): HTMLElement {
  const el = document.createElement('div')
  el.innerHTML = html
  return el
}

describe('rich-text find ranges', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('finds a match across bold and plain text as one range without touching the document', () => {
    const el = area('<p>say he<strong>ll</strong>o and <em>HELLO</em></p><script>hello</script>')
    const before = el.innerHTML
    const ranges = findRanges(el, 'hello', false)
    expect(ranges.map((r) => r.toString())).toEqual(['hello', 'HELLO'])
    expect(ranges[0].startContainer).not.toBe(ranges[0].endContainer)
    expect(findRanges(el, 'HELLO', true).map((r) => r.toString())).toEqual(['HELLO'])
    expect(el.innerHTML).toBe(before)
  })

  it('keeps a match that ends at a node boundary inside that node, and stops at 2,000', () => {
    const el = area('<p><b>ab</b>cd</p>')
    const [range] = findRanges(el, 'ab', false)
    expect([range.endContainer.textContent, range.endOffset]).toEqual(['ab', 2])
    const many = area(`<p>${'x <b>x</b> '.repeat(1250)}</p>`)
    expect(findRanges(many, 'x', false)).toHaveLength(2000)
    expect(findRanges(many, '', false)).toEqual([])
  })

  it('draws all ranges and the clamped current one, and does nothing without a registry', () => {
    const ranges = findRanges(area('<p>a a a</p>'), 'a', false)
    expect(drawFindRanges(ranges, 0)).toBe(-1)
    const store = new Map<string, { ranges: Range[] }>()
    vi.stubGlobal('CSS', { highlights: store })
    vi.stubGlobal(
      'Highlight',
      class {
        ranges: Range[]
        constructor(...r: Range[]) {
          this.ranges = r
        }
      },
    )
    expect(drawFindRanges(ranges, 9)).toBe(2)
    expect(store.get('tv-find')?.ranges).toHaveLength(3)
    expect(store.get('tv-find-cur')?.ranges).toEqual([ranges[2]])
    clearFindHighlights()
    expect(store.size).toBe(0)
  })
})
