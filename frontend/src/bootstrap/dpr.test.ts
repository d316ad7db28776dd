import { describe, expect, it } from 'vitest'
import { watchDevicePixelRatio } from './dpr'

// A window whose ratio the test sets, with media queries that record their listeners.
function fakeWindow(ratio: number) {
  const queries: { media: string; listeners: Set<() => void> }[] = []
  const win = {
    devicePixelRatio: ratio,
    document,
    matchMedia(media: string) {
      const q = { media, listeners: new Set<() => void>() }
      queries.push(q)
      return {
        addEventListener: (_: string, l: () => void) => q.listeners.add(l),
        removeEventListener: (_: string, l: () => void) => q.listeners.delete(l),
      }
    },
  }
  return { win, queries }
}

const dpr = () => document.documentElement.style.getPropertyValue('--tv-dpr')

describe('watchDevicePixelRatio', () => {
  it('writes the ratio and follows a change to the query of the new ratio', () => {
    const { win, queries } = fakeWindow(1.5)
    watchDevicePixelRatio(win as unknown as Window)
    expect(dpr()).toBe('1.5')
    expect(queries.map((q) => q.media)).toEqual(['(resolution: 1.5dppx)'])

    win.devicePixelRatio = 2
    ;[...queries[0].listeners].forEach((l) => l())
    expect(dpr()).toBe('2')
    expect(queries[0].listeners.size).toBe(0)
    expect(queries[1].media).toBe('(resolution: 2dppx)')
    expect(queries[1].listeners.size).toBe(1)
  })

  it('uses 1 when the ratio is absent or 0', () => {
    watchDevicePixelRatio(fakeWindow(0).win as unknown as Window)
    expect(dpr()).toBe('1')
  })
})
