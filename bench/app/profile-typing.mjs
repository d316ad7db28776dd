// Where a burst of typed keys goes, key by key, in the real window: 40 letters sent by the X server
// (xdotool, 30 ms apart, as typing.bench.mjs sends them) at the end of the first paragraph, after
// a first burst that warms the page's compiled code. Not part of `make test`; run it by hand under
// Xvfb (run.sh's form):
//   TOVRIN_BENCH_BIN=build/tovrin node bench/app/profile-typing.mjs
// Options (environment):
//   TOVRIN_PROFILE_MODE   split (default) or edit: the view the note opens in
//   TOVRIN_PROFILE_SIZE   bytes of the note (default 10000)
//   TOVRIN_PROFILE_CODE   1 = a .txt file, typed into the code engine
//   TOVRIN_PROFILE_PLAIN  1 = into a plain text field laid over the window (the baseline)
//   TOVRIN_PROFILE_OUT    folder for the page's log and the damage log (default: a new one)
// It prints, per key on average: the page's phases between keydown, beforeinput, input and keyup
// (the native insertion falls between beforeinput and input), the source editor's update and
// measure (wrapped on the editor instance found from its content element), the components drawn
// again (wrapped on each mounted instance found from the application's root node), the frame that
// showed the last letter after the last keydown; the CPU time of each
// process of the application and of the X server over the burst; and what the X server drew
// again (xdamage.c): the rectangles per key, the most frequent ones and their pixels.
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, settledScript, timeToReady } from './common.mjs'
import { benchDocument, writePicture } from '../peers/documents.mjs'

const bin = resolve(process.env.TOVRIN_BENCH_BIN ?? 'build/tovrin')
const mode = process.env.TOVRIN_PROFILE_MODE ?? 'split'
const size = Number(process.env.TOVRIN_PROFILE_SIZE ?? 10_000)
const code = process.env.TOVRIN_PROFILE_CODE === '1'
const plain = process.env.TOVRIN_PROFILE_PLAIN === '1'
const out = process.env.TOVRIN_PROFILE_OUT ?? mkdtempSync(join(tmpdir(), 'tovrin-profile-typing-'))
mkdirSync(out, { recursive: true })
const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim())
const KEYS = 40
const START = 'A paragraph of prose'
const FIELD = code ? '.tv-code-engine .cm-content' : '.engine-root .cm-content'

const damageBin = join(out, 'xdamage')
execFileSync('cc', ['-O2', '-o', damageBin, join(dirname(fileURLToPath(import.meta.url)), 'xdamage.c'), '-lX11', '-lXdamage'])

const file = join(out, code ? 'note.txt' : 'note.md')
writePicture(join(out, 'picture.png'))
writeFileSync(file, benchDocument(size, 'picture.png'))
const config = join(out, 'config')
mkdirSync(join(config, 'com.orvanta.tovrin'), { recursive: true })
writeFileSync(join(config, 'com.orvanta.tovrin', 'settings.json'), JSON.stringify({ editorMode: mode }))

const READY = `
  const [field, start] = arguments
  const el = [...document.querySelectorAll(field)].find((e) => e.offsetParent)
  return !!el && el.getAttribute('contenteditable') === 'true' &&
    [...el.querySelectorAll('.cm-line')].some((b) => b.textContent.startsWith(start)) && performance.timeOrigin + performance.now()`

