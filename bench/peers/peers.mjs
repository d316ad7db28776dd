// Start-up, memory, open and keystroke figures of Tovrin, a bare WebKitGTK window and other
// Markdown editors, all seen through one detector: the X server's root image (rootwatch).
// "painted" = the first change of the root image after launch; "settled" = the last change
// before the image stayed the same for QUIET_MS while the program's process tree used no more CPU
// than it does when idle (measured for each program first: some keep timers running).
// Programs run in interleaved rounds; the medians are printed with ratios against the bare
// window (start, memory) or against Tovrin (open, keystroke). Run under Xvfb (bench/peers/run.sh).
// PEERS_CASES picks cases (start, memory, open, key; default all); PEERS_TOVRIN_BEFORE adds a
// second Tovrin binary (e.g. main's) as "Tovrin before"; PEERS_FRAMES=<folder> keeps every
// changed root image of each start, to look at its first frames. PEERS_CONFIG=<folder> is copied
// as every launch's configuration folder (XDG_CONFIG_HOME) instead of an empty one: to time a
// returning user's start (e.g. Tovrin's settings after a first run, its once-only tips seen).
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'

const QUIET_MS = 1000
// A change within this box is an idle animation (a caret blinking, a mascot breathing), not the
// program drawing.
const IDLE_W = 64
const IDLE_H = 72
// CPU ticks (1/100 s) the whole tree may use in the quiet second beyond twice its own idle use
// (measured first; idle use varies from second to second).
const IDLE_TICKS = 2
const CASES = new Set((process.env.PEERS_CASES || 'start,memory,open,key').split(',').map((c) => c.trim()))
// PEERS_OPEN picks the sizes of the open case (e.g. "100 KB,8 MiB"; default all).
const OPEN_SIZES = process.env.PEERS_OPEN ? new Set(process.env.PEERS_OPEN.split(',').map((s) => s.trim())) : null
const CAP_MS = Number(process.env.PEERS_CAP_S || 60) * 1000
const ROUNDS = Number(process.env.PEERS_ROUNDS || 3)
const MEMORY_AFTER_MS = 3000
const watcher = process.env.PEERS_ROOTWATCH
const shots = process.env.PEERS_SHOTS // a folder: the root image at each settle, to check the detector by eye
const frames = process.env.PEERS_FRAMES
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'peers-'))

// Programs: how to start each with a file (the bare window shows its own trivial page).
const programs = [
  { name: 'bare WebKit', argv: () => [process.env.PEERS_BARE], opens: false },
  { name: 'Tovrin before', argv: (file) => [process.env.PEERS_TOVRIN_BEFORE, file], opens: true },
  { name: 'Tovrin', argv: (file) => [process.env.PEERS_TOVRIN, file], opens: true },
  { name: 'ghostwriter', argv: (file) => ['ghostwriter', file], opens: true },
  { name: 'retext', argv: (file) => ['retext', file], opens: true },
].filter((p) => {
  const cmd = p.argv('x')[0]
  return cmd && (path.isAbsolute(cmd) ? fs.existsSync(cmd) : which(cmd))
})

function which(cmd) {
  return spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0
}

// Documents: a mix of headings, prose, lists, code and tables repeated to the size.
function document(bytes) {
  const unit = [
    '## Section heading\n\n',
    'A paragraph of prose with **bold**, *emphasis*, `code` and a [link](https://example.com/). '.repeat(3) + '\n\n',
    '- first item\n- second item with some words\n- third item\n\n',
    '```js\nfunction add(a, b) {\n  return a + b\n}\n```\n\n',
    '| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n',
  ].join('')
  let text = '# Benchmark document\n\n'
  while (text.length < bytes) text += unit
  return text.slice(0, bytes)
}
const sizes = [
  ['10 KB', 10_000],
  ['100 KB', 100_000],
  ['1 MB', 1_000_000],
  ['4 MB', 4_000_000],
  ['8 MiB', 8 * 1024 * 1024],
]
const files = Object.fromEntries(
  sizes.map(([label, bytes]) => {
    const file = path.join(work, `doc-${bytes}.md`)
    fs.writeFileSync(file, document(bytes))
    return [label, file]
  }),
)

// The root watcher: a stream of (time, hash) changes.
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

