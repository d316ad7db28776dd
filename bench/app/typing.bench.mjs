// Typing in bursts into the real window: 40 letters sent by the X server (xdotool, 30 ms apart,
// as fast typing comes), timed from the page's first keydown to the first painted frame that
// shows all 40, per engine and view, at 10 KB and 1 MB. The baseline is a plain text field put
// into the same window, typed into the same way in the same session (the ratio is taken per
// session, so that the machine's load at that moment cancels out); the aim is at most 1.3 x.
// In the split view, the preview's lag behind the source too: from the frame that shows all 40
// in the source to the frame that shows them in the preview. And the cost of raw HTML: a
// README-like document whose 80-row table holds <br> in its cells, against the same document with
// a space in their place (aim: at most 1.5 x), keydown to the frame of the preview showing all 40.
// Keys in a burst, not one every few seconds: a backlog shows only when keys come faster than
// the page handles them.
// Options (environment): TOVRIN_BENCH_TYPING_ROUNDS (default 3) rounds of every case, each a new
// application; TOVRIN_BENCH_TYPING_BURSTS (default 3) bursts per session into each field;
// TOVRIN_BENCH_TYPING_CASES picks cases by name (split, edit, code, rich, html);
// TOVRIN_BENCH_TYPING_SIZES (10KB,1MB); TOVRIN_BENCH_TYPING_SETTINGS, a JSON object of settings
// every session starts with besides the view mode (e.g. {"petEnabled":false}); TOVRIN_MAIN_BIN=<another build> measures that binary
// in the same rounds, in turn.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, median, richText, settledScript, timeToReady } from './common.mjs'
import { benchDocument, writePicture } from '../peers/documents.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const rounds = Number(process.env.TOVRIN_BENCH_TYPING_ROUNDS ?? 3)
const bursts = Number(process.env.TOVRIN_BENCH_TYPING_BURSTS ?? 3)
const KEYS = 40
const KEY_DELAY_MS = 30
const FIELD_AIM = 1.3
const HTML_AIM = 1.5
const extraSettings = JSON.parse(process.env.TOVRIN_BENCH_TYPING_SETTINGS ?? '{}')
const binaries = [['', bin]]
if (process.env.TOVRIN_MAIN_BIN) binaries.push(['main', process.env.TOVRIN_MAIN_BIN])

const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-typing-'))
writePicture(join(dir, 'picture.png'))

// A README: a centred head of badges, sections of prose and lists, and an 80-row table whose
// cells hold line breaks written as <br> (or `cellBreak` in their place).
function readme(cellBreak) {
  const rows = Array.from({ length: 80 }, (_, i) => `| option-${i} | first line${cellBreak}second line | default ${i}${cellBreak}or none |`)
  const section = (n) =>
    `## Section ${n}\n\nA paragraph of prose about the project, its options and how to use them, long enough to wrap on a line.\n\n- first point\n- second point with more words\n\n`
  return [
    '<p align="center">\n  <img src="picture.png" height="80">\n</p>\n\n# Project\n\n',
    'A paragraph of prose that opens the README and says what the project does for its users.\n\n',
    section(1),
    section(2),
    '## Options\n\n| option | what it does | default |\n| --- | --- | --- |\n',
    rows.join('\n'),
    '\n\n',
    section(3),
  ].join('')
}

const PARAGRAPH = 'A paragraph of prose'
const docs = {
  '10KB': benchDocument(10_000, 'picture.png'),
  '1MB': benchDocument(1_000_000, 'picture.png'),
}
const files = {}
for (const [size, text] of Object.entries(docs)) {
  files[`md${size}`] = join(dir, `note-${size}.md`)
  files[`txt${size}`] = join(dir, `note-${size}.txt`)
  writeFileSync(files[`md${size}`], text)
  writeFileSync(files[`txt${size}`], text)
}
files.qd10KB = join(dir, 'note-10KB.qd')
files.qd1MB = join(dir, 'note-1MB.qd')
writeFileSync(files.qd10KB, richText(10_000))
writeFileSync(files.qd1MB, richText(1_000_000))
files.readme = join(dir, 'readme.md')
files.readmePlain = join(dir, 'readme-plain.md')
writeFileSync(files.readme, readme('<br>'))
writeFileSync(files.readmePlain, readme(' '))

// What each case opens, in which view, and where it types: the editable element, the block
// element of a line, and the first line that starts with PARAGRAPH (typed at its end).
const CM = { field: '.engine-root .cm-content', block: '.cm-line' }
const CASES = {
  split: { file: (s) => files[`md${s}`], mode: 'split', ...CM, preview: true },
  edit: { file: (s) => files[`md${s}`], mode: 'edit', ...CM },
  code: { file: (s) => files[`txt${s}`], mode: 'edit', field: '.tv-code-engine .cm-content', block: '.cm-line' },
  rich: { file: (s) => files[`qd${s}`], mode: 'edit', field: '.wang-engine-root [data-slate-editor]', block: '[data-slate-node="element"]' },
}