// Puts the caret at the end of the paragraph (or into a plain field) and starts the log: event
// times, the editor's update and measure, and for each frame whether the caret's line holds `marker`.
const ARM = `
  const [field, start, plain, marker] = arguments
  document.getElementById('tv-profile-plain')?.remove()
  const w = (window.__tvProfile = { ev: [], shown: null, origin: performance.timeOrigin })
  let shows
  if (plain) {
    const ta = document.createElement('textarea')
    ta.id = 'tv-profile-plain'
    ta.style.cssText = 'position:fixed;left:80px;top:120px;width:700px;height:300px;z-index:99999;font:16px sans-serif'
    ta.value = start + ' in a plain text field.'
    document.body.append(ta)
    ta.focus()
    ta.setSelectionRange(ta.value.length, ta.value.length)
    shows = () => ta.value.includes(marker)
  } else {
    const el = [...document.querySelectorAll(field)].find((e) => e.offsetParent)
    const line = [...el.querySelectorAll('.cm-line')].find((b) => b.textContent.startsWith(start))
    el.focus()
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT)
    let last = null
    for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.textContent.length) last = n
    getSelection().collapse(last, last.textContent.length)
    shows = () => getSelection().focusNode?.parentElement?.closest('.cm-line')?.textContent.includes(marker)
    const view = el.cmTile?.root?.view
    const timed = (obj, key, label) => {
      const f = obj?.[key]
      if (typeof f !== 'function' || f.__tvTimed) return
      obj[key] = function (...a) {
        const t = performance.now()
        try { return f.apply(this, a) } finally { window.__tvProfile.ev.push([label, t, performance.now()]) }
      }
      obj[key].__tvTimed = true
    }
    timed(view, 'update', 'editor update')
    timed(view, 'measure', 'editor measure')
  }
  // Each mounted component's drawing (render and patch), from the application's root node.
  if (!window.__tvProfileComponents) {
    window.__tvProfileComponents = new Set()
    const walk = (node) => {
      if (!node || typeof node !== 'object') return
      const c = node.component
      if (c && !window.__tvProfileComponents.has(c)) {
        window.__tvProfileComponents.add(c)
        const draw = c.effect?.fn
        const name = c.type?.__name ?? c.type?.name ?? 'anonymous'
        if (draw)
          c.effect.fn = function (...a) {
            const t = performance.now()
            try { return draw.apply(this, a) } finally { window.__tvProfile.ev.push(['draw ' + name, t, performance.now()]) }
          }
        walk(c.subTree)
      }
      if (Array.isArray(node.children)) node.children.forEach(walk)
      if (node.suspense) walk(node.suspense.activeBranch)
    }
    walk(document.querySelector('#app')?._vnode)
  }
  if (!window.__tvProfileListening) {
    window.__tvProfileListening = true
    for (const type of ['keydown', 'beforeinput', 'input', 'keyup'])
      addEventListener(type, () => window.__tvProfile.ev.push([type, performance.now()]), { capture: true })
  }
  const frame = () => {
    if (w.shown === null && shows()) w.shown = performance.now()
    else if (w.shown === null) requestAnimationFrame(frame)
  }
  requestAnimationFrame(frame)
  return true`

const cpuOf = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
    return ((Number(f[11]) + Number(f[12])) * 1000) / CLK_TCK
  } catch {
    return 0
  }
}
const descendants = (pid) => {
  const found = []
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(name), ...descendants(Number(name)))
    } catch {}
  }
  return found
}
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
  } catch {
    return '?'
  }
}

