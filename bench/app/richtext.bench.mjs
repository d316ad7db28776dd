// Rich-text figures of the real window, as medians against a baseline measured in the same run,
// starts interleaved: command line to an editable 1 MB qd document (baseline: the Markdown
// engine opening the same text as Markdown).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { median, timeToReady } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const sessionFile = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin', 'session.json')
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-rt-'))

// About `bytes` of prose in sections: the same words as Markdown and as rich-text HTML.
function sections(bytes) {
  const md = []
  const html = []
  let size = 0
  for (let i = 0; size < bytes; i++) {
    const para = `Paragraph ${i} explains how the worker ${i % 12} treats request ${i}, with **bold words** and a longer tail of ordinary text so that lines wrap.`
    if (i % 10 === 0) {
      md.push(`## Section ${i / 10}`)
      html.push(`<h2>Section ${i / 10}</h2>`)
    }
    md.push(para)
    const p = `<p>${para.replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')}</p>`
    html.push(p)
    size += p.length
  }
  return { md: md.join('\n\n') + '\n', html: html.join('') }
}

const READY = `
  const [selector, first] = arguments
  const el = [...document.querySelectorAll(selector)].find((e) => e.offsetParent)
  return !!el && el.getAttribute('contenteditable') === 'true' && el.textContent.includes(first) &&
    performance.timeOrigin + performance.now()`

const text = sections(1024 * 1024)
const files = {
  md: { path: join(dir, 'big.md'), css: '.engine-root .cm-content' },
  qd: { path: join(dir, 'big.qd'), css: '.wang-engine-root [data-slate-editor]' },
}
writeFileSync(files.md.path, text.md)
writeFileSync(files.qd.path, text.html)

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const start = { md: [], qd: [] }
  for (let i = 0; i < runs; i++) {
    for (const key of ['md', 'qd']) {
      rmSync(sessionFile, { force: true })
      const r = await timeToReady(driver, bin, files[key].path, READY, files[key].css, 'Paragraph 0 explains')
      start[key].push(r.ms)
      await r.session.close()
    }
  }
  const qd = median(start.qd)
  const md = median(start.md)
  console.log(`tovrin rich-text benchmark, medians (${runs} interleaved starts)`)
  console.log(`  start to editable 1 MB qd document  ${qd.toFixed(1)} ms (${(qd / md).toFixed(2)} x the Markdown engine on the same text ${md.toFixed(1)} ms; aim 2.00 x)`)
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
