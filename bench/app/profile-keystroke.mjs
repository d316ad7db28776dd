// CPU profile of the web process around keystrokes in the split view of the real window, beside
// the page's own timers. Not part of `make test`; run it by hand under Xvfb (run.sh's form):
//   TOVRIN_BENCH_BIN=build/tovrin node bench/app/profile-keystroke.mjs
// Options (environment):
//   TOVRIN_PROFILE_SIZES  documents, of: empty, 10KB, 100KB, 1MB, 4MB (default empty,1MB,4MB)
//   TOVRIN_PROFILE_TEXT   editing = the editing benchmark's text (bench/app/editing.mjs, the
//                         default); note = the peer benchmark's note (formulas, pictures, diagrams);
//                         rich = a rich-text (qd) document of paragraphs with bold words, typed
//                         into its editing area (the editing view)
//   TOVRIN_PROFILE_MODE   split (default), edit or read: the view the document opens in (in the
//                         reading view a key is a keydown on the focused view, with no edit)
//   TOVRIN_PROFILE_KEYS   keystrokes per document, 4 s apart (default 3)
//   TOVRIN_PROFILE_OUT    folder for perf.data and reports (default: a new temporary folder)
//   TOVRIN_PROFILE_PERF   0 = page timers and process CPU time only, no perf
//   TOVRIN_PROFILE_CALLS  dwarf = call chains unwound from stack copies (the libraries are built
//                         without frame pointers, so the default chains stop at their first frame)
// With perf, the web process (WebKitWebProcess) is sampled on the software clock (`perf record
// -e cpu-clock -F 999 -g -k 1`; this machine has no hardware counters) while JavaScriptCore
// writes JIT dump side data (JSC_useJITDump), which `perf inject --jit` turns into function
// names of the page's compiled JavaScript. The web process runs outside WebKit's sandbox here
// (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS, for this local profiling run only): inside it the
// dump cannot be written (the page crashes) and its process ids are not the ones perf sees.
// The reports by DSO and by symbol are printed and kept
// in the output folder.
// Per keystroke the page reports: the synchronous block of the key (its insertText call), when
// the microtasks queued by then have run, when the next frame's callbacks start, the time to the
// task after that frame (keystroke to paint: the frame's style, layout and paint included), the
// busy time (timer ticks later than 12 ms) over the 4 s after the key, the longest frame gap, and
// the web process's CPU time over the same span.
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, markdown, median, richText, settledScript, timeToReady } from './common.mjs'
import { benchDocument, writePicture } from '../peers/documents.mjs'

const bin = resolve(process.env.TOVRIN_BENCH_BIN ?? 'build/tovrin')
const sizes = (process.env.TOVRIN_PROFILE_SIZES ?? 'empty,1MB,4MB').split(',').map((s) => s.trim())
const keys = Number(process.env.TOVRIN_PROFILE_KEYS ?? 3)
const usePerf = process.env.TOVRIN_PROFILE_PERF !== '0'
const out = process.env.TOVRIN_PROFILE_OUT ?? mkdtempSync(join(tmpdir(), 'tovrin-profile-'))
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())

const note = process.env.TOVRIN_PROFILE_TEXT === 'note'
const rich = process.env.TOVRIN_PROFILE_TEXT === 'rich'
const mode = process.env.TOVRIN_PROFILE_MODE ?? (rich ? 'edit' : 'split')

const BYTES = { empty: 0, '10KB': 10_000, '100KB': 100_000, '1MB': 1_000_000, '4MB': 4_000_000 }

// The view is shown: the source editor with the document's first line (and the split preview),
// or the reading view's first heading.
const EDITABLE = `
  const [first, mode] = arguments
  const area = document.querySelector('.wang-engine-root [data-slate-editor]')
  if (area) return area.getAttribute('contenteditable') === 'true' && (area.firstElementChild?.textContent ?? '') === first && performance.timeOrigin + performance.now()
  if (mode === 'read') return !!document.querySelector('.read-scroll h1') && performance.timeOrigin + performance.now()
  const cm = [...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)
  const pane = document.querySelector('.engine-root .md-editor-preview-wrapper')
  return !!cm && (mode !== 'split' || !!pane?.offsetParent) && cm.getAttribute('contenteditable') === 'true' &&
    (cm.querySelector('.cm-line')?.textContent ?? '') === first && performance.timeOrigin + performance.now()`

