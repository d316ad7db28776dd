// Measures, as medians over repeated runs: process start to the page's first rendered frame
// and to its bootstrap mark; with a 10 KB note on the command line, process start to its text on
// the first screen and to the editor showing it; resident memory (PSS) of all the application's processes after
// start; a no-op command round trip and an 8 MiB string round trip from the page. Start-up and
// memory are compared with a bare web view window loading a trivial page from a custom scheme,
// measured in the same run; the no-op round trip with the JSON work of the same message in the
// same page without the bridge; the 8 MiB round trips with a bare echo on the same channel (a
// script message handler that returns the message as it came, no JSON, token or dispatch),
// alternating with it in the same page.
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { execFileSync, spawn } from 'node:child_process'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { benchDocument, writePicture } from '../peers/documents.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const bareBin = process.env.TOVRIN_BENCH_BARE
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
    const reply = JSON.parse(await window.__tvBridge.post(JSON.stringify({ cmd, args })))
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
      JSON.parse(JSON.stringify({ cmd, args }))
      JSON.parse(answer)
    }
    base.push((performance.now() - t0) / perBatch)
  }
  return { times, base }
`

// CPU time in ms (user and system) used so far by the given processes.
function cpuMs(pids) {
  let ticks = 0
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      ticks += Number(fields[11]) + Number(fields[12])
    } catch {}
  }
  return (ticks / CLK_TCK) * 1000
}

// One batch of `perBatch` 8 MiB round trips of one kind, timed in the page: through the bridge
// (bench_echo, with the page's work as its shell module does it: the text goes beside a small
// request and comes back beside a small answer), through the bare echo, or the page's JSON work
// alone (the request's JSON.stringify and the answer's JSON.parse).
const ECHO_BATCH = `
  const [kind, perBatch] = arguments
  const text = window.__tvBenchText
  const request = () => JSON.stringify({ cmd: 'bench_echo', args: {}, detached: ['text'] })
  const answer = JSON.stringify({ ok: true, value: null, detached: [''] })
  const calls = {
    bridge: async () => {
      const [head, value] = await window.__tvBridge.post(request(), [text])
      const reply = JSON.parse(head)
      if (!reply.ok || reply.detached[0] !== '' || value.length !== text.length) throw new Error('the bridge answered another text')
    },
    echo: async () => {
      const back = await window.webkit.messageHandlers.benchEcho.postMessage(text)
      if (back.length !== text.length) throw new Error('the bare echo answered another text')
    },
    json: async () => {
      if (!request().length || !JSON.parse(answer).ok) throw new Error('no JSON work')
    },
  }
  const t0 = performance.now()
  for (let i = 0; i < perBatch; i++) await calls[kind]()
  return (performance.now() - t0) / perBatch
