// Capturing and restoring a scroller's offset. A restore retries on later frames while the
// content is still growing; a newer generation (another restore, an outline or search jump)
// cancels it.

let generation = 0

export function newScrollGeneration(): number {
  return ++generation
}

// The offset, or 0 when the scroller is at most 2 px from the top.
export function captureScrollTop(el: HTMLElement | null | undefined): number {
  const top = el?.scrollTop ?? 0
  return top > 2 ? top : 0
}

export function restoreScrollTop(getScroller: () => HTMLElement | null | undefined, offset: number, tries = 4): void {
  if (!Number.isFinite(offset) || offset <= 0) return
  const mine = newScrollGeneration()
  let left = tries
  const step = () => {
    if (mine !== generation || left <= 0) return
    left--
    const el = getScroller()
    if (el) {
      el.scrollTop = offset
      if (Math.abs(el.scrollTop - offset) <= 2) return
    }
    requestAnimationFrame(step)
  }
  requestAnimationFrame(step)
}
