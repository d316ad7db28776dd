// Editing figures of the real window, as medians, each against a baseline measured in the same
// run: command line to an editable 8 MiB Markdown document (baseline: the same start with an
// empty document); keystroke to painted source in a 1 MB document (baseline: an empty one);
// source change to refreshed split preview of a 100 KB document (baseline: a one-line one);
// the page's busy time after one keystroke at 100 KB, 1 MB and 4 MB (baseline: an empty
// document); and opening documents from 10 KB to 8 MiB, to editable and to settled (the page
// busy for no more than 50 ms at a time during a second) with the memory (PSS) of all the
// application's processes once settled, in interleaved rounds.
// Each figure is printed as soon as it is measured; a case that fails is reported and the others
// still run. TOVRIN_BENCH_CASES picks cases by name (start,keystroke,preview,busy,open).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, keystrokeTimes, markdown, median, pssMiB, settledScript, timeToReady } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-edit-'))

// Settled: the epoch time after which the page stayed a second without being busy more than
// 50 ms at a time (polled once the document is editable).
const SETTLED = settledScript()

// Ready: the source editor shows the document's first line and takes input.
const EDITABLE = `
  const [first] = arguments
  const cm = [...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)
  return !!cm && cm.getAttribute('contenteditable') === 'true' &&
    (cm.querySelector('.cm-line')?.textContent ?? '') === first && performance.timeOrigin + performance.now()`

const FIRST_LINE = { empty: '', small: 'one line' }

async function timeToEditable(driver, file, key) {
  const r = await timeToReady(driver, bin, file, EDITABLE, FIRST_LINE[key] ?? '# Benchmark document')
  // Waiting for a large document to settle outlasts WebDriver's default script timeout of 30 s.
  await driver.request('POST', `/session/${r.session.id}/timeouts`, { script: 600000 })
  return r
}

// Types a marker word and times it until the split preview's DOM holds it, one sample per call.
const PREVIEW_REFRESH = `
  const [i] = arguments
  const cm = [...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)
  const pane = document.querySelector('.engine-root .md-editor-preview-wrapper')
  if (document.activeElement !== cm) {
    cm.focus()
    getSelection().collapse(cm.querySelector('.cm-line').firstChild ?? cm.querySelector('.cm-line'), 0)
  }
  await new Promise((r) => setTimeout(r, 700))
  const marker = 'zq' + i + 'w'
  const t0 = performance.now()
  const seen = new Promise((resolve, reject) => {
    const obs = new MutationObserver(() => {
      if (pane.textContent.includes(marker)) { obs.disconnect(); resolve() }
    })
    obs.observe(pane, { childList: true, subtree: true, characterData: true })
    setTimeout(() => { obs.disconnect(); reject(new Error('the preview did not show the change within 20 s')) }, 20000)
  })
  document.execCommand('insertText', false, marker + ' ')
  await seen
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
  return performance.now() - t0`

// The main thread's busy time after one keystroke: a timer ticks every 5 ms for 2 s; every tick
// later than 12 ms counts its delay beyond 5 ms as busy.
const BUSY_AFTER_KEY = `
  const [i] = arguments
  const cm = [...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)
  if (document.activeElement !== cm) {
    cm.focus()
    getSelection().collapse(cm.querySelector('.cm-line').firstChild ?? cm.querySelector('.cm-line'), 0)
  }
  await new Promise((r) => setTimeout(r, 1500))
  let busy = 0
  let last = performance.now()
  const end = last + 2000
  const ticks = new Promise((resolve) => {
    const tick = () => {
      const now = performance.now()
      if (now - last > 12) busy += now - last - 5
      last = now
      if (now < end) setTimeout(tick, 5)
      else resolve()
    }
    setTimeout(tick, 5)
  })
  document.execCommand('insertText', false, 'k')
  await ticks
  return busy`


// `samples` results of `script`, one call each.
async function sample(session, script, samples) {
  const out = []
  for (let i = 0; i < samples; i++) out.push(await session.execute(script, i))
  return out
}

const files = {
  empty: join(dir, 'empty.md'),
  big: join(dir, 'big-8mib.md'),
  mb: join(dir, 'one-mb.md'),
  small: join(dir, 'line.md'),
  k100: join(dir, 'hundred-kb.md'),
}
writeFileSync(files.empty, '')
writeFileSync(files.big, markdown(8 * 1024 * 1024))
writeFileSync(files.mb, markdown(1024 * 1024))
writeFileSync(files.small, 'one line\n')
writeFileSync(files.k100, markdown(100 * 1024))
const OPEN_SIZES = [
  ['10 KB', 10_000],
  ['100 KB', 100_000],
  ['990 KB', 990_000],
  ['1 MB', 1_000_000],
  ['4 MB', 4_000_000],
  ['8 MiB', 8 * 1024 * 1024],
]
for (const [label, bytes] of OPEN_SIZES) {
  files[label] = join(dir, `open-${bytes}.md`)
  writeFileSync(files[label], markdown(bytes))
}
const openRuns = Number(process.env.TOVRIN_BENCH_OPEN_RUNS ?? 3)

