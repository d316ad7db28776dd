import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { useReadingPosition } from './useReadingPosition'
import type { ScrollAnchor } from './anchors'

// A scroller with a layout jsdom lacks: its content height is set by the test, and scrollTop is
// clamped to it as a browser does.
function fakeScroller(clientHeight = 200) {
  const el = document.createElement('div')
  let content = 0
  let top = 0
  Object.defineProperties(el, {
    clientHeight: { get: () => clientHeight },
    scrollHeight: { get: () => Math.max(content, clientHeight) },
    scrollTop: {
      get: () => top,
      set: (v: number) => (top = Math.max(0, Math.min(v, Math.max(content, clientHeight) - clientHeight))),
    },
  })
  return {
    el,
    // The rendering arrives (or grows): lines with their source line numbers and a height.
    render(lines: number, height: number) {
      el.innerHTML = Array.from({ length: lines }, (_, i) => `<p data-line="${i}">${i}</p>`).join('')
      content = height
    },
    atEnd: () => Math.max(content, clientHeight) - clientHeight - top <= 4,
  }
}

const END: ScrollAnchor = { line: Number.MAX_SAFE_INTEGER, yOffset: 0, doc: '/d/long.md', atEnd: true }

describe('the reading position kept across a switch to the reading view', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function setup() {
    const s = fakeScroller()
    const position = useReadingPosition({
      readScroll: ref(s.el),
      view: () => undefined,
      previewPane: () => null,
      docPath: () => '/d/long.md',
      split: () => false,
      reading: () => true,
    })
    position.switched()
    return { s, position }
  }

  it('opens at the end once the rendering arrives, however late', () => {
    const { s, position } = setup()
    position.restoreInReading(END)
    // Nothing rendered yet: an empty scroller is "at its end" but must not count as restored.
    vi.advanceTimersByTime(1000)
    s.render(400, 12000)
    vi.advanceTimersByTime(120)
    expect(s.el.scrollTop).toBeGreaterThan(0)
    expect(s.atEnd()).toBe(true)
  })

  it('puts the end back when shown pieces make the rendering taller', () => {
    const { s, position } = setup()
    s.render(400, 8000)
    position.restoreInReading(END)
    expect(s.atEnd()).toBe(true)
    // Placeholders near the end turn into their real, taller pieces.
    s.render(400, 9500)
    expect(s.atEnd()).toBe(false)
    position.scheduleReapply()
    vi.advanceTimersByTime(300)
    expect(s.atEnd()).toBe(true)
  })

  it('leaves the view where the user scrolled it', () => {
    const { s, position } = setup()
    s.render(400, 8000)
    position.restoreInReading(END)
    vi.advanceTimersByTime(10)
    s.el.scrollTop = 100
    position.markUserScroll()
    s.render(400, 9500)
    position.scheduleReapply()
    vi.advanceTimersByTime(300)
    expect(s.el.scrollTop).toBe(100)
  })
})
