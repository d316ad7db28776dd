// The export figures of the real window against their baselines, measured in the same run and
// interleaved with main's binary (TOVRIN_MAIN_BIN) when it is given:
// - PDF export (the picker's confirm to the toast) against headless Chromium printing the page's
//   own HTML export of the same document, with the size of the print page sent to the host;
// - Word export, built-in builder, against `pandoc -o x.docx` on the same Markdown file, with the
//   longest time the page did not run a timer (its longest block) while it ran;
// - the long picture of a document over the height limit: the time to its refusal.
// Usage: node bench/export/figures.mjs <tovrin> [rounds]   (under Xvfb and a session bus; see run.sh)
import { execFileSync, spawnSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { Driver } from '../../e2e/webdriver.mjs'
import { median } from '../app/common.mjs'
import { exportThroughMenu } from '../app/exportMenu.mjs'

const ours = process.argv[2]
const rounds = Number(process.argv[3] ?? 3)
// TOVRIN_EXPORT_BENCH_ONLY=long measures the long picture's refusal alone.
const onlyLong = process.env.TOVRIN_EXPORT_BENCH_ONLY === 'long'
const main = process.env.TOVRIN_MAIN_BIN
const bins = [['this', ours], ...(main ? [['main', main]] : [])]
const work = mkdtempSync(join(tmpdir(), 'tovrin-bench-export-'))

// A Markdown document of about `size` bytes: headings, paragraphs, code, tables, formulas and,
// every 100 KB, a diagram.
function document(size) {
  const code = '```python\ndef area(r):\n    return 3.14159 * r * r  # circle\n```\n\n'
  const table = '| name | value |\n| --- | --- |\n| alpha | 1 |\n| beta | 2 |\n\n'
  let text = '# Figures\n\n'
  for (let i = 0; text.length < size; i++) {
    if (i % 30 === 0) text += `## Part ${i / 30 + 1}\n\n`
    if (i % 12 === 3) text += code
    if (i % 15 === 7) text += table
    if (i % 40 === 11) text += `$$\\sum_{k=1}^{${i}} k = \\frac{n(n+1)}{2}$$\n\n`
    if (i % 600 === 300) text += '```mermaid\ngraph LR\n  A --> B\n  B --> C\n```\n\n'
    text += `段落 ${i}: Markdown text with **bold**, \`code\` and a few more words to wrap the line once or twice.\n\n`
  }
  return text
}

// About 57,000 px as a long picture (over the limit, under twice it): short paragraphs only
// (1,400 of them came to 39,690 px, just under the limit).
const tooLong = Array.from({ length: 2000 }, (_, i) => `line ${i}`).join('\n\n') + '\n'

const docs = {}
for (const [name, text] of [
  ['100k', document(100_000)],
  ['1m', document(1_000_000)],
  ['long', tooLong],
]) {
  mkdirSync(join(work, name), { recursive: true })
  docs[name] = join(work, name, 'doc.md')
  writeFileSync(docs[name], text)
}

// One export, with the size of the print page the host renders, read from its private folder
// while it is there.
async function exportOnce(s, label) {
  let printBytes = 0
  const peek = setInterval(() => {
    for (const name of readdirSync(tmpdir()).filter((n) => n.startsWith('tovrin-pdf-')))
      try {
        printBytes = Math.max(printBytes, statSync(join(tmpdir(), name, 'print.html')).size)
      } catch {}
  }, 20)
  try {
    return { ...(await exportThroughMenu(s, label, { menuMs: 20000, toastMs: 600000 })), printBytes }
  } finally {
    clearInterval(peek)
  }
}

function timedRun(cmd, args) {
  const t0 = process.hrtime.bigint()
  const r = spawnSync(cmd, args, { stdio: 'ignore', timeout: 300000 })
  if (r.status !== 0 && cmd !== '/usr/bin/chromium') throw new Error(`${cmd} failed`)
  return Number(process.hrtime.bigint() - t0) / 1e6
}

// Chromium printing an HTML file as the host runs it.
function chromiumPrint(html, pdf) {
  const profile = mkdtempSync(join(tmpdir(), 'tovrin-bench-chromium-'))
  try {
    return timedRun('/usr/bin/chromium', [
      '--headless=new', '--disable-gpu', '--no-sandbox', '--no-first-run', '--disable-background-networking',
      `--user-data-dir=${profile}`, '--no-pdf-header-footer', '--virtual-time-budget=12000', `--print-to-pdf=${pdf}`, pathToFileURL(html).href,
    ])
  } finally {
    rmSync(profile, { recursive: true, force: true })
  }
}

const got = {}
const add = (key, value) => (got[key] ??= []).push(value)
const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' })
try {
  for (let round = 0; round < rounds; round++) {
    for (const [who, bin] of round % 2 ? [...bins].reverse() : bins) {
      for (const name of onlyLong ? [] : ['100k', '1m']) {
        const s = await driver.session(bin, [docs[name]])
        await driver.request('POST', `/session/${s.id}/timeouts`, { script: 600000 })
        await s.waitFor('return document.readyState === "complete" && !!window.__tvBridge', 60000)
        await s.waitFor(`return !!document.querySelector('[data-tv-action="file-menu"]')`, 60000)
        const html = await exportOnce(s, '导出 HTML')
        const pdf = await exportOnce(s, '导出 PDF')
        const word = await exportOnce(s, '导出 Word')
        await s.close()
        add(`${who} ${name} pdf`, pdf.total)
        add(`${who} ${name} print page MB`, pdf.printBytes / 1e6)
        for (const stage of ['source', 'build', 'host']) add(`${who} ${name} pdf ${stage}`, pdf[stage] ?? 0)
        add(`${who} ${name} word`, word.total)
        add(`${who} ${name} word block`, word.frozen)
        if (/导出失败/.test(html.toast + pdf.toast + word.toast)) console.error(who, name, html.toast, pdf.toast, word.toast)
        const dir = join(docs[name], '..')
        add(`${who} ${name} chromium`, chromiumPrint(join(dir, 'doc.html'), join(dir, 'chromium.pdf')))
        add(`${who} ${name} pandoc`, timedRun('pandoc', ['-o', join(dir, 'pandoc.docx'), docs[name]]))
      }
      const s = await driver.session(bin, [docs.long])
      await driver.request('POST', `/session/${s.id}/timeouts`, { script: 600000 })
      await s.waitFor(`return !!document.querySelector('[data-tv-action="file-menu"]')`, 60000)
      const long = await exportOnce(s, '导出长图')
      await s.close()
      add(`${who} long refusal`, long.total)
      if (!/文档过长/.test(long.toast)) console.error(who, 'long picture not refused:', long.toast)
    }
  }
} finally {
  await driver.stop()
  rmSync(work, { recursive: true, force: true })
}

const m = (key) => median(got[key])
const ms = (x) => `${x.toFixed(0)} ms`
console.log(`export figures, medians of ${rounds} rounds${main ? ', interleaved with main' : ''}`)
for (const [who] of bins) {
  for (const name of onlyLong ? [] : ['100k', '1m']) {
    const k = `${who} ${name}`
    console.log(
      `  ${k}: PDF ${ms(m(`${k} pdf`))} = ${(m(`${k} pdf`) / m(`${k} chromium`)).toFixed(2)}x chromium printing the HTML export (${ms(m(`${k} chromium`))}; aim <= 1.05), print page ${m(`${k} print page MB`).toFixed(2)} MB, ` +
        `source ${ms(m(`${k} pdf source`))} + page build ${ms(m(`${k} pdf build`))} + host ${ms(m(`${k} pdf host`))}; ` +
        `Word ${ms(m(`${k} word`))} = ${(m(`${k} word`) / m(`${k} pandoc`)).toFixed(2)}x pandoc (${ms(m(`${k} pandoc`))}; aim <= 1.0), longest block ${ms(m(`${k} word block`))} (aim <= 100 ms)`,
    )
  }
  console.log(`  ${who}: long picture over the limit refused after ${ms(m(`${who} long refusal`))} (aim <= 2000 ms)`)
}
if (main)
  for (const name of onlyLong ? [] : ['100k', '1m'])
    console.log(`  this / main, ${name}: PDF ${(m(`this ${name} pdf`) / m(`main ${name} pdf`)).toFixed(2)}, Word ${(m(`this ${name} word`) / m(`main ${name} word`)).toFixed(2)}`)
