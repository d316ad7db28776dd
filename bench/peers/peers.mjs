// Start-up, idle, memory, open and keystroke figures of Tovrin, a bare WebKitGTK window and the
// Markdown editors of Debian, every program seen through one detector: the X server's root image
// (rootwatch) and the scheduler's account of its process tree.
//   shown   = the last change of the root image outside a 64×72 box (a caret blinking, a mascot
//             breathing) that leaves something other than the empty screen;
//   CPU until shown = the tree's time on a CPU from launch to the sample at or after shown;
//   settled = shown, and from then on the tree's demand (time on a CPU plus time waiting
//             runnable for one, from /proc/<pid>/task/<tid>/schedstat, so that a starved process
//             does not pass for an idle one) stays under its allowance for QUIET_MS. The allowance
//             of each 100 ms is BASE_SHARE of one core plus twice the program's own idle demand
//             (measured once first, with its configuration and cache then kept for the returning user's starts).
// Programs run in interleaved rounds; medians are printed beside each figure's aim, with ratios
// against the bare window (start, memory) or Tovrin (open, keystroke). Run under Xvfb
// (bench/peers/run.sh).
// PEERS_CASES picks cases (start, first, memory, idle, open, key; default all); PEERS_OPEN picks
// open sizes ("100 KB,8 MiB"); PEERS_PROGRAMS picks programs by name ("Tovrin before,Tovrin");
// PEERS_TOVRIN_BEFORE adds a second Tovrin binary (main's) as
// "Tovrin before"; PEERS_FRAMES=<folder> keeps every changed root image of each start;
// PEERS_SHOTS=<folder> keeps the root image at each settle, to check the detector by eye.
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'
import { benchDocument, writePicture } from './documents.mjs'

const QUIET_MS = 1000
const SAMPLE_MS = 100
// A change within this box is an idle animation, not the program drawing.
const IDLE_W = 64
const IDLE_H = 72
const BASE_SHARE = 0.1
const IDLE_MEASURE_MS = 5000
const MEMORY_AFTER_MS = 3000
const CASES = new Set((process.env.PEERS_CASES || 'start,first,memory,idle,open,key').split(',').map((c) => c.trim()))
const OPEN_SIZES = process.env.PEERS_OPEN ? new Set(process.env.PEERS_OPEN.split(',').map((s) => s.trim())) : null
const PROGRAMS = process.env.PEERS_PROGRAMS ? new Set(process.env.PEERS_PROGRAMS.split(',').map((s) => s.trim())) : null
const CAP_MS = Number(process.env.PEERS_CAP_S || 60) * 1000
const ROUNDS = Number(process.env.PEERS_ROUNDS || 3)
const watcher = process.env.PEERS_ROOTWATCH
const shots = process.env.PEERS_SHOTS
const frames = process.env.PEERS_FRAMES
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'peers-'))

// Programs: how to start each with a file (the bare window shows its own trivial page).
const programs = [
  { name: 'bare WebKit', argv: () => [process.env.PEERS_BARE], opens: false },
  { name: 'Tovrin before', argv: (file) => [process.env.PEERS_TOVRIN_BEFORE, file], opens: true },
  { name: 'Tovrin', argv: (file) => [process.env.PEERS_TOVRIN, file], opens: true },
  { name: 'ghostwriter', argv: (file) => ['ghostwriter', file], opens: true, peer: true },
  { name: 'retext', argv: (file) => ['retext', file], opens: true, peer: true },
  { name: 'apostrophe', argv: (file) => ['apostrophe', file], opens: true, peer: true },
].filter((p) => {
  if (PROGRAMS && !PROGRAMS.has(p.name)) return false
  const cmd = p.argv('x')[0]
  return cmd && (path.isAbsolute(cmd) ? fs.existsSync(cmd) : which(cmd))
})

function which(cmd) {
  return spawnSync('sh', ['-c', 'command -v "$1"', 'sh', cmd]).status === 0
}

const sizes = [
  ['10 KB', 10_000],
  ['100 KB', 100_000],
  ['1 MB', 1_000_000],
  ['4 MB', 4_000_000],
  ['8 MiB', 8 * 1024 * 1024],
]
writePicture(path.join(work, 'picture.png'))
const files = Object.fromEntries(
  sizes.map(([label, bytes]) => {
    const file = path.join(work, `doc-${bytes}.md`)
    fs.writeFileSync(file, benchDocument(bytes, 'picture.png'))
    return [label, file]
  }),
)