// Ready: the field shows a line starting with PARAGRAPH and takes input (and the split preview
// is shown).
const READY = `
  const [field, block, start, preview] = arguments
  const el = [...document.querySelectorAll(field)].find((e) => e.offsetParent)
  const pane = document.querySelector('.engine-root .md-editor-preview-wrapper')
  return !!el && el.getAttribute('contenteditable') === 'true' && (!preview || !!pane?.offsetParent) &&
    [...el.querySelectorAll(block)].some((b) => b.textContent.startsWith(start)) && performance.timeOrigin + performance.now()`

// Puts the caret at the end of the first line starting with PARAGRAPH (or into a plain text
// field laid over the editor when `field` is null) and arms the watch of the burst: the first
// keydown's time, then each frame looks whether the caret's line (and the preview's element of
// that line) holds `marker`, and notes the task after that frame. Answers the source line.
const ARM = `
  const [field, block, start, marker, preview] = arguments
  let target
  let shows
  if (field === null) {
    const ta = document.createElement('textarea')
    ta.id = 'tv-bench-plain-field'
    ta.style.cssText = 'position:fixed;left:80px;top:120px;width:700px;height:300px;z-index:99999;font:16px sans-serif'
    ta.value = ${JSON.stringify(PARAGRAPH)} + ' in a plain text field.'
    document.body.append(ta)
    ta.focus()
    ta.setSelectionRange(ta.value.length, ta.value.length)
    shows = () => ta.value.includes(marker)
    target = ta
  } else {
    const el = [...document.querySelectorAll(field)].find((e) => e.offsetParent)
    const line = [...el.querySelectorAll(block)].find((b) => b.textContent.startsWith(start))
    el.focus()
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT)
    let last = null
    for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.textContent.length) last = n
    getSelection().collapse(last, last.textContent.length)
    shows = () => {
      const n = getSelection().focusNode
      const at = n && (n.nodeType === 1 ? n : n.parentElement)
      return !!at?.closest(block)?.textContent.includes(marker)
    }
    target = el
  }
  const w = (window.__tvTyping = { first: null, source: null, preview: null, error: null })
  // The preview's element of the typed line, by its source line (1-based, as the page writes them).
  let sourceLine = 0
  if (preview) {
    const text = document.querySelector('.engine-root .cm-content')
    sourceLine = [...text.querySelectorAll('.cm-line')].findIndex((b) => b.textContent.startsWith(start)) + 1
  }
  const previewShows = () =>
    !!document.querySelector('.engine-root .md-editor-preview-wrapper [data-line="' + sourceLine + '"]')?.textContent.includes(marker)
  addEventListener('keydown', (e) => { w.first ??= e.timeStamp }, { capture: true, once: true })
  const afterFrame = (key) => setTimeout(() => { w[key] = performance.now() }, 0)
  const frame = () => {
    if (w.first !== null) {
      if (w.source === null && shows()) { w.source = -1; afterFrame('source') }
      if (preview && w.preview === null && previewShows()) { w.preview = -1; afterFrame('preview') }
    }
    if (w.source === null || w.source === -1 || (preview && (w.preview === null || w.preview === -1))) requestAnimationFrame(frame)
  }
  requestAnimationFrame(frame)
  return true`

// The burst's figures once the frames showed all letters (null while they do not yet).
const RESULT = `
  const w = window.__tvTyping
  const preview = arguments[0]
  if (w.source === null || w.source < 0 || (preview && (w.preview === null || w.preview < 0))) return null
  document.getElementById('tv-bench-plain-field')?.remove()
  return { source: w.source - w.first, preview: preview ? w.preview - w.first : null }`

const SETTLED = settledScript(20_000)

function windowOf(pid) {
  return execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')[0]
}

// 40 lowercase letters, different for each burst (no word of the documents).
const markerOf = (n) => ('zq' + 'abcdefghijklmnopqrstuvwxy'[n % 25] + 'vkjmwpxhgtfdrsnlcbyuoiea'.repeat(2)).slice(0, KEYS)

let bursted = 0
async function burst(session, win, burstCase, preview) {
  await session.execute(SETTLED)
  const marker = markerOf(bursted++)
  await session.execute(ARM, burstCase?.field ?? null, burstCase?.block ?? null, PARAGRAPH, marker, preview)
  execFileSync('xdotool', ['windowfocus', '--sync', win])
  execFileSync('xdotool', ['type', '--delay', String(KEY_DELAY_MS), marker])
  for (const end = Date.now() + 120_000; Date.now() < end; ) {
    const r = await session.execute(RESULT, preview)
    if (r) return r
    await new Promise((res) => setTimeout(res, 100))
  }
  throw new Error(`the typed letters did not show within 120 s`)
}

