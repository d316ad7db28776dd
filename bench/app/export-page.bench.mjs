// The page's exports of a 1 MB Markdown document with 20 local pictures and 10 diagrams, through
// the File menu of the real window, as medians of the whole export (from the save dialog's
// confirm to the success toast): the Word export against the PDF export of the same run.
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { rgbPng } from '../../e2e/png.mjs'
import { Driver } from '../../e2e/webdriver.mjs'
import { median } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 5)
// The document's size in bytes (1 MB unless TOVRIN_EXPORT_BENCH_BYTES says otherwise).
const SIZE = Number(process.env.TOVRIN_EXPORT_BENCH_BYTES ?? 1 << 20)

// A small PNG (valid, so the preview and the exports load it).
const png = (seed) => rgbPng(64, 48, (i) => (seed * 37 + i) & 255)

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

const dir = mkdtempSync('/dev/shm/tovrin-bench-export-page-')
const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' })
try {
  const { file, pictures, diagrams } = bigDocument(dir)
  const s = await driver.session(bin, [file])
  await driver.request('POST', `/session/${s.id}/timeouts`, { script: 600000 })
  await s.waitFor('return document.readyState === "complete" && !!window.__tvBridge', 60000)
  await s.waitFor(`return !!document.querySelector('[data-tv-action="file-menu"]')`, 60000)
  const figures = { pdf: [], docx: [] }
  for (let i = 0; i <= runs; i++) {
    for (const [kind, label] of i % 2 ? [['pdf', '导出 PDF'], ['docx', '导出 Word']] : [['docx', '导出 Word'], ['pdf', '导出 PDF']]) {
      const r = await exportOnce(s, label)
      if (i > 0) figures[kind].push(r)
    }
  }
  await s.close()
  const [pdf, docx] = [median(figures.pdf), median(figures.docx)]
  console.log(`tovrin page export benchmark (${(SIZE / 1048576).toFixed(2)} MB Markdown, ${pictures} pictures, ${diagrams} diagrams), medians of ${runs} runs`)
  console.log(`  PDF: ${pdf.toFixed(0)} ms from confirm to toast`)
  console.log(`  Word: ${docx.toFixed(0)} ms from confirm to toast (${(docx / pdf).toFixed(2)} x the PDF export; aim 2000 ms)`)
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
