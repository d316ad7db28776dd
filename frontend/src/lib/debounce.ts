export interface Debounced<A extends unknown[]> {
  (...args: A): void
  // Drops the pending run, if any.
  cancel(): void
}

// Each call cancels the pending run and schedules `fn` with that call's arguments after `delayMs`.
export function makeDebounced<A extends unknown[]>(fn: (...args: A) => void, delayMs: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null
  const cancel = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
  const debounced = (...args: A) => {
    cancel()
    timer = setTimeout(() => {
      timer = null
      fn(...args)
    }, delayMs)
  }
  return Object.assign(debounced, { cancel })
}