// The root watcher: a stream of (time, hash, changed box) changes.
function startWatcher(frameFolder) {
  const child = spawn(watcher, frameFolder ? [frameFolder] : [], { stdio: ['pipe', 'pipe', 'inherit'] })
  const changes = []
  const lines = readline.createInterface({ input: child.stdout })
  lines.on('line', (line) => {
    const [t, h, box] = line.split(' ')
    const [w, bh] = box.split('x').map(Number)
    changes.push({ t: Number(t), h, box, small: w <= IDLE_W && bh <= IDLE_H })
  })
  return { changes, stop: () => child.stdin.end() }
}

function descendants(root) {
  const parent = new Map()
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {}
  }
  const out = [root]
  for (let i = 0; i < out.length; ++i) for (const [pid, ppid] of parent) if (ppid === out[i]) out.push(pid)
  return out
}

// The scheduler's account of a process tree, thread by thread (threads come and go during a
// start: each one's time counts from when it is first seen). `fields` picks what is summed:
// [0] time on a CPU, [1] time waiting runnable, in ns.
function schedAccount(root, fields) {
  const last = new Map()
  let total = 0
  return () => {
    for (const pid of descendants(root)) {
      let tids
      try {
        tids = fs.readdirSync(`/proc/${pid}/task`)
      } catch {
        continue
      }
      for (const tid of tids) {
        try {
          const values = fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ').map(Number)
          const now = fields.reduce((sum, f) => sum + values[f], 0)
          total += Math.max(0, now - (last.get(tid) ?? 0))
          last.set(tid, now)
        } catch {}
      }
    }
    return total / 1e6 // ms
  }
}

function pssMiB(pids) {
  let kb = 0
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))
      if (m) kb += Number(m[1])
    } catch {}
  }
  return kb / 1024
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Waits for shown and settled (see the top of the file); answers both in epoch ms, or null
// when the cap came first.
async function settle(child, watch, t0, empty, allowanceMs) {
  const demand = schedAccount(child.pid, [0, 1])
  const cpu = schedAccount(child.pid, [0])
  // The tree's CPU time at each sample, to read it at the moment the screen was shown.
  const cpuAt = [[t0, 0]]
  let before = demand()
  let at = Date.now()
  let busyUntil = t0
  for (;;) {
    await sleep(SAMPLE_MS)
    const now = Date.now()
    if (now - t0 > CAP_MS) return null
    cpuAt.push([now, cpu()])
    const used = demand()
    if (used - before > allowanceMs * ((now - at) / SAMPLE_MS)) busyUntil = now
    before = used
    at = now
    const shown = watch.changes.findLast((c) => !c.small && c.t > t0)
    if (!shown || shown.h === empty) continue
    const settled = Math.max(shown.t, busyUntil)
    if (now - settled >= QUIET_MS) return { shown: shown.t, settled, cpuShown: cpuAt.find(([t]) => t >= shown.t)[1] }
  }
}

async function stop(child) {
  const pids = descendants(child.pid)
  for (const pid of pids.reverse()) {
    try {
      process.kill(pid, 'SIGTERM')
    } catch {}
  }
  await sleep(300)
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL')
    } catch {}
  }
  await sleep(700)
}

// The share of one core (in %) the tree used over `ms`, from its CPU time alone.
async function cpuShare(pid, ms) {
  const cpu = schedAccount(pid, [0])
  const before = cpu()
  await sleep(ms)
  return ((cpu() - before) / ms) * 100
}

let emptyScreen = null
// The program under measurement, ended with the script if the script is stopped.
let running = null
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => {
    if (running) for (const pid of descendants(running.pid)) try { process.kill(pid, 'SIGKILL') } catch {}
    process.exit(1)
  })

