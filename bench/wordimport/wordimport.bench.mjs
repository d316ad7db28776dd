// Word import of a real ~87 KB report (made by make_docx.py with python-docx) in the real
// window, from the shortcut to the dialog's preview of the Markdown, against Debian's pandoc
// converting the same file to GFM in the same run (with its pictures extracted, as the import
// stores them, and without). Medians of TOVRIN_BENCH_RUNS runs each, taken in turn; the
// window's first conversion (its converter's code loading) is shown apart.
// Run by bench/wordimport/run.sh.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { median } from '../app/common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 9)
const work = mkdtempSync(join(tmpdir(), 'tv-wordimport-'))
const docx = join(work, 'report.docx')
execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'make_docx.py'), docx])

const DIALOG = '[data-tv-dialog="word-convert"]'
// Arms the timing: from the shortcut's key press to the first paint with the preview's text.
const ARM = `
  window.__tvImport = { start: 0, end: 0 }
  addEventListener('keydown', () => { window.__tvImport.start = performance.now() }, { capture: true, once: true })
  const watch = () => {
    const text = document.querySelector('${DIALOG} .tv-wc-preview')?.textContent ?? ''
    if (text.length > 0) requestAnimationFrame(() => { window.__tvImport.end = performance.now() })
    else requestAnimationFrame(watch)
  }
  requestAnimationFrame(watch)
  return true`
const READ = `const t = window.__tvImport; return t.end > 0 ? t.end - t.start : 0`

function pandocRun(extract, i) {
  const media = join(work, `media-${i}`)
  const args = ['-f', 'docx', '-t', 'gfm', docx, '-o', join(work, 'out.md'), ...(extract ? [`--extract-media=${media}`] : [])]
  const t0 = performance.now()
  execFileSync('pandoc', args)
  const ms = performance.now() - t0
  rmSync(media, { recursive: true, force: true })
  return ms
}

// The runs alternate (window, pandoc with media, pandoc), so that a change of the machine's load
// falls on all three alike.
async function allRuns() {
  const driver = await Driver.start()
  const window = []
  const media = []
  const plain = []
  try {
    const session = await driver.session(bin, [docx])
    await session.waitFor(`return document.readyState === 'complete' && !!document.querySelector('.tv-preview-host')`, 30000)
    for (let i = 0; i <= runs; i++) {
      await session.execute(ARM)
      await session.keys('\uE009', '\uE008', 'M')
      window.push(await session.waitFor(READ, 60000))
      await session.keys('\uE00C')
      await session.waitFor(`return !document.querySelector('${DIALOG}')`, 10000)
      if (i === 0) continue
      media.push(pandocRun(true, i))
      plain.push(pandocRun(false, i))
    }
    await session.close()
  } finally {
    await driver.stop()
  }
  return { first: window[0], warm: median(window.slice(1)), media: median(media), plain: median(plain) }
}

try {
  const { first, warm, media: pandocMedia, plain: pandocPlain } = await allRuns()
  const window = { first, warm }
  const kb = (statSync(docx).size / 1024).toFixed(1)
  console.log(`Word import of a ${kb} KB .docx, medians of ${runs} runs (ms):`)
  console.log(`  window, shortcut to preview      ${window.warm.toFixed(1)}   (first conversion ${window.first.toFixed(1)})`)
  console.log(`  pandoc -t gfm --extract-media   ${pandocMedia.toFixed(1)}`)
  console.log(`  pandoc -t gfm                   ${pandocPlain.toFixed(1)}`)
  console.log(`  ratio window / pandoc with media ${(window.warm / pandocMedia).toFixed(2)}x   (aim <= 1.00x)`)
  console.log(`  ratio window / pandoc            ${(window.warm / pandocPlain).toFixed(2)}x`)
} finally {
  rmSync(work, { recursive: true, force: true })
}
