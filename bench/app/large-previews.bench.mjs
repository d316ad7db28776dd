// The spreadsheet and PDF panes on large files, in the real window, this build against main's
// (TOVRIN_BENCH_MAIN, when given) in the same run:
// - a 5,000-row workbook: start to first cells and PSS 3 s later, each against the same start with
//   a 1 KB text file (medians);
// - a 1,000,000-row workbook (about 14 MB) and a 50,000-page PDF, opened into a running window:
//   the longest time the page's thread did not answer (a 5 ms timer's longest gap) from the open
//   until the first content and then while the pane scrolls to its middle, and the time to the
//   first content. A build that does not show the file within TOVRIN_BENCH_GIVE_UP_S (90) s counts
//   as a stall of at least that long.
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { makeLongXlsx, makePdf, makeXlsx } from '../../e2e/fixtures.mjs'
import { appPid, median, pssMiB, timeToReady } from './common.mjs'

const builds = [['this build', process.env.TOVRIN_BENCH_BIN]]
if (process.env.TOVRIN_BENCH_MAIN) builds.push(['main', process.env.TOVRIN_BENCH_MAIN])
const sessionFile = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin', 'session.json')
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 5)
const giveUpMs = Number(process.env.TOVRIN_BENCH_GIVE_UP_S ?? 90) * 1000
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-large-'))

const rows = [['id', 'name', 'qty', 'price', 'note']]
for (let i = 1; i < 5000; i++) rows.push([i, `item ${i}`, i % 97, (i * 1.37).toFixed(2), i % 3 ? 'in stock' : 'reorder'])
const files = {
  text: join(dir, 'notes.txt'),
  sheet: join(dir, 'stock.xlsx'),
  million: join(dir, 'million.xlsx'),
  pdf: join(dir, 'long.pdf'),
}
writeFileSync(files.text, 'x'.repeat(1023) + '\n')
writeFileSync(files.sheet, makeXlsx({ Stock: rows }))
const million = await makeLongXlsx(1_000_000)
writeFileSync(files.million, million)
writeFileSync(files.pdf, makePdf(50_000))

const NOW = 'performance.timeOrigin + performance.now()'
const READY = {
  text: `return !!document.querySelector('.tv-code-engine .cm-line')?.textContent.startsWith('xxx') && ${NOW}`,
  sheet: `return !!document.querySelector('.tv-sheet-table td') && ${NOW}`,
}

// The page's thread, watched by a 5 ms timer: the longest gap between its runs since the last call.
const PROBE = `
  const p = (window.__probe ??= { max: 0, last: performance.now() })
  if (!p.running) {
    p.running = true
    const tick = () => { const now = performance.now(); p.max = Math.max(p.max, now - p.last); p.last = now; setTimeout(tick, 5) }
    setTimeout(tick, 5)
  }
  const max = p.max
  p.max = 0
  return max`

// The pane's first content, and its middle scrolled into view (answers true once drawn).
const SHOWN = {
  million: `return !!document.querySelector('.tv-sheet-table td')`,
  pdf: `return !!document.querySelector('[data-tv-page="1"] canvas')`,
}
const TO_MIDDLE = {
  million: `const s = document.querySelector('.tv-sheet-table'); s.scrollTop = s.scrollHeight / 2; s.dispatchEvent(new Event('scroll')); return true`,
  pdf: `const input = document.querySelector('[data-tv-pdf-page]'); input.value = '25000'; input.dispatchEvent(new Event('input')); input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' })); return true`,
}
const MIDDLE = {
  million: `const s = document.querySelector('.tv-sheet-table'); return [...s.querySelectorAll('tbody td')].some((td) => td.getBoundingClientRect().top > s.getBoundingClientRect().top + 40 && td.textContent.length > 0)`,
  pdf: `return !!document.querySelector('[data-tv-page="25000"] canvas')`,
}

// Polls `script` until it answers truthy or the time is up; a poll the page cannot answer waits.
async function until(session, script, endAt) {
  while (Date.now() < endAt) {
    const value = await session.execute(script).catch(() => null)
    if (value) return true
    await new Promise((r) => setTimeout(r, 50))
  }
  return false
}