// The folders a program keeps between its starts: its configuration and its cache.
const KEPT_FOLDERS = ['config', 'cache']
const copyKept = (from, to) => {
  for (const folder of KEPT_FOLDERS)
    if (fs.existsSync(path.join(from, folder)))
      // Sockets a session leaves there (WebKit's accessibility proxy) are not kept.
      fs.cpSync(path.join(from, folder), path.join(to, folder), { recursive: true, filter: (f) => !fs.lstatSync(f).isSocket() })
}

// One launch with its own configuration and cache folders: `config` (a folder holding both,
// copied in) for a returning user, else empty. Measures shown and settled, then what the case asks for.
async function launch(program, file, { config = null, keep = null, memory = false, idle = false, keystroke = false, key = '', frameFolder = null, calibrate = false } = {}) {
  const home = fs.mkdtempSync(path.join(work, 'home-'))
  if (config) copyKept(config, home)
  if (frameFolder) fs.mkdirSync(frameFolder, { recursive: true })
  const watch = startWatcher(frameFolder)
  // The screen must be empty again (the last program's window gone) before the clock starts.
  for (let waited = 0; watch.changes.length === 0 || (emptyScreen && watch.changes.at(-1).h !== emptyScreen); waited += 20) {
    if (waited > 10_000) throw new Error('the screen did not return to empty')
    await sleep(20)
  }
  emptyScreen ??= watch.changes[0].h
  const [cmd, ...args] = program.argv(file)
  const t0 = Date.now()
  const child = spawn(cmd, args, {
    stdio: 'ignore',
    // QtWebEngine (ghostwriter's preview) refuses its sandbox when run as root, as here.
    env: { ...process.env, QTWEBENGINE_DISABLE_SANDBOX: '1', XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'), XDG_DATA_HOME: path.join(home, 'data') },
  })
  running = child
  const result = {}
  try {
    if (calibrate) return await idleDemand(child, watch, t0)
    const allowance = BASE_SHARE * SAMPLE_MS + 2 * (program.idleDemand ?? 0)
    const seen = await settle(child, watch, t0, emptyScreen, allowance)
    if (shots) spawnSync('import', ['-window', 'root', path.join(shots, `${key}-${program.name}-${Date.now()}.png`.replace(/ /g, '_'))])
    result.shown = seen ? seen.shown - t0 : null
    result.settled = seen ? seen.settled - t0 : null
    result.cpuShown = seen ? seen.cpuShown : null
    // What kept a capped launch from settling: its last changes of the screen.
    if (!seen) result.lastChanges = watch.changes.slice(-4).map((c) => `${Math.round(c.t - t0)}:${c.box}`)
    if (seen && memory) {
      await sleep(MEMORY_AFTER_MS)
      result.pss = pssMiB(descendants(child.pid))
    }
    if (seen && idle) result.idle = await cpuShare(child.pid, IDLE_MEASURE_MS)
    if (seen && keystroke) {
      // No window manager: the key goes to the window under the pointer, in the text area.
      spawnSync('xdotool', ['mousemove', '600', '400'])
      await sleep(QUIET_MS)
      const before = watch.changes.length
      const tk = Date.now()
      spawnSync('xdotool', ['type', '--delay', '0', 'x'])
      const deadline = tk + 10_000
      const drawn = () => watch.changes.slice(before).find((c) => !c.small)
      while (!drawn() && Date.now() < deadline) await sleep(5)
      result.key = drawn() ? drawn().t - tk : null
    }
  } finally {
    watch.stop()
    await stop(child)
    if (keep) copyKept(home, keep)
  }
  return result
}

// A program's own idle demand: ms per SAMPLE_MS in the least busy of up to twenty one-second
// windows once its screen has been still (idle animations aside) for 3 s, so that start-up work
// still running unseen (long on a loaded machine) is not taken for idle; a window with next to
// no demand ends the search.
async function idleDemand(child, watch, t0) {
  for (;;) {
    await sleep(100)
    if (Date.now() - t0 > CAP_MS) return null
    const last = watch.changes.findLast((c) => !c.small)
    if (last && last.t > t0 && last.h !== emptyScreen && Date.now() - last.t >= 3000) break
  }
  const demand = schedAccount(child.pid, [0, 1])
  let least = Infinity
  let before = demand()
  for (let i = 0; i < 20 && least > 5; ++i) {
    await sleep(1000)
    const now = demand()
    least = Math.min(least, now - before)
    before = now
  }
  return (least * SAMPLE_MS) / 1000
}

const median = (xs) => {
  const v = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b)
  if (v.length < xs.length / 2 || v.length === 0) return null
  return v[Math.floor((v.length - 1) / 2)]
}

