// @vitest-environment jsdom
// The split preview follows the source's scrolling and the arrival of its pieces, but not once
// it was scrolled on its own, until the source scrolls again.
import type { EditorView } from '@codemirror/view'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// Where the source's position puts the preview.
let target = 0
const follow = vi.fn()
vi.mock('./previewScrollSync', () => ({ createPreviewScrollSync: () => ({ follow, invalidate: () => {} }) }))
const { useSplitScrollSync } = await import('./useSplitScrollSync')

// An element whose scroll position can be set (jsdom lays nothing out).
function scroller() {
  const el = document.createElement('div')
  let top = 0
  Object.defineProperty(el, 'scrollTop', { get: () => top, set: (v: number) => (top = v) })
  document.body.append(el)
  return Object.assign(el, {
    moveTo(v: number) {
      top = v
      el.dispatchEvent(new Event('scroll'))
    },
  })
}

describe('the split preview following the source', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] }))
  afterEach(() => {
    vi.useRealTimers()
    follow.mockReset()
    document.body.replaceChildren()
  })

  it('stays where it was scrolled on its own while pieces arrive, and follows again with the source', () => {
    const source = scroller()
    const pane = scroller()
    follow.mockImplementation(() => (pane.scrollTop = target))
    const sync = useSplitScrollSync(() => ({}) as EditorView, () => pane, () => true)
    sync.followScroller(source)
    const frame = () => vi.advanceTimersToNextFrame()

    // The source scrolls: the preview follows, once per frame; its own scroll event that follows
    // leaves it following, so arriving pieces put it right again.
    target = 400
    source.moveTo(300)
    source.moveTo(310)
    frame()
    expect(follow).toHaveBeenCalledTimes(1)
    pane.moveTo(400)
    sync.invalidate(true)
    frame()
    expect(follow).toHaveBeenCalledTimes(2)

    // Scrolled on its own, it stays put when pieces arrive.
    pane.moveTo(5000)
    sync.invalidate(true)
    frame()
    expect(follow).toHaveBeenCalledTimes(2)
    expect(pane.scrollTop).toBe(5000)

    // The source scrolls again: the preview follows it and the pieces that arrive.
    target = 800
    source.moveTo(600)
    frame()
    expect(pane.scrollTop).toBe(800)
    sync.invalidate(true)
    frame()
    expect(follow).toHaveBeenCalledTimes(4)

    // Gone with the engine: nothing follows any more.
    sync.dispose()
    source.moveTo(900)
    frame()
    expect(follow).toHaveBeenCalledTimes(4)
  })
})
