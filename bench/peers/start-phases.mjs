// The phases of Tovrin's start with a file, seen from inside the page: the script polls the page
// every 50 ms over WebDriver from launch until 12 s later and records when each part of the
// screen first appears (the app mounted, the tab, the editor, the preview, the hidden export
// copy), how long each poll waited for the page (a poll answered late means the page was busy),
// and at the end the page's resource timings (when each chunk and style sheet arrived) and its
// marks. Times are from the application process's start. Several binaries (comma-separated)
// run in interleaved rounds.
// Usage (under Xvfb, as e2e/run.sh sets up): node bench/peers/start-phases.mjs <tovrin>[,<tovrin>…] [runs] [file]
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, median, startEpochMs } from '../app/common.mjs'

const [binsArg, runsArg, fileArg] = process.argv.slice(2)
if (!binsArg) throw new Error('usage: start-phases.mjs <tovrin> [runs] [file]')
const RUNS = Number(runsArg || 3)
const WATCH_MS = Number(process.env.PHASES_WATCH_MS || 12000)

function tenKb() {
  const unit =
    '## Section heading\n\n' +
    'A paragraph of prose with **bold**, *emphasis*, `code` and a [link](https://example.com/). '.repeat(3) +
    '\n\n- first item\n- second item with some words\n- third item\n\n```js\nfunction add(a, b) {\n  return a + b\n}\n```\n\n' +
    '| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n'
  let text = '# Benchmark document\n\n'
  while (text.length < 10_000) text += unit
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'phases-')), 'doc.md')
  fs.writeFileSync(file, text.slice(0, 10_000))
  return file
}
const file = fileArg || tenKb()

// One poll: which parts of the screen are there, in the page's epoch time.
const STATE = `
  const exp = document.getElementById('export-pdf-preview')
  const pv = [...document.querySelectorAll('.md-editor-preview')].find((e) => !e.closest('.tv-export-host'))
  return {
    now: performance.timeOrigin + performance.now(),
    boot: !!document.querySelector('.tv-boot-frame'),
    workbench: !!document.querySelector('.tv-workbench'),
    tab: Number(document.querySelector('.tv-workbench')?.dataset.tvTabs || 0) > 0,
    editor: !!document.querySelector('.cm-editor .cm-line'),
    preview: (pv?.textContent.length ?? 0) > 0,
    exportCopy: (exp?.textContent.length ?? 0) > 0,
    fonts: document.fonts?.status,
    elements: document.getElementsByTagName('*').length,
  }`
const ENTRIES = `
  const short = (u) => u.replace(/^.*\\//, '')
  return {
    origin: performance.timeOrigin,
    resources: performance.getEntriesByType('resource').map((e) => ({ name: short(e.name), start: e.startTime, end: e.responseEnd })),
    marks: performance.getEntriesByType('mark').map((e) => ({ name: e.name, at: e.startTime })),
    measures: performance.getEntriesByType('measure').map((e) => ({ name: e.name, at: e.startTime, ms: e.duration })),
    nav: performance.getEntriesByType('navigation').map((e) => ({ domInteractive: e.domInteractive, domContentLoaded: e.domContentLoadedEventEnd, load: e.loadEventEnd }))[0],
  }`

async function run(driver, bin) {
  const session = await driver.session(bin, [file])
  const start = startEpochMs(appPid(driver))
  const first = {}
  const polls = []
  const t0 = Date.now()
  while (Date.now() - t0 < WATCH_MS) {
    const sent = Date.now()
    const s = await session.execute(STATE).catch(() => null)
    const back = Date.now()
    if (s) {
      polls.push({ at: sent - start, wait: back - sent })
      for (const [k, v] of Object.entries(s)) if (v === true && first[k] === undefined) first[k] = s.now - start
      first.elements = s.elements
      first.fonts = s.fonts
    }
    await new Promise((r) => setTimeout(r, 50))
  }
  const entries = await session.execute(ENTRIES)
  await session.close().catch(() => {})
  const off = entries.origin - start
  // Busy stretches: polls that waited over 100 ms for the page.
  const busy = polls.filter((p) => p.wait > 100).map((p) => `${Math.round(p.at)}+${p.wait}`)
  return {
    first,
    busy,
    origin: off,
    nav: entries.nav && Object.fromEntries(Object.entries(entries.nav).map(([k, v]) => [k, Math.round(v + off)])),
    resources: entries.resources.map((r) => ({ ...r, start: Math.round(r.start + off), end: Math.round(r.end + off) })),
    marks: entries.marks.map((m) => `${m.name}@${Math.round(m.at + off)}`),
    measures: entries.measures.map((m) => `${m.name}@${Math.round(m.at + off)}:${Math.round(m.ms)}ms`),
  }
}

const bins = binsArg.split(',')
const driver = await Driver.start()
const results = Object.fromEntries(bins.map((b) => [b, []]))
try {
  for (let i = 0; i < RUNS; ++i)
    for (const bin of bins) {
      const r = await run(driver, bin)
      results[bin].push(r)
      console.log(`run ${i + 1} ${bin}: ${JSON.stringify(r)}`)
    }
} finally {
  await driver.stop()
}
const keys = ['origin', 'domInteractive', 'domContentLoaded', 'load', 'workbench', 'tab', 'editor', 'preview', 'exportCopy']
const value = (r, k) => (k === 'origin' ? r.origin : (r.nav?.[k] ?? r.first[k]))
console.log(`\nmedians over ${RUNS} interleaved runs, ms from process start`)
console.log(`| phase | ${bins.join(' | ')} |`)
for (const k of keys) {
  const cells = bins.map((b) => {
    const v = results[b].map((r) => value(r, k)).filter((x) => typeof x === 'number')
    return v.length ? String(Math.round(median(v))) : '–'
  })
  console.log(`| ${k} | ${cells.join(' | ')} |`)
}
