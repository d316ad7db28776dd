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
