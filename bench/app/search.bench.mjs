// Workspace search in the real window, as medians: from the end of the panel's 400 ms wait after
// the last keystroke to the first painted hit row and to the final count in the foot, against a
// baseline measured in the same run: the same search called straight through the bridge (to its
// first hit message and to its answer). The corpus has the shape of the host search benchmark's
// generated tree: 20,000 files of about 27,000 bytes in folders of 100, every seventh file in a
// hidden folder, five text extensions, lines of made-up words with a few marked ones.
// TOVRIN_SEARCH_BENCH=smoke uses 400 files of 8,000 bytes.
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const smoke = process.env.TOVRIN_SEARCH_BENCH === 'smoke'
const FILES = Number(process.env.TOVRIN_SEARCH_BENCH_FILES ?? (smoke ? 400 : 20000))
const BYTES_PER_FILE = smoke ? 8000 : 27000
const WAIT_MS = 400

// The hits the panel keeps, and so asks the host for: the search store's constant, read from its source.
function pageHitLimit() {
  const store = new URL('../../frontend/src/stores/search.ts', import.meta.url)
  const found = /export const MAX_SHOWN_HITS = (\d+)/.exec(readFileSync(store, 'utf8'))
  if (!found) throw new Error(`no MAX_SHOWN_HITS in ${store.pathname}`)
  return Number(found[1])
}
const MAX_SHOWN_HITS = pageHitLimit()

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

// A small seeded generator (xorshift32), so every run searches the same corpus.
function generator(seed) {
  let x = seed >>> 0 || 1
  return (n) => {
    x ^= x << 13
    x >>>= 0
    x ^= x >>> 17
    x ^= x << 5
    x >>>= 0
    return x % n
  }
}

// Lines of 6 to 16 words from 3,000 made-up ones; per word 25 in 100,000 are "needle", 20
// "Quantum"/"QUANTUM", 10 "RangeError"/"TypeError(" and 1 "zqxjvrare", as the host benchmark.
function makeCorpus(root) {
  const pick = generator(7)
  const words = Array.from({ length: 3000 }, () =>
    Array.from({ length: 2 + pick(9) }, () => String.fromCharCode(97 + pick(26))).join(''),
  )
  const line = () => {
    const out = []
    for (let k = 6 + pick(11); k > 0; k--) {
      const r = pick(100000)
      if (r < 25) out.push('needle')
      else if (r < 45) out.push(r % 3 ? 'Quantum' : 'QUANTUM')
      else if (r < 55) out.push(r % 2 ? 'RangeError' : 'TypeError(')
      else if (r === 99999) out.push('zqxjvrare')
      else out.push(words[pick(words.length)])
    }
    return out.join(' ')
  }
  const exts = ['.md', '.txt', '.js', '.py', '.json']
  for (let i = 0; i < FILES; i++) {
    const dir = join(root, `d${String(Math.floor(i / 100)).padStart(3, '0')}`, i % 7 === 0 ? '.hidden' : '')
    mkdirSync(dir, { recursive: true })
    const lines = []
    let size = 0
    while (size < BYTES_PER_FILE) {
      const l = line()
      lines.push(l)
      size += l.length + 1
    }
    writeFileSync(join(dir, `file${i}${exts[i % 5]}`), lines.join('\n') + '\n')
  }
}

// Records the arrival time of every channel message in window.__hits (reset per search).
const RECORD_CHANNEL = `
  if (!window.__hitsWrapped) {
    const shell = window.__tvShell
    const channel = shell.channel
    shell.channel = (id, message) => { window.__hits.push(performance.now()); channel(id, message) }
    window.__hitsWrapped = true
  }
  window.__hits = []
  return true`

// The search called straight through the bridge with the panel's arguments.
const BARE_SEARCH = `
  const [root, query, maxResults] = arguments
  window.__hits = []
  const t0 = performance.now()
  const args = { query: { root, query, caseSensitive: false, isRegex: false, includeGlob: null, maxResults },
    onHit: { __tvChannel: 987654 } }
  const reply = JSON.parse(await window.__tvBridge.post(JSON.stringify({ cmd: 'search_in_files', args })))
  const t1 = performance.now()
  return { first: window.__hits[0] - t0, answer: t1 - t0, count: reply.value }`

