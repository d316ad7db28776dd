// The page's exports of a 1 MB Markdown document with 20 local pictures and 10 diagrams, through
// the File menu of the real window, as medians of the whole export (from the save dialog's
// confirm to the success toast): the Word export against the PDF export of the same run, and the
// community Word builder (from the Markdown source) against the built-in one (from the rendered
// HTML), switched through the settings store between runs.
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { deflateSync } from 'node:zlib'
import { Driver } from '../../e2e/webdriver.mjs'
import { median } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 5)
// The document's size in bytes (1 MB unless TOVRIN_EXPORT_BENCH_BYTES says otherwise).
const SIZE = Number(process.env.TOVRIN_EXPORT_BENCH_BYTES ?? 1 << 20)
// TOVRIN_EXPORT_BENCH_WORD_ONLY=1 leaves the PDF export out (the two Word builders only).
const WORD_ONLY = process.env.TOVRIN_EXPORT_BENCH_WORD_ONLY === '1'

// A small PNG of one colour (valid, so the preview and the exports load it).
function png(seed) {
  const w = 64
  const h = 48
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    return c >>> 0
  })
  const crc = (buf) => {
    let c = 0xffffffff
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
    return (c ^ 0xffffffff) >>> 0
  }
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length)
    out.writeUInt32BE(data.length, 0)
    out.write(type, 4, 'latin1')
    data.copy(out, 8)
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length)
    return out
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(w, 0)
  ihdr.writeUInt32BE(h, 4)
  ihdr.set([8, 2, 0, 0, 0], 8)
  const rows = Buffer.alloc((w * 3 + 1) * h)
  for (let i = 0; i < rows.length; i++) rows[i] = i % (w * 3 + 1) === 0 ? 0 : (seed * 37 + i) & 255
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))])
}

function bigDocument(dir) {
  mkdirSync(join(dir, 'img'), { recursive: true })
  const para = 'Markdown 段落：编码与回写, a paragraph of mixed text that wraps over a few lines of the page, with `code` and **bold**.\n\n'
  let text = '# Export benchmark\n\n'
  let pictures = 0
  let diagrams = 0
  for (let i = 0; text.length < SIZE; i++) {
    if (i % 40 === 0) text += `## Section ${i / 40 + 1}\n\n`
    if (i % 500 === 250 && i / 500 < 10 && ++diagrams) text += '```mermaid\ngraph LR\n  A --> B\n  B --> C\n```\n\n'
    if (i % 250 === 100 && i / 250 < 20) {
      const n = pictures++
      writeFileSync(join(dir, 'img', `p${n}.png`), png(n))
      text += `![p${n}](./img/p${n}.png)\n\n`
    }
    text += para
  }
  const file = join(dir, 'big.md')
  writeFileSync(file, text)
  return { file, pictures, diagrams }
}

const TOAST = `return /已导出|导出失败/.test(document.querySelector('.tv-toasts')?.textContent ?? '')`

async function exportOnce(s, label) {
  await s.execute(`document.querySelectorAll('.tv-toasts > *').forEach((e) => e.remove()); return true`)
  await s.click('[data-tv-action="file-menu"]')
  await s.waitFor(`return [...document.querySelectorAll('.tv-menu-item')].some((b) => b.textContent.trim() === arguments[0] && !b.disabled)`, 10000, label)
  await s.execute(`[...document.querySelectorAll('.tv-menu-item')].find((b) => b.textContent.trim() === arguments[0]).click()`, label)
  await s.waitFor(`return !!document.querySelector('[data-tv-action="picker-confirm"]')`, 10000)
  const t0 = Date.now()
  await s.click('[data-tv-action="picker-confirm"]')
  await s.waitFor(TOAST, 900000)
  const total = Date.now() - t0
  const text = await s.execute(`return document.querySelector('.tv-toasts')?.textContent ?? ''`)
  if (/导出失败/.test(text)) throw new Error(text)
  return total
}

// Sets the Word engine setting in the page's settings store.
const WORD_ENGINE = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('settings').update({ wordExportEngine: arguments[0] }); return true`

const dir = mkdtempSync('/dev/shm/tovrin-bench-export-page-')
const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' })
try {
  const { file, pictures, diagrams } = bigDocument(dir)
  const s = await driver.session(bin, [file])
  await driver.request('POST', `/session/${s.id}/timeouts`, { script: 600000 })
  await s.waitFor('return document.readyState === "complete" && !!window.__tvBridge', 60000)
  await s.waitFor(`return !!document.querySelector('[data-tv-action="file-menu"]')`, 60000)
  const figures = { pdf: [], docx: [], community: [] }
  const order = [['docx', '导出 Word', 'builtin'], ['pdf', '导出 PDF', 'builtin'], ['community', '导出 Word', 'community']].filter(
    ([kind]) => !(WORD_ONLY && kind === 'pdf'),
  )
  for (let i = 0; i <= runs; i++) {
    for (const [kind, label, engine] of i % 2 ? [...order].reverse() : order) {
      await s.execute(WORD_ENGINE, engine)
      const r = await exportOnce(s, label)
      if (i > 0) figures[kind].push(r)
    }
  }
  await s.close()
  const [pdf, docx, community] = [median(figures.pdf), median(figures.docx), median(figures.community)]
  console.log(`tovrin page export benchmark (${(SIZE / 1048576).toFixed(2)} MB Markdown, ${pictures} pictures, ${diagrams} diagrams), medians of ${runs} runs`)
  if (!WORD_ONLY) {
    console.log(`  PDF: ${pdf.toFixed(0)} ms from confirm to toast`)
    console.log(`  Word: ${docx.toFixed(0)} ms from confirm to toast (${(docx / pdf).toFixed(2)} x the PDF export; aim 2000 ms)`)
  } else console.log(`  Word: ${docx.toFixed(0)} ms from confirm to toast (aim 2000 ms)`)
  console.log(`  Word, community builder: ${community.toFixed(0)} ms from confirm to toast (${(community / docx).toFixed(2)} x the built-in Word export)`)
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
