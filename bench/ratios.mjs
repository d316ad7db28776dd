// Reads Google Benchmark JSON (from stdin) and prints each benchmark against its baseline.
// A benchmark names its baselines with the label "vs:<baseline name>[,<baseline name>…]".
let input = ''
process.stdin.on('data', (d) => (input += d))
process.stdin.on('end', () => {
  // Statistics of a counter whose runs were all 0 come out as NaN, which JSON cannot carry.
  const json = input.replace(/:\s*-?(nan|NaN|inf|Infinity)\b/g, ': null')
  const runs = JSON.parse(json).benchmarks.filter((b) => b.run_type !== 'aggregate' || b.aggregate_name === 'median')
  const byName = new Map(runs.map((b) => [b.run_name ?? b.name, b]))
  for (const b of runs) {
    const label = b.label ?? ''
    const name = b.run_name ?? b.name
    const line = `${name.padEnd(48)} ${b.real_time.toFixed(3).padStart(12)} ${b.time_unit}`
    if (!label.startsWith('vs:')) {
      console.log(line)
      continue
    }
    const ratios = label
      .slice(3)
      .split(',')
      .map((baseName) => {
        const base = byName.get(baseName)
        return base ? `${(b.real_time / base.real_time).toFixed(2)}x ${baseName}` : `baseline missing (${baseName})`
      })
    console.log(`${line}   ${ratios.join('   ')}`)
  }
})