// Starts the application on `file` with a configuration of its own (no tabs or drafts of an
// earlier start come back), runs `measure` on its session and ends it whatever happens.
async function withDocument(file, key, measure) {
  const config = mkdtempSync(join(dir, 'config-'))
  const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', XDG_CONFIG_HOME: config })
  try {
    const r = await timeToEditable(driver, file, key)
    try {
      return await measure(r, driver)
    } finally {
      await r.session.close().catch(() => {})
    }
  } finally {
    await driver.stop()
    rmSync(config, { recursive: true, force: true })
  }
}

const ratio = (ms, base, baseName) => `${(ms / base).toFixed(2)} x ${baseName} ${base.toFixed(1)} ms`

const cases = {
  async start() {
    const start = { empty: [], big: [] }
    for (let i = 0; i < runs; i++) {
      for (const key of ['empty', 'big']) start[key].push(await withDocument(files[key], key, async (r) => r.ms))
    }
    const ms = median(start.big)
    console.log(`  start to editable 8 MiB document  ${ms.toFixed(1)} ms (${ratio(ms, median(start.empty), 'an empty document')})`)
  },
  async keystroke() {
    const keys = {}
    for (const [key, file] of [['empty', files.empty], ['mb', files.mb]]) {
      keys[key] = await withDocument(file, key, async (r) => {
        await r.session.execute(SETTLED)
        return keystrokeTimes(r.session, '.engine-root .cm-content', 40)
      })
    }
    const ms = median(keys.mb)
    console.log(`  keystroke to paint, 1 MB document ${ms.toFixed(1)} ms (aim <= 1.2 x; ${ratio(ms, median(keys.empty), 'an empty document')})`)
  },
  async preview() {
    const preview = {}
    for (const [key, file] of [['small', files.small], ['k100', files.k100]]) {
      preview[key] = await withDocument(file, key, async (r) => {
        await r.session.execute(SETTLED)
        return sample(r.session, PREVIEW_REFRESH, 9)
      })
    }
    const ms = median(preview.k100)
    console.log(`  change to split preview, 100 KB   ${ms.toFixed(1)} ms (aim <= 1.2 x; ${ratio(ms, median(preview.small), 'a one-line document')})`)
  },
  async busy() {
    let emptyBusy = null
    for (const [label, key, file] of [['empty', 'empty', files.empty], ['100 KB', '100 KB', files['100 KB']], ['1 MB', '1 MB', files['1 MB']], ['4 MB', '4 MB', files['4 MB']]]) {
      const ms = median(
        await withDocument(file, key, async (r) => {
          await r.session.execute(SETTLED)
          return sample(r.session, BUSY_AFTER_KEY, 7)
        }),
      )
      if (emptyBusy === null) {
        emptyBusy = ms
        console.log(`  busy after a keystroke, empty      ${ms.toFixed(1)} ms`)
      } else console.log(`  busy after a keystroke, ${label.padEnd(10)} ${ms.toFixed(1)} ms (aim < 50 ms or <= 4 x; ${ratio(ms, emptyBusy, 'an empty document')})`)
    }
  },
  async open() {
    const open = Object.fromEntries(OPEN_SIZES.map(([label]) => [label, { editable: [], settled: [], pss: [] }]))
    for (let round = 0; round < openRuns; round++) {
      for (const [label] of OPEN_SIZES) {
        await withDocument(files[label], label, async (r, driver) => {
          const settledAt = await r.session.execute(SETTLED)
          open[label].editable.push(r.ms)
          open[label].settled.push(r.ms + Math.max(0, settledAt - r.readyAt))
          open[label].pss.push(pssMiB(appPid(driver)))
        })
      }
      console.log(`  (open round ${round + 1} of ${openRuns} done)`)
    }
    const m = (label, kind) => median(open[label][kind])
    for (const [label] of OPEN_SIZES) {
      console.log(
        `  open ${label.padEnd(7)} editable ${m(label, 'editable').toFixed(0).padStart(6)} ms, settled ${m(label, 'settled').toFixed(0).padStart(6)} ms ` +
          `(${(m(label, 'settled') / m('10 KB', 'settled')).toFixed(2)} x 10 KB), PSS ${m(label, 'pss').toFixed(0)} MiB (${(m(label, 'pss') / m('10 KB', 'pss')).toFixed(2)} x 10 KB)`,
      )
    }
    console.log(`  open 990 KB settled / 1 MB settled     ${(m('990 KB', 'settled') / m('1 MB', 'settled')).toFixed(2)} (aim <= 1)`)
    console.log(`  open 100 KB settled / 10 KB settled    ${(m('100 KB', 'settled') / m('10 KB', 'settled')).toFixed(2)} (aim <= 1.2)`)
  },
}

const picked = process.env.TOVRIN_BENCH_CASES ? process.env.TOVRIN_BENCH_CASES.split(',').map((c) => c.trim()) : Object.keys(cases)
console.log(`tovrin editing benchmark, medians (${runs} starts, 40 keystrokes, 9 preview changes, 7 busy samples, ${openRuns} open rounds)`)
let failed = 0
for (const name of picked) {
  if (!cases[name]) throw new Error(`no case ${name}; cases: ${Object.keys(cases).join(', ')}`)
  try {
    await cases[name]()
  } catch (e) {
    failed++
    console.log(`  ${name}: failed: ${e.message}`)
  }
}
rmSync(dir, { recursive: true, force: true })
if (failed) process.exitCode = 1
