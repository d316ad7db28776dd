// The page's exports of a 1 MB Markdown document with 20 local pictures, 10 diagrams and 50
// formulas, through the File menu of the real window, as medians: the whole export (from the
// picker's confirm to the toast), split by the page's stage measures into the rendered source,
// the page's build and the host's part (the headless browser and the file write), and the
// longest time the page did not run a timer; and the community Word builder (from the Markdown
// source) beside the built-in one (from the rendered HTML), switched through the settings store.
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { rgbPng } from '../../e2e/png.mjs'
import { Driver } from '../../e2e/webdriver.mjs'
import { median } from './common.mjs'
import { exportThroughMenu } from './exportMenu.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 3)
// The document's size in bytes (1 MB unless TOVRIN_EXPORT_BENCH_BYTES says otherwise).
const SIZE = Number(process.env.TOVRIN_EXPORT_BENCH_BYTES ?? 1 << 20)
// TOVRIN_EXPORT_BENCH_WORD_ONLY=1 runs the two Word builders only.
const WORD_ONLY = process.env.TOVRIN_EXPORT_BENCH_WORD_ONLY === '1'
const WORD_FREEZE_AIM_MS = 100

// A small PNG (valid, so the preview and the exports load it).
const png = (seed) => rgbPng(64, 48, (i) => (seed * 37 + i) & 255)

function bigDocument(dir) {
  mkdirSync(join(dir, 'img'), { recursive: true })
  const para = 'Markdown 段落：编码与回写, a paragraph of mixed text that wraps over a few lines of the page, with `code` and **bold**.\n\n'
  let text = '# Export benchmark\n\n'
  let pictures = 0
  let diagrams = 0
  let formulas = 0
  for (let i = 0; text.length < SIZE; i++) {
    if (i % 40 === 0) text += `## Section ${i / 40 + 1}\n\n`
    if (i % 500 === 250 && i / 500 < 10 && ++diagrams) text += `\`\`\`mermaid\ngraph LR\n  A${i} --> B\n  B --> C\n\`\`\`\n\n`
    if (i % 250 === 100 && i / 250 < 20) {
      const n = pictures++
      writeFileSync(join(dir, 'img', `p${n}.png`), png(n))
      text += `![p${n}](./img/p${n}.png)\n\n`
    }
    if (i % 100 === 50 && i / 100 < 50 && ++formulas) text += i % 200 === 50 ? `$$\\sum_{k=1}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}$$\n\n` : `Inline $x_{${i}}^2 + \\sqrt{y}$ here.\n\n`
    text += para
  }
  const file = join(dir, 'big.md')
  writeFileSync(file, text)
  return { file, pictures, diagrams, formulas }
}

// One export: its figures, and the toast's text when it failed (the long picture of a long
// document is refused).
async function exportOnce(s, label) {
  const { toast, ...figures } = await exportThroughMenu(s, label, { menuMs: 10000, toastMs: 900000 })
  return { ...figures, failed: /导出失败/.test(toast) ? toast.trim().slice(0, 120) : '' }
}

const KINDS = [
  ['html', '导出 HTML', 'builtin'],
  ['pdf', '导出 PDF', 'builtin'],
  ['long', '导出长图', 'builtin'],
  ['docx', '导出 Word', 'builtin'],
  ['community', '导出 Word', 'community'],
].filter(([kind]) => !WORD_ONLY || kind === 'docx' || kind === 'community')
// Sets the Word engine setting in the page's settings store.
const WORD_ENGINE = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('settings').update({ wordExportEngine: arguments[0] }); return true`

const dir = mkdtempSync('/dev/shm/tovrin-bench-export-page-')
const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' })
try {
  const { file, pictures, diagrams, formulas } = bigDocument(dir)
  const s = await driver.session(bin, [file])
  await driver.request('POST', `/session/${s.id}/timeouts`, { script: 600000 })
  await s.waitFor('return document.readyState === "complete" && !!window.__tvBridge', 60000)
  await s.waitFor(`return !!document.querySelector('[data-tv-action="file-menu"]')`, 60000)
  const figures = Object.fromEntries(KINDS.map(([kind]) => [kind, []]))
  const all = Object.fromEntries(KINDS.map(([kind]) => [kind, []]))
  // One warm-up round, then `runs` rounds, each in a rotated order.
  for (let i = 0; i <= runs; i++) {
    for (let k = 0; k < KINDS.length; k++) {
      const [kind, label, engine] = KINDS[(k + i) % KINDS.length]
      await s.execute(WORD_ENGINE, engine)
      const r = await exportOnce(s, label)
      if (process.env.TOVRIN_BENCH_VERBOSE) console.error(i, kind, JSON.stringify(r))
      all[kind].push(r)
      if (i > 0) figures[kind].push(r)
    }
  }
  await s.close()
  const med = (kind, key) => median(figures[kind].map((r) => r[key] ?? 0))
  const ms = (x) => `${x.toFixed(0)} ms`
  // Both Word builders hold the page at most 100 ms at a time.
  const freezeAim = (kind) =>
    kind === 'docx' || kind === 'community' ? ` (aim ≤ ${WORD_FREEZE_AIM_MS} ms: ${med(kind, 'frozen') <= WORD_FREEZE_AIM_MS ? 'met' : 'missed'})` : ''
  console.log(
    `tovrin page export benchmark (${(SIZE / 1048576).toFixed(2)} MB Markdown, ${pictures} pictures, ${diagrams} diagrams, ${formulas} formulas), medians of ${runs} runs`,
  )
  for (const [kind] of KINDS) {
    const failed = figures[kind].find((r) => r.failed)?.failed
    const stages = Object.keys(figures[kind][0]).filter((k) => !['total', 'failed', 'frozen', 'gaps'].includes(k))
    console.log(
      `  ${kind}: ${ms(med(kind, 'total'))} confirm to toast; longest freeze ${ms(med(kind, 'frozen'))}${freezeAim(kind)}; ` +
        stages.map((k) => `${k} ${ms(med(kind, k))}`).join(', ') +
        (failed ? `; toast: ${failed}` : ''),
    )
  }
  // The one fresh rendering of the document to HTML in this run: the export preview's, in the
  // first export that needed it (later exports reuse it).
  const render = Math.max(...Object.values(all).flat().map((r) => r['preview-render'] ?? 0))
  if (!WORD_ONLY) {
    console.log(`  PDF total / host's PDF: ${(med('pdf', 'total') / med('pdf', 'host')).toFixed(2)} (aim 1.5); page's build ${ms(med('pdf', 'build'))} (aim 1500 ms)`)
    console.log(`  HTML export ${ms(med('html', 'total'))} (aim 1000 ms); long picture ${ms(med('long', 'total'))} (aim 2000 ms when refused)`)
  }
  console.log(`  Word ${ms(med('docx', 'total'))} (aim 2000 ms) / rendering the document to HTML ${ms(render)}: ${(med('docx', 'total') / render).toFixed(2)}`)
  console.log(`  Word, community builder: ${ms(med('community', 'total'))}, ${(med('community', 'total') / med('docx', 'total')).toFixed(2)} x the built-in builder`)
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
