// Each stage of an export leaves a performance measure ("tv-export:<stage>"), so that the page's
// share of an export can be told apart from the host's in a profile or a benchmark.
export async function timed<T>(stage: string, work: () => Promise<T>): Promise<T> {
  const start = performance.now()
  try {
    return await work()
  } finally {
    performance.measure(`tv-export:${stage}`, { start, end: performance.now() })
  }
}

// A stage whose time was summed over many short waits, recorded as one measure ending now.
export function recordStage(stage: string, duration: number): void {
  const end = performance.now()
  performance.measure(`tv-export:${stage}`, { start: Math.max(0, end - duration), end })
}

// Runs `work` and adds its time to `into[key]`.
export async function addTime<T, K extends string>(into: Record<K, number>, key: K, work: () => Promise<T>): Promise<T> {
  const start = performance.now()
  try {
    return await work()
  } finally {
    into[key] += performance.now() - start
  }
}
