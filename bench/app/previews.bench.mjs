// Preview figures of the real window, as medians against a baseline measured in the same run:
// command line to first content of a 1 MB Word file, a 5,000-row workbook and a 100-page PDF
// (baseline: the same start with a 1 KB text file), and in the split view of an HTML document,
// the frame's new document loaded after a keystroke, less the 300 ms rebuild delay.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { makeDocx, makePdf, makeXlsx } from '../../e2e/fixtures.mjs'
import { median, timeToReady } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const sessionFile = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin', 'session.json')
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-previews-'))

// Words from a fixed pseudo-random sequence, so that the Word file does not compress away.
function words(count) {
  let seed = 7
  const out = []
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648
    out.push(seed.toString(36).slice(0, 3 + (seed % 6)))
  }
  return out
}

async function docxOfAbout(bytes) {
  const all = words(400000)
  const lines = []
  for (let i = 0; i < all.length; i += 40) lines.push(all.slice(i, i + 40).join(' '))
  let n = 1000
  for (;;) {
    const data = await makeDocx(lines.slice(0, n))
    if (data.length >= bytes || n >= lines.length) return data
    n = Math.ceil((n * bytes) / data.length)
  }
}

const rows = [['id', 'name', 'qty', 'price', 'note']]
for (let i = 1; i < 5000; i++) rows.push([i, `item ${i}`, i % 97, (i * 1.37).toFixed(2), i % 3 ? 'in stock' : 'reorder'])

const files = {
  text: join(dir, 'notes.txt'),
  docx: join(dir, 'report.docx'),
  xlsx: join(dir, 'stock.xlsx'),
  pdf: join(dir, 'manual.pdf'),
  html: join(dir, 'page.html'),
}
writeFileSync(files.text, 'x'.repeat(1023) + '\n')
writeFileSync(files.docx, await docxOfAbout(1024 * 1024))
writeFileSync(files.xlsx, makeXlsx({ Stock: rows }))
writeFileSync(files.pdf, makePdf(100))
writeFileSync(files.html, '<!doctype html><html><head><title>t</title></head><body><p>start</p>\n</body></html>\n')

// Ready scripts: the page's epoch time once the first content is on screen.
const NOW = 'performance.timeOrigin + performance.now()'
const READY = {
  text: `return !!document.querySelector('.tv-code-engine .cm-line')?.textContent.startsWith('xxx') && ${NOW}`,
  docx: `return !!document.querySelector('.tv-docx-body section.docx') && ${NOW}`,
  xlsx: `return !!document.querySelector('.tv-sheet-table td') && ${NOW}`,
  pdf: `return !!document.querySelector('[data-tv-page="1"] canvas') && ${NOW}`,
}

// One keystroke in the HTML source; resolves with the ms from the key to the frame's new document.
const REBUILD = `
  const frame = document.querySelector('.tv-html-frame iframe')
  const cm = document.querySelector('.tv-code-engine .cm-content')
  cm.focus()
  const t0 = performance.now()
  const loaded = new Promise((r) => frame.addEventListener('load', () => r(performance.now() - t0), { once: true }))
  document.execCommand('insertText', false, 'x')
  return loaded`

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const times = { text: [], docx: [], xlsx: [], pdf: [] }
  for (let i = 0; i < runs; i++) {
    for (const key of Object.keys(times)) {
      rmSync(sessionFile, { force: true })
      const r = await timeToReady(driver, bin, files[key], READY[key])
      times[key].push(r.ms)
      await r.session.close()
    }
  }
  rmSync(sessionFile, { force: true })
  const rebuilds = []
  const s = await driver.session(bin, [files.html])
  try {
    await s.waitFor(`return !!document.querySelector('.tv-code-engine .cm-content')`, 20000)
    await s.keys('\uE00A', 'w')
    await s.waitFor(`return !!document.querySelector('.tv-html-frame iframe')?.getAttribute('src')`, 20000)
    for (let i = 0; i < runs * 3; i++) {
      rebuilds.push(await s.execute(REBUILD))
      await new Promise((r) => setTimeout(r, 100))
    }
  } finally {
    await s.close()
  }
  const base = median(times.text)
  const line = (name, ms, goal) =>
    console.log(`  ${name.padEnd(40)} ${ms.toFixed(1)} ms (${(ms / goal).toFixed(2)} x the ${goal} ms aim; ${(ms / base).toFixed(2)} x a 1 KB text file ${base.toFixed(1)} ms)`)
  console.log(`tovrin preview benchmark, medians (${runs} starts each)`)
  line('start to first page, 1 MB Word file', median(times.docx), 1500)
  line('start to first cells, 5,000-row workbook', median(times.xlsx), 1500)
  line('start to first page, 100-page PDF', median(times.pdf), 1500)
  const rebuild = median(rebuilds) - 300
  console.log(`  ${'HTML keystroke to new frame, less 300 ms'.padEnd(40)} ${rebuild.toFixed(1)} ms (${(rebuild / 100).toFixed(2)} x the 100 ms aim)`)
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