`

// Alternating batches of the three kinds (the order turning each batch, so that a slow phase of
// the machine weighs on all alike) on an 8 MiB text made of `line`; per kind, each batch's mean
// wall time per call and the CPU time per call of all the application's processes.
async function echoRuns(session, appPid, line, batches, perBatch) {
  await session.execute(
    `const [line] = arguments
     window.__tvBenchText = line.repeat(Math.ceil((8 << 20) / line.length)).slice(0, 8 << 20)`,
    line,
  )
  const kinds = ['bridge', 'echo', 'json']
  const out = Object.fromEntries(kinds.map((k) => [k, { wall: [], cpu: [] }]))
  for (let b = 0; b <= batches; b++) {
    for (let i = 0; i < kinds.length; i++) {
      const kind = kinds[(i + b) % kinds.length]
      const pids = descendants(appPid)
      const cpu0 = cpuMs(pids)
      const wall = await session.execute(ECHO_BATCH, kind, perBatch)
      const cpu = (cpuMs(pids) - cpu0) / perBatch
      if (b > 0) {  // the first batch warms up
        out[kind].wall.push(wall)
        out[kind].cpu.push(cpu)
      }
    }
  }
  return out
}

async function startupRun(driver) {
  const session = await driver.session(bin, [])
  const app = children(driver.proc.pid)[0]
  const start = startEpochMs(app)
  const marks = await session.waitFor(
    `
    const frame = performance.getEntriesByName('tv:first-frame')[0]
    const boot = performance.getEntriesByName('tv:bootstrap-done')[0]
    return frame && boot && { frame: performance.timeOrigin + frame.startTime, boot: performance.timeOrigin + boot.startTime }`,
    30000,
  )
  await new Promise((r) => setTimeout(r, 1500))
  const processes = pssByProcess(descendants(app))
  const memory = processes.reduce((n, p) => n + p.mib, 0)
  return { session, firstFrame: marks.frame - start, bootstrap: marks.boot - start, memory, processes }
}

// A start with the 10 KB note of the peer benchmark: process start to the page's marks of its
// text on the first screen and of the editor showing it.
const note = join(mkdtempSync(join(tmpdir(), 'bench-note-')), 'note.md')
writePicture(join(note, '..', 'picture.png'))
writeFileSync(note, benchDocument(10_000, 'picture.png'))
async function noteRun(driver) {
  const session = await driver.session(bin, [note])
  const start = startEpochMs(children(driver.proc.pid)[0])
  const marks = await session.waitFor(
    `
    const at = (name) => performance.getEntriesByName(name)[0]
    const text = at('tv:first-text')
    const editor = at('tv:editor-shown')
    return text && editor && { text: performance.timeOrigin + text.startTime, editor: performance.timeOrigin + editor.startTime }`,
    60000,
  )
  await session.close()
  return { firstText: marks.text - start, editor: marks.editor - start }
}

// The bare window: start to its first frame (it prints the moment), and its memory after start.
function bareRun(env) {
  return new Promise((resolve, reject) => {
    const p = spawn(bareBin, [], { env, stdio: ['ignore', 'pipe', 'ignore'] })
    const start = startEpochMs(p.pid)
    let out = ''
    let seen = false
    const timer = setTimeout(() => {
      p.kill('SIGTERM')
      reject(new Error('the bare window drew no frame in 30 s'))
    }, 30000)
    p.once('error', reject)
    p.stdout.on('data', async (d) => {
      out += d
      const m = out.match(/first-frame ([\d.]+)/)
      if (!m || seen) return
      seen = true
      clearTimeout(timer)
      await new Promise((r) => setTimeout(r, 1500))
      const memory = pssByProcess(descendants(p.pid)).reduce((n, x) => n + x.mib, 0)
      p.kill('SIGTERM')
      p.once('exit', () => resolve({ firstFrame: Number(m[1]) - start, memory }))
    })
  })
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
    const bare = []
    const notes = []
    // Alternating, so that a slow phase of the machine weighs on both alike.
    for (let i = 0; i < runs; i++) {
      const r = await startupRun(driver)
      await r.session.close()
      results.push(r)
      bare.push(await bareRun(env))
      notes.push(await noteRun(driver))
    }
    rows.push({
      label,
      firstFrame: median(results.map((r) => r.firstFrame)),
      bootstrap: median(results.map((r) => r.bootstrap)),
      memory: median(results.map((r) => r.memory)),
      bareFrame: median(bare.map((r) => r.firstFrame)),
      bareMemory: median(bare.map((r) => r.memory)),
      firstText: median(notes.map((r) => r.firstText)),
      editor: median(notes.map((r) => r.editor)),
      processes: results.at(-1).processes,
    })
  } finally {
    await driver.stop()
  }
}

// Start-up figures first: they stand even when a bridge run fails.
console.log(`tovrin application benchmark, medians of ${runs} starts`)
for (const row of rows) {
  console.log(
    `  ${row.label.padEnd(24)} first frame ${row.firstFrame.toFixed(0)} ms (${(row.firstFrame / row.bareFrame).toFixed(2)} x the bare window's ` +
      `${row.bareFrame.toFixed(0)} ms; ${(row.firstFrame / 1000).toFixed(2)} x the 1 s goal), bootstrap done ${row.bootstrap.toFixed(0)} ms, ` +
      `memory ${row.memory.toFixed(0)} MiB PSS (${(row.memory / row.bareMemory).toFixed(2)} x the bare window's ${row.bareMemory.toFixed(0)} MiB; ` +
      `${(row.memory / 250).toFixed(2)} x the 250 MB goal)`,
  )
  console.log(
    `    with a 10 KB note: its text on the first screen ${row.firstText.toFixed(0)} ms (${(row.firstText / row.bareFrame).toFixed(2)} x the bare ` +
      `window's first frame), the editor showing it ${row.editor.toFixed(0)} ms (${(row.editor / row.bareFrame).toFixed(2)} x; aim 1.5 x)`,
  )
  console.log(`    last start: ${row.processes.map((p) => `${p.name} ${p.mib.toFixed(0)}`).join(', ')}`)
}
// TOVRIN_BENCH_STARTUP_ONLY=1 leaves the bridge figures out.
if (process.env.TOVRIN_BENCH_STARTUP_ONLY) process.exit(0)
const driver = await Driver.start(testEnv)
try {
  const r = await startupRun(driver)
  const appPid = children(driver.proc.pid)[0]
  // The 8 MiB batches outlast WebDriver's default script timeout of 30 s on a busy machine.
  await driver.request('POST', `/session/${r.session.id}/timeouts`, { script: 600000 })
  const noop = await r.session.execute(CALL_LOOP, 'take_pending_open_args', {}, 21, 200)
  // ASCII text, and mixed Chinese and English (a string of 16-bit characters in the page).
  await r.session.waitFor('return window.webkit.messageHandlers.benchEcho', 30000)
  const echoes = {
    ascii: await echoRuns(r.session, appPid, 'x', 11, 3),
    mixed: await echoRuns(r.session, appPid, 'Markdown 段落：编码与回写, a line of mixed text.\n', 11, 3),
  }
  await r.session.close()

  const line = (name, m, goal) => {
    const t = median(m.times)
    const base = median(m.base)
    const vsBase =
      base > 0.01 ? `${(t / base).toFixed(1)} x the in-page JSON baseline of ${base.toFixed(3)} ms` : 'the in-page JSON baseline is below the page clock'
    console.log(`  ${name.padEnd(24)} ${t.toFixed(3)} ms per round trip (${(t / goal).toFixed(2)} x the ${goal} ms goal; ${vsBase})`)
  }
  line('no-op command', noop, 1)
  for (const [name, m] of Object.entries(echoes)) {
    const [bridge, echo, json] = [m.bridge, m.echo, m.json].map((k) => median(k.wall))
    const [bridgeCpu, echoCpu] = [m.bridge, m.echo].map((k) => median(k.cpu))
    console.log(
      `  8 MiB ${name.padEnd(18)} ${bridge.toFixed(1)} ms per round trip (${(bridge / echo).toFixed(2)} x the bare echo's ${echo.toFixed(1)} ms ` +
        `on the same channel; goal 1.3 x), of which the page's JSON work ${json.toFixed(1)} ms; CPU of the application's processes ` +
        `${bridgeCpu.toFixed(0)} ms per round trip (${(bridgeCpu / echoCpu).toFixed(2)} x the bare echo's ${echoCpu.toFixed(0)} ms)`,
    )
  }
} finally {
  await driver.stop()
}