// Empties the panel's input (its results clear 400 ms later) and watches the next run: the
// last keystroke, the first hit row on screen and the final count in the foot.
const ARM_PANEL = `
  const input = document.querySelector('[data-tv-search-panel] [data-tv-search="input"]')
  input.value = ''
  input.dispatchEvent(new Event('input'))
  await new Promise((r) => setTimeout(r, 700))
  window.__hits = []
  const probe = (window.__probe = { lastKey: 0, rowSeen: 0, painted: 0, final: 0, finalText: '' })
  input.addEventListener('keydown', () => (probe.lastKey = performance.now()))
  const body = document.querySelector('[data-tv-search-panel] [data-tv-search="body"]')
  const count = document.querySelector('[data-tv-search-panel] [data-tv-search="count"]')
  const seen = new MutationObserver(() => {
    if (!probe.rowSeen && body.querySelector('.tv-sh-row')) {
      probe.rowSeen = performance.now()
      requestAnimationFrame(() => setTimeout(() => (probe.painted = performance.now()), 0))
    }
    const text = count.textContent.trim()
    if (!probe.final && probe.lastKey && !text.startsWith('0 ')) {
      probe.final = performance.now()
      probe.finalText = text
    }
  })
  seen.observe(document.querySelector('[data-tv-search-panel]'), { childList: true, subtree: true, characterData: true })
  window.__stopProbe = () => seen.disconnect()
  return true`

// A one-element change to the page painted: the cost of any frame in this window and machine.
const FRAME_BASELINE = `
  const el = document.createElement('div')
  el.textContent = 'frame'
  const t0 = performance.now()
  document.body.append(el)
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
  el.remove()
  return performance.now() - t0`

const PANEL_DONE = `
  const p = window.__probe
  if (!p.painted || !p.final) return false
  window.__stopProbe()
  const start = p.lastKey + ${WAIT_MS}
  // The list shows once the hits it keeps are in, else with the answer (when the count changes).
  const shownAt = window.__hits.length >= ${MAX_SHOWN_HITS} ? window.__hits[${MAX_SHOWN_HITS - 1}] : p.final
  return { paint: p.painted - start, final: p.final - start, afterHit: p.painted - shownAt, inDom: p.rowSeen - shownAt,
    first: window.__hits[0] - start, text: p.finalText }`

const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-search-'))
const root = join(dir, 'tree')
const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const t0 = Date.now()
  makeCorpus(root)
  const madeIn = ((Date.now() - t0) / 1000).toFixed(1)
  const configDir = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin')
  mkdirSync(configDir, { recursive: true })
  writeFileSync(join(configDir, 'settings.json'), JSON.stringify({ lastWorkspace: root }))
  const session = await driver.session(bin, [])
  const figures = {}
  try {
    await session.waitFor(`return !!document.querySelector('[data-tv-action="search"]:not([disabled])')`, 30000)
    await session.execute(RECORD_CHANNEL)
    // One search first so the file cache is warm for both sides alike.
    await session.execute(BARE_SEARCH, root, 'zqxjvrare', MAX_SHOWN_HITS)
    await session.ctrlKey('p')
    await session.waitFor(`return !!document.querySelector('[data-tv-search-panel] [data-tv-search="input"]')`, 5000)
    for (const query of ['needle', 'zqxjvrare']) {
      const f = (figures[query] = { bare: [], panel: [], frame: [] })
      for (let i = 0; i < runs; i++) {
        f.frame.push(await session.execute(FRAME_BASELINE))
        f.bare.push(await session.execute(BARE_SEARCH, root, query, MAX_SHOWN_HITS))
        await session.execute(ARM_PANEL)
        await session.type('[data-tv-search-panel] [data-tv-search="input"]', query)
        f.panel.push(await session.waitFor(PANEL_DONE, 120000))
      }
    }
  } finally {
    await session.close()
  }
  const ms = (x) => `${x.toFixed(1)} ms`
  console.log(`tovrin search panel benchmark, medians of ${runs} searches (${FILES} files of ${BYTES_PER_FILE} bytes, made in ${madeIn} s)`)
  for (const [query, f] of Object.entries(figures)) {
    const pick = (list, key) => median(list.map((r) => r[key]))
    const bareFirst = pick(f.bare, 'first')
    const bareAnswer = pick(f.bare, 'answer')
    const paint = pick(f.panel, 'paint')
    const final = pick(f.panel, 'final')
    console.log(`  "${query}": ${f.bare[0].count} hits answered, foot "${f.panel[0].text}"`)
    console.log(`    after the wait to first painted hit  ${ms(paint).padStart(10)} (${(paint / bareFirst).toFixed(2)} x the bare first hit message ${ms(bareFirst)})`)
    console.log(`    after the wait to final count        ${ms(final).padStart(10)} (${(final / bareAnswer).toFixed(2)} x the bare answer ${ms(bareAnswer)})`)
    const afterHit = pick(f.panel, 'afterHit')
    const frame = median(f.frame)
    console.log(`    painted after the ${MAX_SHOWN_HITS}th hit or the answer ${ms(afterHit).padStart(10)} (aim 100 ms; ${(afterHit / frame).toFixed(2)} x a one-element change painted ${ms(frame)})`)
    console.log(`    rows in the page after the ${MAX_SHOWN_HITS}th hit or the answer ${ms(pick(f.panel, 'inDom'))}; first hit message after the wait ${ms(pick(f.panel, 'first'))}`)
  }
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
