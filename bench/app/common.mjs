// Helpers shared by the benchmarks of the real window: medians, the start time of the
// application process, timing a start until the page reports ready, keystroke timing, the
// editing benchmarks' Markdown text and the wait for a settled page.
import { execFileSync } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'

const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

// The application process the WebDriver process started.
export function appPid(driver) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === driver.proc.pid) return Number(name)
    } catch {}
  }
  throw new Error('no application process')
}

export function startEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19])
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0])
  return Date.now() - uptime * 1000 + (ticks / CLK_TCK) * 1000
}

// Starts the application on `file` and polls `ready` (a script answering the page's epoch time
// in ms once ready, falsy before) with `args`; answers the session and the time from process start.
export async function timeToReady(driver, bin, file, ready, ...args) {
  const session = await driver.session(bin, [file])
  const start = startEpochMs(appPid(driver))
  // A page busy rendering may leave a poll unanswered: such a poll just counts as not ready yet.
  let readyAt = null
  for (const end = Date.now() + 600000; !readyAt && Date.now() < end; ) {
    readyAt = await session.execute(ready, ...args).catch(() => null)
    if (!readyAt) await new Promise((r) => setTimeout(r, 50))
  }
  if (!readyAt) {
    await session.close().catch(() => {})
    throw new Error(`${file} did not become ready`)
  }
  return { session, ms: readyAt - start, readyAt }
}

// One keystroke at the start of the shown editor matching `selector`, through the editing
// command path, timed to the frame after the editor's DOM changed. One script call per sample,
// so that no call nears WebDriver's script limit; no frame within 10 s fails the sample.
const KEYSTROKE = `
  const [selector] = arguments
  const cm = [...document.querySelectorAll(selector)].find((e) => e.offsetParent)
  if (document.activeElement !== cm) {
    cm.focus()
    getSelection().collapse(cm.querySelector('.cm-line').firstChild ?? cm.querySelector('.cm-line'), 0)
  }
  await new Promise((r) => setTimeout(r, 30))
  const t0 = performance.now()
  document.execCommand('insertText', false, 'x')
  const painted = await Promise.race([
    new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(true), 0))),
    new Promise((r) => setTimeout(() => r(false), 10000)),
  ])
  if (!painted) throw new Error('no frame after the keystroke')
  return performance.now() - t0`

export async function keystrokeTimes(session, selector, samples) {
  const times = []
  for (let i = 0; i < samples; i++) times.push(await session.execute(KEYSTROKE, selector))
  return times
}

// A process and all its descendants (the web and network processes).
function processTree(pid) {
  const parents = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {}
  }
  const all = [pid]
  for (let i = 0; i < all.length; i++) for (const [p, pp] of parents) if (pp === all[i]) all.push(p)
  return all
}

// The time on a CPU of a process tree from now on: answers a function that answers the ms since
// (the scheduler's account, thread by thread; a thread that starts later counts whole).
export function treeCpuAccount(pid) {
  const last = new Map()
  // Time per thread, named "process:thread" (a process's first thread is its "main").
  const byThread = new Map()
  let ns = 0
  let primed = false
  const name = (path) => {
    try {
      return readFileSync(`${path}/comm`, 'utf8').trim()
    } catch {
      return '?'
    }
  }
  const read = () => {
    for (const p of processTree(pid)) {
      let tids = []
      try {
        tids = readdirSync(`/proc/${p}/task`)
      } catch {}
      for (const tid of tids) {
        try {
          const now = Number(readFileSync(`/proc/${p}/task/${tid}/schedstat`, 'utf8').split(' ')[0])
          if (primed) {
            const spent = Math.max(0, now - (last.get(tid) ?? 0))
            ns += spent
            const key = `${name(`/proc/${p}`)}:${Number(tid) === p ? 'main' : name(`/proc/${p}/task/${tid}`)}`
            byThread.set(key, (byThread.get(key) ?? 0) + spent)
          }
          last.set(tid, now)
        } catch {}
      }
    }
    primed = true
    return ns / 1e6
  }
  read()
  // The threads' shares of the time counted so far, largest first, in ms.
  read.byThread = () => [...byThread].map(([key, t]) => [key, t / 1e6]).sort((a, b) => b[1] - a[1])
  return read
}

// PSS in MiB of a process and all its descendants (the web and network processes).
export function pssMiB(pid) {
  let kb = 0
  for (const p of processTree(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)
      if (m) kb += Number(m[1])
    } catch {}
  }
  return kb / 1024
}

// A Markdown text of at most `bytes` bytes (the host opens text files up to 8 MiB as text):
// headings, paragraphs, lists, code and tables.
export function markdown(bytes) {
  const block = [
    '## Section heading',
    '',
    'A paragraph with **bold**, *italic*, `code` and a [link](https://example.com) that runs on for a while to fill the line.',
    '',
    '- first item',
    '- second item with more words in it',
    '',
    '```js',
    'const answer = compute(42) // a comment',
    '```',
    '',
    '| a | b | c |',
    '| --- | --- | --- |',
    '| 1 | 2 | 3 |',
    '',
  ].join('\n')
  const head = '# Benchmark document\n\n'
  return head + block.repeat(Math.floor((bytes - head.length) / block.length))
}

// A rich-text (qd) document of at least `bytes` bytes of HTML: sections of paragraphs with bold
// words.
export function richText(bytes) {
  let html = ''
  for (let i = 0; html.length < bytes; i++) {
    if (i % 10 === 0) html += `<h2>Section ${i / 10}</h2>`
    html += `<p>A paragraph of prose number ${i} with <strong>bold words</strong> and a longer tail of ordinary text so that lines wrap.</p>`
  }
  return html
}

// A page script that waits until the page stayed a second without being busy more than 50 ms at
// a time (or `giveUpMs` passed: on a loaded machine a quiet second may never come), and answers
// the epoch time at which that quiet second began.
export function settledScript(giveUpMs = Infinity) {
  return `
  const give = performance.now() + ${giveUpMs === Infinity ? 'Infinity' : Number(giveUpMs)}
  let lastBusy = performance.now()
  let last = lastBusy
  await new Promise((resolve) => {
    const tick = () => {
      const now = performance.now()
      if (now - last > 50) lastBusy = now
      last = now
      if (now - lastBusy >= 1000 || now > give) resolve()
      else setTimeout(tick, 10)
    }
    setTimeout(tick, 10)
  })
  return performance.timeOrigin + lastBusy`
}