// Waits for a settled page, for at most 30 s.
const SETTLED = settledScript(30_000)

const FOCUS = `
  const area = document.querySelector('.wang-engine-root [data-slate-editor]')
  if (area) {
    area.focus()
    const text = area.children[1].querySelector('[data-slate-string]').firstChild
    getSelection().collapse(text, text.length)
    return true
  }
  const read = document.querySelector('.read-scroll')
  if (read) {
    read.focus()
    return true
  }
  const cm = [...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)
  cm.focus()
  getSelection().collapse(cm.querySelector('.cm-line').firstChild ?? cm.querySelector('.cm-line'), 0)
  return true`

// One keystroke and what follows it for `span` ms.
const KEY = `
  const [span] = arguments
  let busy = 0, longest = 0, frameGap = 0
  let last = performance.now()
  const t0 = last
  const end = t0 + span
  const ticks = new Promise((resolve) => {
    const tick = () => {
      const now = performance.now()
      if (now - last > 12) busy += now - last - 5
      longest = Math.max(longest, now - last)
      last = now
      if (now < end) setTimeout(tick, 5)
      else resolve()
    }
    setTimeout(tick, 5)
  })
  let lastFrame = t0
  let running = true
  const frames = (now) => {
    frameGap = Math.max(frameGap, now - lastFrame)
    lastFrame = now
    if (running) requestAnimationFrame(frames)
  }
  let painted = null
  requestAnimationFrame(() => {
    requestAnimationFrame(frames)
  })
  let micro = null
  let frame = null
  const k0 = performance.now()
  if (document.activeElement.isContentEditable) document.execCommand('insertText', false, 'k')
  else document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', bubbles: true }))
  const block = performance.now() - k0
  queueMicrotask(() => { micro = performance.now() - k0 })
  requestAnimationFrame(() => {
    frame = performance.now() - k0
    setTimeout(() => { painted ??= performance.now() - k0 }, 0)
  })
  await ticks
  running = false
  return { block, micro, frame, paint: painted, busy, longestTick: longest, frameGap }`

// The web process the application started (inside the sandbox it is a grandchild of bwrap).
function webPid(app) {
  for (let tries = 0; tries < 50; tries++) {
    const procs = []
    for (const name of readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue
      try {
        const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))
        procs.push({ pid: Number(name), comm, ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) })
      } catch {}
    }
    const family = new Set([app])
    for (let grew = true; grew; ) {
      grew = false
      for (const p of procs) if (family.has(p.ppid) && !family.has(p.pid)) family.add(p.pid), (grew = true)
    }
    const web = procs.find((p) => family.has(p.pid) && p.comm.startsWith('WebKitWebProces'))
    if (web) return web.pid
  }
  throw new Error('no web process')
}

function cpuMs(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').slice(readFileSync(`/proc/${pid}/stat`, 'utf8').lastIndexOf(')') + 2).split(' ')
  return ((Number(f[11]) + Number(f[12])) / CLK_TCK) * 1000
}

function perfReport(data, sort, extra = []) {
  return execFileSync('perf', ['report', '-i', data, '--no-children', '--sort', sort, '--stdio', '-g', 'none', '--percent-limit', '0.7', ...extra], {
    maxBuffer: 256 << 20,
    stdio: ['ignore', 'pipe', 'ignore'],
  }).toString()
}

// The report's first `n` rows.
const rows = (text, n) =>
  text
    .split('\n')
    .filter((l) => /^\s+\d+\.\d+%/.test(l))
    .slice(0, n)
    .join('\n')