// One application on `file` in `mode`, with a configuration of its own: bursts into the field
// and into a plain text field in turn. Answers each burst's figures.
async function session(binary, file, mode, burstCase, preview) {
  const config = mkdtempSync(join(dir, 'config-'))
  mkdirSync(join(config, 'com.orvanta.tovrin'))
  writeFileSync(join(config, 'com.orvanta.tovrin', 'settings.json'), JSON.stringify({ ...extraSettings, editorMode: mode }))
  const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', XDG_CONFIG_HOME: config })
  try {
    const r = await timeToReady(driver, binary, file, READY, burstCase.field, burstCase.block, PARAGRAPH, !!preview)
    try {
      await driver.request('POST', `/session/${r.session.id}/timeouts`, { script: 120_000 })
      const win = windowOf(appPid(driver))
      const out = { field: [], plain: [], preview: [] }
      for (let b = 0; b < bursts; b++) {
        for (const which of b % 2 ? ['plain', 'field'] : ['field', 'plain']) {
          const got = await burst(r.session, win, which === 'field' ? burstCase : null, which === 'field' && !!preview)
          out[which].push(got.source)
          if (which === 'field' && preview) out.preview.push(got.preview)
        }
      }
      return out
    } finally {
      await r.session.close().catch(() => {})
    }
  } finally {
    await driver.stop()
    rmSync(config, { recursive: true, force: true })
  }
}

const pickedCases = (process.env.TOVRIN_BENCH_TYPING_CASES ?? 'split,edit,code,rich,html').split(',').map((s) => s.trim())
const sizes = (process.env.TOVRIN_BENCH_TYPING_SIZES ?? '10KB,1MB').split(',').map((s) => s.trim())

// Each figure's samples by binary and row.
const samples = {}
const add = (side, row, key, xs) => {
  const r = ((samples[side] ??= {})[row] ??= {})
  ;(r[key] ??= []).push(...xs)
}

const ms = (x) => `${(x / 1000).toFixed(2)} s`
console.log(`tovrin typing: ${KEYS} letters sent ${KEY_DELAY_MS} ms apart, first keydown to the frame showing all of them, medians of ${rounds} rounds x ${bursts} bursts`)
let failed = 0
for (let round = 0; round < rounds; round++) {
  for (const [side, binary] of round % 2 ? [...binaries].reverse() : binaries) {
    for (const name of pickedCases) {
      const jobs =
        name === 'html'
          ? [['readme <br>', files.readme, 'html'], ['readme space', files.readmePlain, 'plain']]
          : sizes.map((s) => [`${name} ${s}`, CASES[name].file(s), null])
      for (const [row, file, variant] of jobs) {
        const burstCase = variant ? { ...CASES.split } : CASES[name]
        if (!burstCase) throw new Error(`no case ${name}`)
        try {
          const out = await session(binary, file, burstCase.mode, burstCase, burstCase.preview)
          add(side, row, 'field', out.field)
          add(side, row, 'plain', out.plain)
          add(side, row, 'ratio', out.field.map((x, k) => x / out.plain[k]))
          if (burstCase.preview) {
            add(side, row, 'preview', out.preview)
            add(side, row, 'lag', out.preview.map((p, k) => p - out.field[k]))
          }
          if (process.env.TOVRIN_BENCH_VERBOSE) process.stderr.write(`  ${side || 'this'} ${row}: ${JSON.stringify(out)}\n`)
        } catch (e) {
          failed++
          console.log(`  ${side || 'this build'} ${row}: failed: ${e.message}`)
        }
      }
    }
  }
  process.stderr.write(`(typing round ${round + 1} of ${rounds} done)\n`)
}

for (const [side] of binaries) {
  const rows = samples[side] ?? {}
  console.log(side ? `  main's binary (${process.env.TOVRIN_MAIN_BIN}):` : '  this build:')
  for (const [row, r] of Object.entries(rows)) {
    if (row.startsWith('readme')) continue
    const ratio = median(r.ratio)
    let line = `    ${row.padEnd(10)} ${ms(median(r.field))}, ${ratio.toFixed(2)} x the plain text field ${ms(median(r.plain))} (aim <= ${FIELD_AIM} x: ${ratio <= FIELD_AIM ? 'met' : 'missed'})`
    if (r.lag) line += `; preview ${ms(median(r.preview))}, ${ms(median(r.lag))} behind the source (aim: not delaying the source)`
    console.log(line)
  }
  const html = rows['readme <br>']
  const plain = rows['readme space']
  if (html && plain) {
    const ratio = median(html.preview) / median(plain.preview)
    console.log(
      `    README with an 80-row table holding <br>: keydown to preview ${ms(median(html.preview))}, ${ratio.toFixed(2)} x the same with spaces ${ms(median(plain.preview))} ` +
        `(aim <= ${HTML_AIM} x: ${ratio <= HTML_AIM ? 'met' : 'missed'}); source ${ms(median(html.field))}, ${median(html.ratio).toFixed(2)} x the plain text field`,
    )
  }
}
rmSync(dir, { recursive: true, force: true })
if (failed) process.exitCode = 1
