// Wheel-scrolling a Markdown document in the split view: the longest gap between the frames the
// page draws while the wheel turns over the source (the preview following it), as medians over
// interleaved runs. The 10 KB document holds a diagram below the first screen (its preview holds
// it back until the page settles). Baselines in the same run: the same window at rest (no wheel),
// the 10 KB document beside the 1 MB one, and main's build on the same documents when
// TOVRIN_MAIN_BIN names it. The wheel is the X server's (xdotool), so the page scrolls as under a
// real wheel (scroll events, CodeMirror's viewport, the preview following).
// TOVRIN_BENCH_SCROLL_TICKS sets the wheel steps per sample (default 150);
// TOVRIN_BENCH_SCROLL_DOC=<file> scrolls that document in place of the generated 1 MB one.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, median, settledScript, timeToReady } from './common.mjs'
import { benchDocument, writePicture } from '../peers/documents.mjs'

const builds = [['this build', process.env.TOVRIN_BENCH_BIN]]
if (process.env.TOVRIN_MAIN_BIN) builds.push(['main', process.env.TOVRIN_MAIN_BIN])
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 5)
const TICKS = Number(process.env.TOVRIN_BENCH_SCROLL_TICKS ?? 150)
const TICK_MS = 16
const AIM_MS = { '1 MB': 50, '10 KB': 100 }
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-scroll-'))
writePicture(join(dir, 'picture.png'))
const files = {}
for (const [label, bytes] of [['10 KB', 10_000], ['1 MB', 1_000_000]]) {
  files[label] = join(dir, `doc-${bytes}.md`)
  writeFileSync(files[label], benchDocument(bytes, 'picture.png'))
}
if (process.env.TOVRIN_BENCH_SCROLL_DOC) files['1 MB'] = process.env.TOVRIN_BENCH_SCROLL_DOC

// Split view shown, the source editor and the preview pane in place.
const READY = `
  const cm = [...document.querySelectorAll('.engine-root .cm-scroller')].find((e) => e.offsetParent)
  const pane = document.querySelector('.engine-root .md-editor-preview-wrapper')
  return !!cm && !!pane && pane.offsetParent !== null && performance.timeOrigin + performance.now()`

// Starts recording frame times; answers the source scroller's centre in viewport pixels.
const RECORD = `
  window.__tvFrames = []
  const step = (t) => { window.__tvFrames.push(t); window.__tvFrame = requestAnimationFrame(step) }
  window.__tvFrame = requestAnimationFrame(step)
  const r = [...document.querySelectorAll('.engine-root .cm-scroller')].find((e) => e.offsetParent).getBoundingClientRect()
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`

// Stops recording; answers the longest frame gap and the scrolled distance.
const STOP = `
  cancelAnimationFrame(window.__tvFrame)
  const f = window.__tvFrames
  let gap = 0
  for (let i = 1; i < f.length; i++) gap = Math.max(gap, f[i] - f[i - 1])
  const cm = [...document.querySelectorAll('.engine-root .cm-scroller')].find((e) => e.offsetParent)
  const pane = document.querySelector('.engine-root .md-editor-preview-wrapper')
  const diagrams = pane.querySelectorAll('.md-editor-mermaid').length
  const drawn = pane.querySelectorAll('.md-editor-mermaid[data-processed]').length
  return { gap, frames: f.length, top: cm.scrollTop, previewTop: pane.scrollTop, diagrams, drawn }`

// The application window's top left corner on the screen.
function windowOrigin(pid) {
  const id = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')[0]
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString()
  return { x: Number(/X=(\d+)/.exec(geometry)[1]), y: Number(/Y=(\d+)/.exec(geometry)[1]) }
}

async function sample(session, origin, wheel) {
  await session.execute(`window.scrollTo(0, 0); [...document.querySelectorAll('.engine-root .cm-scroller')].forEach((e) => (e.scrollTop = 0))`)
  await session.execute(settledScript(15000))
  const at = await session.execute(RECORD)
  if (wheel) {
    execFileSync('xdotool', ['mousemove', String(origin.x + at.x), String(origin.y + at.y)])
    execFileSync('xdotool', ['click', '--repeat', String(TICKS), '--delay', String(TICK_MS), '5'])
  } else await new Promise((r) => setTimeout(r, TICKS * TICK_MS))
  const r = await session.execute(STOP)
  if (wheel && (r.top <= 0 || r.previewTop <= 0)) throw new Error('the wheel did not scroll the source and the preview')
  if (process.env.TOVRIN_BENCH_VERBOSE) process.stderr.write(`  ${JSON.stringify(r)}\n`)
  return r
}

const driver = await Driver.start()
const gaps = Object.fromEntries(builds.map(([name]) => [name, { rest: [], '10 KB': [], '1 MB': [] }]))
// The diagrams of the 10 KB preview after its wheel samples, and how many of them were drawn.
const diagrams = Object.fromEntries(builds.map(([name]) => [name, []]))
try {
  for (let run = 0; run < runs; run++) {
    for (const [name, bin] of run % 2 ? [...builds].reverse() : builds) {
      const of = gaps[name]
      for (const label of ['10 KB', '1 MB']) {
        const { session } = await timeToReady(driver, bin, files[label], READY)
        try {
          await driver.request('POST', `/session/${session.id}/timeouts`, { script: 120000 })
          const origin = windowOrigin(appPid(driver))
          if (label === '1 MB') of.rest.push((await sample(session, origin, false)).gap)
          const r = await sample(session, origin, true)
          of[label].push(r.gap)
          if (label === '10 KB') diagrams[name].push(`${r.drawn}/${r.diagrams}`)
        } finally {
          await session.close().catch(() => {})
        }
      }
      process.stderr.write(`run ${run + 1}, ${name}: rest ${of.rest.at(-1).toFixed(0)} ms, 10 KB ${of['10 KB'].at(-1).toFixed(0)} ms, 1 MB ${of['1 MB'].at(-1).toFixed(0)} ms\n`)
    }
  }
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
const ms = (x) => `${x.toFixed(0)} ms`
const aim = (label, x) => `(aim ≤ ${AIM_MS[label]} ms: ${x <= AIM_MS[label] ? 'met' : 'missed'})`
console.log(`wheel-scrolling the split view (${TICKS} wheel steps ${TICK_MS} ms apart), longest frame gap, median of ${runs}:`)
for (const [name] of builds) {
  const m = (k) => median(gaps[name][k])
  const main = name !== 'main' && gaps.main ? (k) => `, ${(m(k) / median(gaps.main[k])).toFixed(2)}x main's ${ms(median(gaps.main[k]))}` : () => ''
  console.log(`  ${name}:`)
  console.log(`    10 KB with a diagram below the first screen ${ms(m('10 KB'))} ${aim('10 KB', m('10 KB'))}${main('10 KB')}; diagrams drawn after the wheel ${diagrams[name].join(' ')}`)
  console.log(`    1 MB ${ms(m('1 MB'))} ${aim('1 MB', m('1 MB'))}${main('1 MB')}; ` +
    `${(m('1 MB') / m('10 KB')).toFixed(2)}x the 10 KB document, ${(m('1 MB') / m('rest')).toFixed(2)}x the 1 MB window at rest (${ms(m('rest'))})`)
}