// Opens `file` in a running window (a second launch hands it over) and watches the page's thread.
async function openLarge(driver, bin, key) {
  const session = await driver.session(bin, [])
  const pid = appPid(driver)
  try {
    await session.waitFor(`return !!document.querySelector('.tv-workbench')`, 30000)
    await session.execute(PROBE)
    const t0 = Date.now()
    await new Promise((resolve, reject) => {
      const p = spawn(bin, [files[key]], { stdio: 'ignore' })
      p.once('error', reject)
      p.once('exit', resolve)
    })
    const shown = await until(session, SHOWN[key], t0 + giveUpMs)
    const firstMs = Date.now() - t0
    if (!shown) return { firstMs: null, stallMs: null }
    let stallMs = await session.execute(PROBE)
    await session.execute(TO_MIDDLE[key])
    const middle = await until(session, MIDDLE[key], Date.now() + 30000)
    stallMs = Math.max(stallMs, await session.execute(PROBE))
    return { firstMs, stallMs, middle }
  } finally {
    // A window that never answered may not close: end it first.
    try {
      process.kill(pid, 'SIGKILL')
    } catch {}
    await session.close().catch(() => {})
  }
}

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const figures = {}
  for (const [name, bin] of builds) {
    const f = (figures[name] = { text: [], sheet: [], textPss: [], sheetPss: [], million: [], pdf: [] })
    for (let i = 0; i < runs; i++) {
      for (const key of ['text', 'sheet']) {
        rmSync(sessionFile, { force: true })
        const r = await timeToReady(driver, bin, files[key], READY[key])
        f[key].push(r.ms)
        await new Promise((done) => setTimeout(done, 3000))
        f[`${key}Pss`].push(pssMiB(appPid(driver)))
        await r.session.close()
      }
    }
    for (const key of ['million', 'pdf']) {
      // A build that gave up once gives up again: one round is enough to say so.
      for (let i = 0; i < runs; i++) {
        rmSync(sessionFile, { force: true })
        const r = await openLarge(driver, bin, key)
        f[key].push(r)
        if (r.firstMs === null) break
      }
    }
  }
  rmSync(sessionFile, { force: true })
  const ms = (x) => (x === null ? `no content in ${giveUpMs / 1000} s` : `${x.toFixed(0)} ms`)
  console.log(`tovrin large previews benchmark, medians (${runs} rounds; the 1,000,000-row workbook is ${(million.length / 1e6).toFixed(1)} MB)`)
  for (const [name, f] of Object.entries(figures)) {
    const first = median(f.sheet) / median(f.text)
    const pss = median(f.sheetPss) / median(f.textPss)
    console.log(`  ${name}`)
    console.log(`    5,000-row workbook, start to first cells  ${median(f.sheet).toFixed(0)} ms: ${first.toFixed(2)} x a 1 KB text file (${median(f.text).toFixed(0)} ms; aim 1.2 x)`)
    console.log(`    5,000-row workbook, PSS 3 s after         ${median(f.sheetPss).toFixed(0)} MiB: ${pss.toFixed(2)} x a 1 KB text file (${median(f.textPss).toFixed(0)} MiB; aim 1.3 x)`)
    for (const [key, label] of [['million', '1,000,000-row workbook'], ['pdf', '50,000-page PDF']]) {
      const done = f[key].filter((r) => r.firstMs !== null)
      if (!done.length) {
        console.log(`    ${label.padEnd(26)} no content in ${giveUpMs / 1000} s: a stall of at least that (aim 100 ms)`)
        continue
      }
      const stall = median(done.map((r) => r.stallMs))
      const firstMs = median(done.map((r) => r.firstMs))
      const middle = done.every((r) => r.middle) ? 'middle drawn' : 'middle NOT drawn in 30 s'
      console.log(`    ${label.padEnd(26)} longest stall ${ms(stall)} (${(stall / 100).toFixed(2)} x the 100 ms aim), first content ${ms(firstMs)}, ${middle}`)
    }
  }
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
