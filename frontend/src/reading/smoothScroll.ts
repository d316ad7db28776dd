// Animated scroll of an element back to its top, cancelled by the user's wheel, touch or key.

const running = new WeakMap<HTMLElement, () => void>()

export function smoothScroll(el: HTMLElement | null | undefined): void {
  if (!el || !el.isConnected) return
  running.get(el)?.()
  const start = el.scrollTop
  if (start <= 1 || matchMedia('(prefers-reduced-motion: reduce)').matches) {
    el.scrollTop = 0
    return
  }
  const duration = Math.min(700, Math.max(320, Math.round(start * 0.5)))
  const began = performance.now()
  let frame = 0
  const stop = () => {
    cancelAnimationFrame(frame)
    el.removeEventListener('wheel', stop)
    el.removeEventListener('touchstart', stop)
    el.removeEventListener('keydown', stop)
    running.delete(el)
  }
  const step = (now: number) => {
    const t = Math.min(1, (now - began) / duration)
    el.scrollTop = Math.round(start * (1 - (1 - (1 - t) ** 3)))
    if (t < 1) frame = requestAnimationFrame(step)
    else stop()
  }
  el.addEventListener('wheel', stop, { passive: true })
  el.addEventListener('touchstart', stop, { passive: true })
  el.addEventListener('keydown', stop)
  running.set(el, stop)
  frame = requestAnimationFrame(step)
}
