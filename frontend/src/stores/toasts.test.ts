import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useToastsStore } from './toasts'

describe('toast queue', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
  })
  afterEach(() => vi.useRealTimers())

  const view = () => useToastsStore().items.map((i) => `${i.kind}:${i.text}×${i.count}`)

  it.each([
    ['success', 2000],
    ['info', 2600],
    ['error', 5000],
    ['warning', 2600],
  ])('a %s toast stays %i ms', (kind, ms) => {
    useToastsStore().showToast('x', kind)
    vi.advanceTimersByTime(ms - 1)
    expect(view()).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(view()).toEqual([])
  })

  it('merges identical requests and stays until five seconds after the last', () => {
    const toasts = useToastsStore()
    toasts.showToast('boom', 'error')
    vi.advanceTimersByTime(2000)
    toasts.showToast('boom', 'error')
    vi.advanceTimersByTime(2000)
    toasts.showToast('boom', 'error')
    toasts.showToast('boom', 'info') // other kind: its own toast
    expect(view()).toEqual(['error:boom×3', 'info:boom×1'])
    vi.advanceTimersByTime(4999)
    expect(view()).toEqual(['error:boom×3'])
    vi.advanceTimersByTime(1)
    expect(view()).toEqual([])
  })

  it('replaces a toast of the same key in place, its time starting again', () => {
    const toasts = useToastsStore()
    toasts.showToast('字号 15px', 'info', 'font-size')
    toasts.showToast('other', 'info')
    vi.advanceTimersByTime(2000)
    toasts.showToast('字号 16px', 'info', 'font-size')
    toasts.showToast('字号 17px', 'info', 'font-size')
    expect(view()).toEqual(['info:字号 17px×1', 'info:other×1'])
    vi.advanceTimersByTime(2599)
    expect(view()).toEqual(['info:字号 17px×1'])
  })

  it('keeps at most three, pushing out the oldest at once', () => {
    const toasts = useToastsStore()
    for (const text of ['a', 'b', 'c', 'd']) toasts.showToast(text, 'error')
    expect(view()).toEqual(['error:b×1', 'error:c×1', 'error:d×1'])
    // The pushed-out toast's timer is gone: a new "a" is a fresh toast with count 1.
    toasts.showToast('a', 'error')
    expect(view()).toEqual(['error:c×1', 'error:d×1', 'error:a×1'])
  })

  it('removes a clicked toast by its latest seq, and clear empties the queue', () => {
    const toasts = useToastsStore()
    toasts.showToast('a')
    const first = toasts.items[0].seq
    toasts.showToast('a')
    toasts.dismiss(first) // the merged toast took a new seq
    expect(view()).toEqual(['info:a×2'])
    toasts.dismiss(toasts.items[0].seq)
    expect(view()).toEqual([])
    toasts.showToast('b')
    toasts.clear()
    expect(view()).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
  })
})
