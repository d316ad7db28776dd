// Measures, as medians over repeated runs: process start to first paint and to the page's
// bootstrap mark; resident memory (PSS) of all the application's processes after start; a
// no-op command round trip and an 8 MiB string round trip from the page. Round trips are
// compared with a baseline measured in the same page: the JSON work of the same message
// without the bridge.
import { readFileSync, readdirSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { Driver } from '../../e2e/webdriver.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

function children(pid) {
  const out = []
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (ppid === pid) out.push(Number(name))
    } catch {}
  }
  return out
}

function descendants(pid) {
  const all = [pid]
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]))
  return all
}

// Wall-clock start of a process in ms, from its start time in clock ticks since boot.
function startEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19])
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0])
  return Date.now() - uptime * 1000 + (ticks / CLK_TCK) * 1000
}

// PSS in MiB of each process, by its command name.
function pssByProcess(pids) {
  const out = []
  for (const pid of pids) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
      if (m) out.push({ name, mib: Number(m[1]) / 1024 })
    } catch {}
  }
  return out
}

// Times `batches` batches of `perBatch` sequential calls (the page's clock ticks in whole
// milliseconds); each figure is a batch's mean per call. The baseline does the page's JSON
// work of the same call and answer without the bridge.
const CALL_LOOP = `
  const [cmd, args, batches, perBatch] = arguments
  const call = async () => {
    const reply = JSON.parse(await window.__tvBridge.post(JSON.stringify({ kind: 'command', cmd, args })))
    if (!reply.ok) throw new Error(JSON.stringify(reply.error))
    return reply
  }
  const answer = JSON.stringify(await call())
  const times = []
  const base = []
  for (let b = 0; b < batches; b++) {
    let t0 = performance.now()
    for (let i = 0; i < perBatch; i++) await call()
    times.push((performance.now() - t0) / perBatch)
    t0 = performance.now()
    for (let i = 0; i < perBatch; i++) {
      JSON.parse(JSON.stringify({ kind: 'command', cmd, args }))
      JSON.parse(answer)
    }
    base.push((performance.now() - t0) / perBatch)
  }
  return { times, base }
`

async function startupRun(driver) {
  const session = await driver.session(bin, [])
  const app = children(driver.proc.pid)[0]
  const start = startEpochMs(app)
  const marks = await session.waitFor(`
    const paint = performance.getEntriesByName('first-contentful-paint')[0]
    const boot = performance.getEntriesByName('tv:bootstrap-done')[0]
    return paint && boot && { paint: performance.timeOrigin + paint.startTime, boot: performance.timeOrigin + boot.startTime }`)
  await new Promise((r) => setTimeout(r, 1500))
  const processes = pssByProcess(descendants(app))
  const memory = processes.reduce((n, p) => n + p.mib, 0)
  return { session, firstPaint: marks.paint - start, bootstrap: marks.boot - start, memory, processes }
}

const { WEBKIT_DISABLE_COMPOSITING_MODE, ...defaultEnv } = process.env
const testEnv = { ...defaultEnv, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const rows = []
for (const [label, env] of [
  ['compositing off (tests)', testEnv],
  ['default', defaultEnv],
]) {
  const driver = await Driver.start(env)
  try {
    const results = []
    for (let i = 0; i < runs; i++) {
      const r = await startupRun(driver)
      await r.session.close()
      results.push(r)
    }
    rows.push({
      label,
      firstPaint: median(results.map((r) => r.firstPaint)),
      bootstrap: median(results.map((r) => r.bootstrap)),
      memory: median(results.map((r) => r.memory)),
      processes: results.at(-1).processes,
    })
  } finally {
    await driver.stop()
  }
}

const driver = await Driver.start(testEnv)
try {
  const r = await startupRun(driver)
  const noop = await r.session.execute(CALL_LOOP, 'take_pending_open_args', {}, 21, 200)
  const big = await r.session.execute(CALL_LOOP, 'bench_echo', { text: 'x'.repeat(8 * 1024 * 1024) }, 11, 3)
  await r.session.close()

  console.log(`tovrin application benchmark, medians of ${runs} starts`)
  for (const row of rows) {
    console.log(
      `  ${row.label.padEnd(24)} first paint ${row.firstPaint.toFixed(0)} ms (${(row.firstPaint / 1000).toFixed(2)} x the 1 s goal), ` +
        `bootstrap done ${row.bootstrap.toFixed(0)} ms, memory ${row.memory.toFixed(0)} MiB PSS (${(row.memory / 250).toFixed(2)} x the 250 MB goal)`,
    )
    console.log(`    last start: ${row.processes.map((p) => `${p.name} ${p.mib.toFixed(0)}`).join(', ')}`)
  }
  const line = (name, m, goal) => {
    const t = median(m.times)
    const base = median(m.base)
    const vsBase =
      base > 0.01 ? `${(t / base).toFixed(1)} x the in-page JSON baseline of ${base.toFixed(3)} ms` : 'the in-page JSON baseline is below the page clock'
    console.log(`  ${name.padEnd(24)} ${t.toFixed(3)} ms per round trip (${(t / goal).toFixed(2)} x the ${goal} ms goal; ${vsBase})`)
  }
  line('no-op command', noop, 1)
  line('8 MiB string echo', big, 100)
} finally {
  await driver.stop()
}
