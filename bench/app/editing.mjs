// Editing figures of the real window, as medians, each against a baseline measured in the same
// run: command line to an editable 8 MiB Markdown document (baseline: the same start with an
// empty document); keystroke to painted source in a 1 MB document (baseline: an empty one);
// source change to refreshed split preview of a 100 KB document (baseline: a one-line one);
// the page's busy time after one keystroke at 100 KB, 1 MB and 4 MB (baseline: an empty
// document); and opening documents from 10 KB to 8 MiB, to editable and to settled (the page
// busy for no more than 50 ms at a time during a second), in interleaved rounds.
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { keystrokeTimes, median, timeToReady } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-edit-'))

// A Markdown text of at most `bytes` bytes (the host opens text files up to 8 MiB as text):
// headings, paragraphs, lists, code and tables.
function markdown(bytes) {
  const block = [
    '## Section heading',
    '',
    'A paragraph with **bold**, *italic*, `code` and a [link](https://example.com) that runs on for a while to fill the line.',
    '',
    '- first item',
    '- second item with more words in it',
    '',
    '```js',
    'const answer = compute(42) // a comment',
    '```',
    '',
    '| a | b | c |',
    '| --- | --- | --- |',
    '| 1 | 2 | 3 |',
    '',
  ].join('\n')
  const head = '# Benchmark document\n\n'
  return head + block.repeat(Math.floor((bytes - head.length) / block.length))
}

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

// Settled: the epoch time after which the page stayed a second without being busy more than
// 50 ms at a time (polled once the document is editable).
const SETTLED = `
  let lastBusy = performance.now()
  let last = lastBusy
  await new Promise((resolve) => {
    const tick = () => {
      const now = performance.now()
      if (now - last > 50) lastBusy = now
      last = now
      if (now - lastBusy >= 1000) resolve()
      else setTimeout(tick, 10)
    }
    setTimeout(tick, 10)
  })
  return performance.timeOrigin + lastBusy`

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

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
const report = []
try {
  // Open in the split view (the default), as a user's first start does.
  const start = { empty: [], big: [] }
  for (let i = 0; i < runs; i++) {
    for (const key of ['empty', 'big']) {
      const r = await timeToEditable(driver, files[key], key)
      start[key].push(r.ms)
      await r.session.close()
    }
  }
  const keys = {}
  const preview = {}
  for (const [key, file] of [['empty', files.empty], ['mb', files.mb]]) {
    const r = await timeToEditable(driver, file, key)
    keys[key] = await keystrokeTimes(r.session, '.engine-root .cm-content', 40)
    await r.session.close()
  }
  for (const [key, file] of [['small', files.small], ['k100', files.k100]]) {
    const r = await timeToEditable(driver, file, key)
    preview[key] = await sample(r.session, PREVIEW_REFRESH, 9)
    await r.session.close()
  }
  const busy = {}
  for (const key of ['empty', '100 KB', '1 MB', '4 MB']) {
    const r = await timeToEditable(driver, files[key], key)
    await r.session.execute(SETTLED)
    busy[key] = await sample(r.session, BUSY_AFTER_KEY, 7)
    await r.session.close()
  }
  const open = Object.fromEntries(OPEN_SIZES.map(([label]) => [label, { editable: [], settled: [] }]))
  for (let round = 0; round < openRuns; round++) {
    for (const [label] of OPEN_SIZES) {
      const r = await timeToEditable(driver, files[label], label)
      const settledAt = await r.session.execute(SETTLED)
      open[label].editable.push(r.ms)
      open[label].settled.push(r.ms + Math.max(0, settledAt - r.readyAt))
      await r.session.close()
    }
  }
  const line = (name, ms, base, baseName, goal) =>
    report.push(
      `  ${name.padEnd(34)} ${ms.toFixed(1)} ms (${(ms / goal).toFixed(2)} x the ${goal} ms aim; ${(ms / base).toFixed(2)} x ${baseName} ${base.toFixed(1)} ms)`,
    )
  line('start to editable 8 MiB document', median(start.big), median(start.empty), 'an empty document', 1000)
  line('keystroke to paint, 1 MB document', median(keys.mb), median(keys.empty), 'an empty document', 16)
  line('change to split preview, 100 KB', median(preview.k100), median(preview.small), 'a one-line document', 100)
  const emptyBusy = median(busy.empty)
  for (const key of ['100 KB', '1 MB', '4 MB']) {
    const ms = median(busy[key])
    report.push(`  busy after a keystroke, ${key.padEnd(13)} ${ms.toFixed(1)} ms (aim < 50 ms or <= 4 x; ${(ms / emptyBusy).toFixed(2)} x an empty document ${emptyBusy.toFixed(1)} ms)`)
  }
  const openMs = (label, kind) => median(open[label][kind])
  for (const [label] of OPEN_SIZES) {
    report.push(
      `  open ${label.padEnd(7)} editable ${openMs(label, 'editable').toFixed(0).padStart(6)} ms, settled ${openMs(label, 'settled').toFixed(0).padStart(6)} ms (settled ${(openMs(label, 'settled') / openMs('10 KB', 'settled')).toFixed(2)} x 10 KB)`,
    )
  }
  report.push(`  open 990 KB settled / 1 MB settled     ${(openMs('990 KB', 'settled') / openMs('1 MB', 'settled')).toFixed(2)} (aim <= 1)`)
  report.push(`  open 100 KB settled / 10 KB settled    ${(openMs('100 KB', 'settled') / openMs('10 KB', 'settled')).toFixed(2)} (aim <= 1.2)`)
  console.log(`tovrin editing benchmark, medians (${runs} starts, 40 keystrokes, 9 preview changes, 7 busy samples, ${openRuns} open rounds)`)
  for (const r of report) console.log(r)
} finally {
  await driver.stop()
}