const cases = [
  ...(CASES.has('start') || CASES.has('memory') || CASES.has('idle')
    ? [{ key: 'start', label: 'start with a 10 KB file, returning user', file: files['10 KB'], returning: true, memory: CASES.has('memory'), idle: CASES.has('idle'), all: true }]
    : []),
  ...(CASES.has('first') ? [{ key: 'first', label: 'start with a 10 KB file, first run', file: files['10 KB'], all: true }] : []),
  ...(CASES.has('open')
    ? sizes
        .slice(1)
        .filter(([label]) => !OPEN_SIZES || OPEN_SIZES.has(label))
        .map(([label]) => ({ key: `open ${label}`, label: `open ${label}`, file: files[label], returning: true, memory: CASES.has('memory') }))
    : []),
  ...(CASES.has('key') ? [{ key: 'key', label: 'keystroke → screen, 1 MB', file: files['1 MB'], returning: true, keystroke: true }] : []),
]
// The first run of each program: its idle demand, and the configuration and cache it leaves for
// the returning user's starts (settings written, once-only tips seen, drawings kept).
for (const program of programs) {
  program.config = path.join(work, `config-${program.name.replace(/ /g, '_')}`)
  fs.mkdirSync(program.config)
  const idle = await launch(program, files['10 KB'], { calibrate: true, keep: program.config })
  program.idleDemand = idle ?? 0
  process.stderr.write(`idle ${program.name}: ${idle === null ? 'not still within the cap' : `${idle.toFixed(2)} ms demand per ${SAMPLE_MS} ms`}\n`)
}
const samples = {}
for (let round = 0; round < ROUNDS; ++round) {
  for (const c of cases) {
    for (const program of programs) {
      if (!c.all && !program.opens) continue
      const frameFolder = frames && c.key === 'start' ? path.join(frames, `${program.name.replace(/ /g, '_')}-${round + 1}`) : null
      const r = await launch(program, c.file, { ...c, config: c.returning ? program.config : null, frameFolder })
      ;((samples[c.key] ??= {})[program.name] ??= []).push(r)
      process.stderr.write(`round ${round + 1} ${c.label} ${program.name}: ${JSON.stringify(r)}\n`)
    }
  }
}

// ---- the table ----------------------------------------------------------------------------

const cap = `> ${CAP_MS / 1000} s`
const fmtMs = (v) => (v === null ? cap : `${Math.round(v)} ms`)
const fmtMiB = (v) => (v === null ? '–' : `${Math.round(v)} MiB`)
const fmtShare = (v) => (v === null ? '–' : `${v.toFixed(1)} %`)
const medianOf = (key, name, field) => (samples[key]?.[name] ? median(samples[key][name].map((r) => r[field] ?? null)) : undefined)
const peers = programs.filter((p) => p.peer)

// An aim: its text and the bounds it sets from the medians by program, each as (name, value,
// times): Tovrin meets it at or under `times` × `value` for every bound.
const aims = {
  fastestPeer: (bareTimes) => ({
    text: `≤ the fastest peer${bareTimes ? ` and ≤ ${bareTimes}× the bare window` : ''}`,
    bounds: (per) => {
      const fastest = peers.map((p) => [p.name, per[p.name]]).filter(([, v]) => v).sort((a, b) => a[1] - b[1])[0]
      return [...(fastest ? [[fastest[0], fastest[1], 1]] : []), ...(bareTimes && per['bare WebKit'] ? [['bare', per['bare WebKit'], bareTimes]] : [])]
    },
  }),
  medianPeer: (times) => ({
    text: `≤ ${times}× the median peer`,
    bounds: (per) => {
      const values = peers.map((p) => per[p.name]).filter((v) => v)
      return values.length ? [['the median peer', median(values), times]] : []
    },
  }),
  peer: (name) => ({ text: `≤ ${name}`, bounds: (per) => (per[name] ? [[name, per[name], 1]] : []) }),
  bareTimes: (times) => ({ text: `≤ ${times}× the bare window`, bounds: (per) => (per['bare WebKit'] ? [['bare', per['bare WebKit'], times]] : []) }),
  at: (limit, unit) => ({ text: `≤ ${limit} ${unit}`, bounds: () => [[`the aim of ${limit} ${unit}`, limit, 1]] }),
}