async function profile(size) {
  const file = join(out, `doc-${size}.${rich ? 'qd' : 'md'}`)
  writePicture(join(out, 'picture.png'))
  const text = rich ? richText(BYTES[size]) : note ? benchDocument(BYTES[size], 'picture.png') : markdown(BYTES[size])
  writeFileSync(file, size === 'empty' ? '' : text)
  const config = mkdtempSync(join(out, 'config-'))
  execFileSync('mkdir', ['-p', join(config, 'com.orvanta.tovrin')])
  writeFileSync(join(config, 'com.orvanta.tovrin', 'settings.json'), JSON.stringify({ editorMode: mode }))
  const jitDir = join(out, `jit-${size}`)
  execFileSync('mkdir', ['-p', jitDir])
  const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', XDG_CONFIG_HOME: config }
  if (usePerf) Object.assign(env, { JSC_useJITDump: '1', JSC_jitDumpDirectory: jitDir })
  if (usePerf) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1'
  const driver = await Driver.start(env)
  const samples = []
  try {
    const first = size === 'empty' ? '' : rich ? 'Section 0' : '# Benchmark document'
    const r = await timeToReady(driver, bin, file, EDITABLE, first, mode)
    await driver.request('POST', `/session/${r.session.id}/timeouts`, { script: 600000 })
    const web = webPid(appPid(driver))
    await r.session.execute(SETTLED)
    await r.session.execute(FOCUS)
    await new Promise((res) => setTimeout(res, 1000))
    const data = join(out, `perf-${size}.data`)
    let perf = null
    if (usePerf) {
      const calls = process.env.TOVRIN_PROFILE_CALLS === 'dwarf' ? ['--call-graph', 'dwarf,16384'] : ['-g']
      perf = spawn('perf', ['record', '-e', 'cpu-clock', '-F', '999', ...calls, '-k', '1', '-p', String(web), '-o', data], { stdio: ['ignore', 'ignore', 'pipe'] })
      await new Promise((res) => setTimeout(res, 700))
    }
    for (let i = 0; i < keys; i++) {
      const c0 = cpuMs(web)
      const s = await r.session.execute(KEY, 4000)
      s.cpu = cpuMs(web) - c0
      samples.push(s)
    }
    if (perf) {
      const done = new Promise((res) => perf.once('exit', res))
      perf.kill('SIGINT')
      await done
    }
    await r.session.close().catch(() => {})
    if (perf) report(size, data, jitDir)
  } finally {
    await driver.stop()
  }
  const m = (k) => median(samples.map((s) => s[k] ?? NaN)).toFixed(0)
  console.log(
    `${size.padEnd(6)} per key (median of ${keys}): block ${m('block')} ms, microtasks done ${m('micro')} ms, frame starts ${m('frame')} ms, ` +
      `key to paint ${m('paint')} ms, busy ${m('busy')} ms, ` +
      `longest tick ${m('longestTick')} ms, longest frame gap ${m('frameGap')} ms, web CPU ${m('cpu')} ms`,
  )
  return samples
}

function report(size, data, jitDir) {
  let input = data
  if (readdirSync(jitDir).some((f) => f.endsWith('.dump'))) {
    const jitted = data.replace(/\.data$/, '.jit.data')
    try {
      execFileSync('perf', ['inject', '--jit', '-i', data, '-o', jitted], { stdio: ['ignore', 'ignore', 'pipe'] })
      if (existsSync(jitted)) input = jitted
    } catch (e) {
      console.log(`  (perf inject --jit failed: ${e.message.split('\n')[0]})`)
    }
  } else console.log('  (no JIT dump was written; JavaScript shows as anonymous addresses)')
  const byDso = perfReport(input, 'dso')
  const bySym = perfReport(input, 'dso,sym')
  writeFileSync(join(out, `report-${size}-dso.txt`), byDso)
  writeFileSync(join(out, `report-${size}-sym.txt`), bySym)
  const total = byDso.match(/# Samples: [^\n]*/)?.[0].slice(2) ?? ''
  console.log(`--- ${size}: ${total.trim()}`)
  console.log(rows(byDso, 10))
  console.log(rows(bySym, 25))
}

console.log(`profile of keystrokes in the ${mode} view (${rich ? 'a rich-text document' : note ? 'the peer benchmark note' : 'the editing text'}); output in ${out}; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`)
for (const size of sizes) {
  if (!(size in BYTES)) throw new Error(`no size ${size}; sizes: ${Object.keys(BYTES).join(', ')}`)
  await profile(size)
}
console.log(`load at the end ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`)
