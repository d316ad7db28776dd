// jsdom has no layout observers: engines that measure with them get one that never reports, or
// one that the test drives.
import { vi } from 'vitest'

export function stubResizeObserver(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver
}

// An intersection observer that the test drives (undone by vi.unstubAllGlobals): `seen` makes
// elements intersect; `observed` holds what the last observer made watches.
export function drivenObserver() {
  const observed = new Set<Element>()
  let notify: (entries: { target: Element; isIntersecting: boolean }[]) => void = () => {}
  class FakeObserver {
    constructor(cb: typeof notify) {
      notify = cb
    }
    observe = (el: Element) => observed.add(el)
    unobserve = (el: Element) => observed.delete(el)
    disconnect = () => observed.clear()
  }
  vi.stubGlobal('IntersectionObserver', FakeObserver)
  return { observed, seen: (el: Element) => notify([{ target: el, isIntersecting: true }]) }
}
