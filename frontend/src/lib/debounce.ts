export interface Debounced<A extends unknown[]> {
  (...args: A): void
  // Drops the pending run, if any.
  cancel(): void
  // Runs the pending run now, if any.
  flush(): void
}

// Each call cancels the pending run and schedules `fn` with that call's arguments after `delayMs`.
export function makeDebounced<A extends unknown[]>(fn: (...args: A) => void, delayMs: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null
  let pending: A | null = null
  const cancel = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
    pending = null
  }
  const flush = () => {
    const args = pending
    cancel()
    if (args) fn(...args)
  }
  const debounced = (...args: A) => {
    cancel()
    pending = args
    timer = setTimeout(flush, delayMs)
  }
  return Object.assign(debounced, { cancel, flush })
}

// Runs `fn` in the task after the next frame: calls before it runs are one run (with the last
// call's arguments), so that work following each keystroke neither delays that keystroke's frame
// nor runs once per key when keys come faster than frames.
export function makeAfterNextFrame<A extends unknown[]>(fn: (...args: A) => void): Debounced<A> {
  let frame: number | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let pending: A | null = null
  const cancel = () => {
    if (frame !== null) cancelAnimationFrame(frame)
    if (timer !== null) clearTimeout(timer)
    frame = timer = pending = null
  }
  const flush = () => {
    const args = pending
    cancel()
    if (args) fn(...args)
  }
  const scheduled = (...args: A) => {
    pending = args
    if (frame !== null || timer !== null) return
    frame = requestAnimationFrame(() => {
      frame = null
      timer = setTimeout(flush, 0)
    })
  }
  return Object.assign(scheduled, { cancel, flush })
}