const driver = await Driver.start({ ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', XDG_CONFIG_HOME: config })
try {
  const { session } = await timeToReady(driver, bin, file, READY, FIELD, START)
  await driver.request('POST', `/session/${session.id}/timeouts`, { script: 120_000 })
  const pid = appPid(driver)
  const win = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')[0]
  const display = process.env.DISPLAY
  const xserver = Number(execFileSync('pgrep', ['-f', `Xvfb ${display} `]).toString().trim().split('\n')[0])
  const burst = async (marker) => {
    await session.execute(settledScript(20_000))
    await session.execute(ARM, FIELD, START, plain, marker)
    execFileSync('xdotool', ['windowfocus', '--sync', win])
    execFileSync('xdotool', ['type', '--delay', '30', marker])
    for (const end = Date.now() + 60_000; Date.now() < end; await new Promise((r) => setTimeout(r, 100)))
      if (await session.execute('return window.__tvProfile.shown !== null')) return
    throw new Error('the typed letters did not show within 60 s')
  }
  await burst('zqwarmwarmwarmwarmwarmwarmwarmwarmwarmwa')
  const procs = [pid, ...descendants(pid).filter((p) => !['bwrap', 'xdg-dbus-proxy'].includes(comm(p))), xserver]
  const names = procs.map(comm)
  const damage = spawn(damageBin, [], { stdio: ['ignore', 'pipe', 'inherit'] })
  let damageLog = ''
  damage.stdout.on('data', (d) => (damageLog += d))
  await new Promise((r) => setTimeout(r, 300))
  const cpu0 = procs.map(cpuOf)
  await burst(('zqa' + 'vkjmwpxhgtfdrsnlcbyuoiea'.repeat(2)).slice(0, KEYS))
  const cpu = procs.map((p, k) => cpuOf(p) - cpu0[k])
  damage.kill()
  const w = await session.execute('return window.__tvProfile')
  writeFileSync(join(out, 'page.json'), JSON.stringify(w))
  writeFileSync(join(out, 'damage.txt'), damageLog)

  const at = (type) => w.ev.filter((e) => e[0] === type).map((e) => e[1])
  const keydowns = at('keydown')
  const first = keydowns[0]
  const per = (xs) => (xs.reduce((a, b) => a + b, 0) / keydowns.length).toFixed(1)
  // Each key's phases: from its keydown to the next event of each kind before the next keydown.
  const gaps = { 'keydown > beforeinput': [], 'beforeinput > input': [], 'input > keyup': [] }
  keydowns.forEach((k, i) => {
    const next = keydowns[i + 1] ?? Infinity
    const after = (type, t) => at(type).find((x) => x >= t && x < next)
    const b = after('beforeinput', k)
    const inp = b === undefined ? undefined : after('input', b)
    const up = inp === undefined ? undefined : after('keyup', inp)
    if (b !== undefined) gaps['keydown > beforeinput'].push(b - k)
    if (inp !== undefined) gaps['beforeinput > input'].push(inp - b)
    if (up !== undefined) gaps['input > keyup'].push(up - inp)
  })
  const spans = (label) => w.ev.filter((e) => e[0] === label && e[1] >= first).map((e) => e[2] - e[1])
  console.log(`tovrin typing profile: ${plain ? 'plain field' : code ? 'code engine' : mode} at ${size} bytes, ${keydowns.length} keys, load ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`)
  console.log(`  last keydown at ${(keydowns.at(-1) - first).toFixed(0)} ms, the frame showing all letters at ${(w.shown - first).toFixed(0)} ms`)
  console.log(`  per key (ms): ${Object.entries(gaps).map(([k, xs]) => `${k} ${per(xs)}`).join(', ')}` +
    (plain ? '' : `; editor update ${per(spans('editor update'))}, editor measure ${per(spans('editor measure'))}`))
  const drawn = {}
  for (const [label, t0, t1] of w.ev) if (label.startsWith('draw ') && t0 >= first) drawn[label.slice(5)] = (drawn[label.slice(5)] ?? 0) + t1 - t0
  console.log(`  components drawn again (ms a key, each including those inside it): ${Object.entries(drawn).sort((a, b) => b[1] - a[1]).map(([n, t]) => `${n} ${(t / keydowns.length).toFixed(2)}`).join(', ') || 'none'}`)
  console.log(`  CPU over the burst (ms): ${names.map((n, k) => `${n} ${cpu[k].toFixed(0)}`).join(', ')}`)
  const rects = damageLog.trim().split('\n').filter(Boolean).map((l) => l.split(' ').map(Number)).filter(([t]) => t - w.origin >= first)
  const counts = {}
  for (const [, x, y, rw, rh] of rects) counts[`${rw}x${rh}@${x},${y}`] = (counts[`${rw}x${rh}@${x},${y}`] ?? 0) + 1
  const pixels = rects.reduce((a, r) => a + r[3] * r[4], 0)
  console.log(`  drawn again: ${rects.length} rectangles (${(rects.length / keydowns.length).toFixed(2)} a key), ${(pixels / keydowns.length / 1000).toFixed(0)} kpx a key; most frequent: ` +
    Object.entries(counts).sort((a, b) => b[1] - a[1]).slice(0, 6).map(([r, n]) => `${r} x${n}`).join(', '))
  console.log(`  logs in ${out}`)
  await session.close().catch(() => {})
} finally {
  await driver.stop()
}