function cpuTicks(pids) {
  let sum = 0
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
      sum += Number(fields[11]) + Number(fields[12])
    } catch {}
  }
  return sum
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

// Waits until the root image has not changed for QUIET_MS and the tree used at most `allowance`
// ticks in each trailing QUIET_MS meanwhile, with something other than the empty screen on it.
async function settle(child, watch, t0, cap, empty, allowance) {
  const samples = [{ t: Date.now(), ticks: cpuTicks(descendants(child.pid)) }]
  let busyAt = samples[0].t
  for (;;) {
    await sleep(100)
    const now = Date.now()
    if (now - t0 > cap) return null
    const last = watch.changes.findLast((c) => !c.small)
    const ticks = cpuTicks(descendants(child.pid))
    samples.push({ t: now, ticks })
    while (samples.length > 2 && now - samples[1].t >= QUIET_MS) samples.shift()
    if (ticks - samples[0].ticks > allowance) busyAt = now
    const quietSince = Math.max(last ? last.t : t0, busyAt)
    if (last && last.t > t0 && last.h !== empty && now - quietSince >= QUIET_MS) return last.t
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

// One launch: painted, settled and (for the start case) memory, and optionally a keystroke.
let emptyScreen = null
// The program under measurement, ended with the script if the script is stopped.
let running = null
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => {
    if (running) for (const pid of descendants(running.pid)) try { process.kill(pid, 'SIGKILL') } catch {}
    process.exit(1)
  })
async function launch(program, file, { memory = false, keystroke = false, key = '', frameFolder = null, idle = false } = {}) {
  const home = fs.mkdtempSync(path.join(work, 'home-'))
  if (process.env.PEERS_CONFIG) fs.cpSync(process.env.PEERS_CONFIG, path.join(home, 'config'), { recursive: true })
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
    env: { ...process.env, QTWEBENGINE_DISABLE_SANDBOX: '1', XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'data') },
  })
  running = child
  const result = {}
  try {
    if (idle) return await idleTicks(child, watch, t0)
    const allowance = IDLE_TICKS + Math.ceil((program.idlePerQuiet ?? 0) * 2)
    const settled = await settle(child, watch, t0, CAP_MS, emptyScreen, allowance)
    const first = watch.changes.find((c) => c.t > t0 && c.h !== emptyScreen)
    if (shots) spawnSync('import', ['-window', 'root', path.join(shots, `${key}-${program.name}-${Date.now()}.png`.replace(/ /g, '_'))])
    result.painted = first ? first.t - t0 : null
    result.settled = settled === null ? null : settled - t0
    // What kept a capped launch from settling: its last changes of the screen.
    if (settled === null) result.lastChanges = watch.changes.slice(-4).map((c) => `${Math.round(c.t - t0)}:${c.box}`)
    if (settled !== null && memory) {
      await sleep(MEMORY_AFTER_MS)
      result.pss = pssMiB(descendants(child.pid))
    }
    if (settled !== null && keystroke) {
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
  }
  return result
}

// A program's own idle use: ticks per QUIET_MS, the least of ten one-second windows once its
// screen has been still (idle animations aside) for 3 s, so that start-up work still running
// unseen is not taken for idle.
async function idleTicks(child, watch, t0) {
  for (;;) {
    await sleep(100)
    if (Date.now() - t0 > CAP_MS) return null
    const last = watch.changes.findLast((c) => !c.small)
    if (last && last.t > t0 && last.h !== emptyScreen && Date.now() - last.t >= 3000) break
  }
  let least = Infinity
  let before = cpuTicks(descendants(child.pid))
  for (let i = 0; i < 10; ++i) {
    await sleep(QUIET_MS)
    const now = cpuTicks(descendants(child.pid))
    least = Math.min(least, now - before)
    before = now
  }
  return least
}

const median = (xs) => {
  const v = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b)
  if (v.length < xs.length / 2 || v.length === 0) return null
  return v[Math.floor((v.length - 1) / 2)]
}

