// Focus dimming of a rendered view: every direct child of the container except the one under
// the pointer gets `tv-focus-dim`. Evaluated at most once per animation frame.

export interface ReadingFocus {
  setOn(on: boolean): void
  setPoint(x: number, y: number): void
  refresh(): void
  dispose(): void
}

export function createReadingFocus(container: () => HTMLElement | null | undefined): ReadingFocus {
  let on = false
  let point: { x: number; y: number } | null = null
  let current: Element | null = null
  let frame = 0

  const childAt = (root: HTMLElement, x: number, y: number): Element | null => {
    for (let el = document.elementFromPoint(x, y); el; el = el.parentElement) {
      if (el.parentElement === root) return el
    }
    return null
  }

  const evaluate = () => {
    frame = 0
    const root = container()
    if (!root) return
    if (!on || !point) {
      for (const child of Array.from(root.children)) child.classList.remove('tv-focus-dim')
      current = null
      return
    }
    const hit = childAt(root, point.x, point.y)
    if (hit) current = hit
    for (const child of Array.from(root.children)) child.classList.toggle('tv-focus-dim', child !== current)
  }

  const schedule = () => {
    if (!frame) frame = requestAnimationFrame(evaluate)
  }

  return {
    setOn(next) {
      on = next
      schedule()
    },
    setPoint(x, y) {
      point = { x, y }
      schedule()
    },
    refresh: schedule,
    dispose() {
      if (frame) cancelAnimationFrame(frame)
      frame = 0
      on = false
      point = null
      evaluate()
    },
  }
}
