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