const cases = [
  ...(CASES.has('start') || CASES.has('memory')
    ? [{ key: 'start', label: 'start with a 10 KB file', file: files['10 KB'], memory: CASES.has('memory'), all: true }]
    : []),
  ...(CASES.has('open')
    ? sizes
        .slice(1)
        .filter(([label]) => !OPEN_SIZES || OPEN_SIZES.has(label))
        .map(([label]) => ({ key: `open ${label}`, label: `open ${label}`, file: files[label], memory: CASES.has('memory') }))
    : []),
  ...(CASES.has('key') ? [{ key: 'key', label: 'keystroke → screen, 1 MB', file: files['1 MB'], keystroke: true }] : []),
]
for (const program of programs) {
  const idle = await launch(program, files['10 KB'], { idle: true })
  program.idlePerQuiet = idle ?? 0
  process.stderr.write(`idle ${program.name}: ${idle === null ? 'not still within the cap' : `${idle.toFixed(1)} ticks per ${QUIET_MS} ms`}\n`)
}
const samples = {}
for (let round = 0; round < ROUNDS; ++round) {
  for (const c of cases) {
    for (const program of programs) {
      if (!c.all && !program.opens) continue
      const frameFolder = frames && c.key === 'start' ? path.join(frames, `${program.name.replace(/ /g, '_')}-${round + 1}`) : null
      const r = await launch(program, c.file, { ...c, frameFolder })
      const bucket = ((samples[c.key] ??= {})[program.name] ??= [])
      bucket.push(r)
      process.stderr.write(`round ${round + 1} ${c.label} ${program.name}: ${JSON.stringify(r)}\n`)
    }
  }
}

const cap = `> ${CAP_MS / 1000} s`
const fmtMs = (v) => (v === null ? cap : `${Math.round(v)} ms`)
const ratio = (v, base) => (v === null || !base ? '' : ` (${(v / base).toFixed(2)}x)`)
const rows = []
function row(label, key, field, baseName, format = fmtMs) {
  if (!samples[key]) return
  const per = Object.fromEntries(
    programs.map((p) => [p.name, samples[key]?.[p.name] ? median(samples[key][p.name].map((r) => r[field])) : undefined]),
  )
  const base = per[baseName]
  rows.push(
    `| ${label} | ${programs.map((p) => (per[p.name] === undefined ? '–' : format(per[p.name]) + ratio(per[p.name], base))).join(' | ')} |`,
  )
}
row('start 10 KB → painted', 'start', 'painted', 'bare WebKit')
row('start 10 KB → settled', 'start', 'settled', 'bare WebKit')
row(`PSS ${MEMORY_AFTER_MS / 1000} s after settled`, 'start', 'pss', 'bare WebKit', (v) =>
  v === null ? '–' : `${Math.round(v)} MiB`,
)
for (const [label] of sizes.slice(1)) {
  row(`open ${label} → settled`, `open ${label}`, 'settled', 'Tovrin')
  row(`PSS after open ${label}`, `open ${label}`, 'pss', 'Tovrin', (v) => (v === null ? '–' : `${Math.round(v)} MiB`))
  // Each program's open against its own start with the 10 KB file (the same launch, a smaller file).
  if (samples[`open ${label}`] && samples.start) {
    const own = programs.map((p) => {
      const big = median((samples[`open ${label}`][p.name] ?? []).map((r) => r.settled))
      const small = median((samples.start[p.name] ?? []).map((r) => r.settled))
      return p.opens && big !== null && small ? `${(big / small).toFixed(2)}x` : '–'
    })
    rows.push(`| open ${label} / open 10 KB, settled | ${own.join(' | ')} |`)
  }
}
// The key is typed only into a settled window and waited for 10 s.
row('keystroke → screen, 1 MB', 'key', 'key', 'Tovrin', (v) => (v === null ? 'not measured' : fmtMs(v)))
console.log(`\n${ROUNDS} interleaved rounds, medians; ratios against the bare window (start, memory) or Tovrin (open, key)`)
console.log(`idle CPU, ticks per ${QUIET_MS} ms: ${programs.map((p) => `${p.name} ${p.idlePerQuiet.toFixed(1)}`).join(', ')}`)
console.log(`| measure | ${programs.map((p) => p.name).join(' | ')} |`)
console.log(`|---|${programs.map(() => '---').join('|')}|`)
for (const r of rows) console.log(r)
fs.rmSync(work, { recursive: true, force: true })