function verdict(aim, per) {
  const v = per.Tovrin
  if (!aim || v === undefined) return ''
  if (v === null) return 'missed (capped)'
  const bounds = aim.bounds(per)
  if (bounds.length === 0) return ''
  const met = bounds.every(([, value, times]) => v <= value * times)
  return `${met ? 'met' : 'missed'}: ${bounds.map(([name, value]) => `${(v / value).toFixed(2)}× ${name}`).join(', ')}`
}

const rows = []
function row(label, key, field, { base = null, format = fmtMs, aim = null } = {}) {
  // Not a figure of this run (its case did not ask for it).
  if (!samples[key] || !Object.values(samples[key]).some((runs) => runs.some((r) => field in r))) return
  const per = Object.fromEntries(programs.map((p) => [p.name, medianOf(key, p.name, field)]))
  const ratio = (v) => (v === null || v === undefined || !base || !per[base] ? '' : ` (${(v / per[base]).toFixed(2)}x)`)
  const cells = programs.map((p) => (per[p.name] === undefined ? '–' : format(per[p.name]) + ratio(per[p.name])))
  rows.push(`| ${label} | ${aim ? aim.text : '–'} | ${verdict(aim, per) || '–'} | ${cells.join(' | ')} |`)
}
row('start 10 KB → shown, returning user', 'start', 'shown', { base: 'bare WebKit' })
row('start 10 KB → CPU of the tree until shown, returning user', 'start', 'cpuShown', { base: 'bare WebKit', aim: aims.medianPeer(1.5) })
row('start 10 KB → settled, returning user', 'start', 'settled', { base: 'bare WebKit', aim: aims.fastestPeer(1.5) })
row('start 10 KB → settled, first run', 'first', 'settled', { base: 'bare WebKit', aim: aims.fastestPeer(null) })
row(`idle CPU of the tree, document shown (% of a core, ${IDLE_MEASURE_MS / 1000} s)`, 'start', 'idle', { format: fmtShare, aim: aims.at(1, '%') })
row(`PSS ${MEMORY_AFTER_MS / 1000} s after settled`, 'start', 'pss', { base: 'bare WebKit', format: fmtMiB, aim: aims.bareTimes(1.3) })
for (const [label] of sizes.slice(1)) {
  const key = `open ${label}`
  row(`open ${label} → settled`, key, 'settled', { base: 'Tovrin', aim: label === '100 KB' ? aims.peer('retext') : null })
  row(`PSS after open ${label}`, key, 'pss', { base: 'Tovrin', format: fmtMiB })
  // Each program's open against its own start with the 10 KB file (the same launch, a smaller file).
  if (samples[key] && samples.start) {
    const own = programs.map((p) => {
      const big = medianOf(key, p.name, 'settled')
      const small = medianOf('start', p.name, 'settled')
      return p.opens && big && small ? `${(big / small).toFixed(2)}x` : '–'
    })
    rows.push(`| open ${label} / start 10 KB, settled | – | – | ${own.join(' | ')} |`)
  }
}
// The key is typed only into a settled window and waited for 10 s.
row('keystroke → screen, 1 MB', 'key', 'key', { base: 'Tovrin', format: (v) => (v === null ? 'not measured' : fmtMs(v)) })
console.log(`\n${ROUNDS} interleaved rounds, medians; ratios against the bare window (start, memory) or Tovrin (open, key)`)
console.log(`idle demand (CPU + runnable wait), ms per ${SAMPLE_MS} ms: ${programs.map((p) => `${p.name} ${p.idleDemand.toFixed(2)}`).join(', ')}`)
console.log(`| measure | aim | Tovrin against the aim | ${programs.map((p) => p.name).join(' | ')} |`)
console.log(`|---|---|---|${programs.map(() => '---').join('|')}|`)
for (const r of rows) console.log(r)
fs.rmSync(work, { recursive: true, force: true })
