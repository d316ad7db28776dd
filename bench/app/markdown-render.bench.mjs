// The first render of documents whose raw HTML leaves elements open, in the real window (the
// browser's own HTML parser under the sanitiser): the page's full renderer, on the whole document
// and as a preview's first rendering of a new text does (about its first screen), against markdown-it
// with raw HTML on and against the fair baseline (bench/markdown_fair.mjs), in the same page,
// interleaved, as medians; and the re-render after one typed character against the same
// document without the open element. The renderers come in a bundle
// built here from the page's sources and run in the application's page.
// Usage (through bench/app/run.sh, or alone): TOVRIN_BENCH_BIN=build/tovrin node bench/app/markdown-render.bench.mjs
// MD_BENCH_BASE=<a frontend folder> (for example another checkout's) puts that folder's renderer
// in the same page too, and each round measures both in turn, for figures before and after a
// change from the same run.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { Driver } from '../../e2e/webdriver.mjs'
import { median, settledScript } from './common.mjs'
import { openHtmlFixtures } from '../markdown_fixtures.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const frontend = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'frontend')
const require = createRequire(join(frontend, 'package.json'))
const { build } = await import(pathToFileURL(require.resolve('vite')).href)

// The fair baseline of bench/markdown_render.mjs, bundled too.
const FAIR_MODULE = join(dirname(fileURLToPath(import.meta.url)), '..', 'markdown_fair.mjs')
// The bundle: a preview's markdown-it as the page configures it (a new one per call, so that
// its piece caches start empty) and markdown-it with raw HTML on.
const ENTRY = 'virtual:tv-markdown-render-bench'
const RESOLVED = '\0tv-markdown-render-bench'
const ENTRY_SOURCE = `
import { createApp, h } from 'vue'
import MarkdownIt from 'markdown-it'
import DOMPurify from 'dompurify'
import { config, MdPreview } from 'md-editor-v3'
import { tovrinMarkdownItPlugins } from '@/engines/markdown/render/mdRendererConfig'
import { WHOLE_RENDER } from '@/engines/markdown/render/markdownRules'
import { hljs } from '@/engines/markdown/render/highlighter'
import katex from 'katex'
import { fairMarkdownIt } from ${JSON.stringify(FAIR_MODULE)}

let configured = null
config({
  markdownItPlugins: (plugins, options) => [
    ...tovrinMarkdownItPlugins(plugins, options),
    { type: 'bench', plugin: (md) => (configured = md), options: {} },
  ],
})
let previews = 0
function newRenderer(whole = true) {
  configured = null
  createApp({ render: () => h(MdPreview, { modelValue: '', id: 'bench-' + previews++, noEcharts: true }) }).mount(document.createElement('div'))
  if (!configured) throw new Error('the preview did not build its renderer')
  const md = configured
  return (text) => md.render(text, whole ? { srcLines: text.split('\\n'), [WHOLE_RENDER]: true } : { srcLines: text.split('\\n') })
}
const withHtml = new MarkdownIt({ html: true })
const fair = fairMarkdownIt(MarkdownIt, hljs, katex)
// Time spent in the sanitiser, to show what dominates.
const spent = { sanitiser: 0 }
const sanitize = DOMPurify.sanitize
DOMPurify.sanitize = (...args) => {
  const t0 = performance.now()
  try {
    return sanitize.apply(DOMPurify, args)
  } finally {
    spent.sanitiser += performance.now() - t0
  }
}
// The formula package loads with the first document that needs it (where the sources do so):
// every side has it before anything is timed.
const formulaModules = import.meta.glob('/src/engines/markdown/render/lazyKatex.ts')
const ready = Promise.all(Object.values(formulaModules).map((load) => load().then((m) => m.loadFormulas())))
window[__BENCH_GLOBAL__] = { newRenderer, withHtml: (text) => withHtml.render(text), fair: (text) => fair.render(text), spent, ready }
`
// The bundle of the renderer of the page sources in `root`, setting `window[name]`.
async function bundleOf(root, name) {
  const outDir = mkdtempSync(join(tmpdir(), 'tovrin-bench-md-'))
  try {
    const built = await build({
      root,
      configFile: join(root, 'vite.config.ts'),
      logLevel: 'error',
      // Library builds leave this to their user; the page is a production build.
      define: {
        'process.env.NODE_ENV': JSON.stringify('production'),
        __BENCH_GLOBAL__: JSON.stringify(name),
      },
      plugins: [
        {
          name: 'tv-markdown-render-bench-entry',
          resolveId: (id) => (id.endsWith(ENTRY) ? RESOLVED : null),
          load: (id) => (id === RESOLVED ? ENTRY_SOURCE : null),
        },
      ],
      build: {
        outDir,
        emptyOutDir: false,
        write: false,
        lib: { entry: ENTRY, formats: ['iife'], name: 'tvMarkdownBench', fileName: () => 'bench.js' },
      },
    })
    return [built].flat()[0].output.find((chunk) => chunk.type === 'chunk').code
  } finally {
    rmSync(outDir, { recursive: true, force: true })
  }
}
const sides = [['', frontend]]
if (process.env.MD_BENCH_BASE) sides.unshift(['base', process.env.MD_BENCH_BASE])
const bundles = []
for (const [side, root] of sides) bundles.push(await bundleOf(root, `__tvMarkdownBench${side}`))

const fixtures = openHtmlFixtures([500, 1000, 2000])

// One round of first renders: `repeat` renders by markdown-it, then `repeat` by new full
// renderers (made before the clock starts), or the other way round; answers the mean of each.
// The page's clock is coarse, so that each figure is the mean of several renders.
const FIRST_ROUND = `
  const [doc, without, repeat, fullFirst, side] = arguments
  const bench = window['__tvMarkdownBench' + side]
  const renderers = Array.from({ length: repeat }, () => bench.newRenderer())
  const others = Array.from({ length: repeat }, () => bench.newRenderer())
  // A preview's first rendering of a new text (about its first screen).
  const screens = Array.from({ length: repeat }, () => bench.newRenderer(false))
  const time = (fn) => {
    const t0 = performance.now()
    for (let i = 0; i < repeat; i++) fn(i)
    return (performance.now() - t0) / repeat
  }
  const out = {}
  for (const name of fullFirst ? ['full', 'screen', 'html', 'fair'] : ['fair', 'html', 'screen', 'full']) {
    bench.spent.sanitiser = 0
    if (name === 'full') out.full = time((i) => renderers[i](doc))
    else if (name === 'screen') out.screen = time((i) => screens[i](doc))
    else out[name] = time(() => bench[name === 'html' ? 'withHtml' : 'fair'](doc))
    if (name === 'full') out.sanitiser = bench.spent.sanitiser / repeat
  }
  // The same document without its raw HTML.
  out.withoutHtml = time(() => bench.withHtml(without))
  out.withoutFull = time((i) => others[i](without))
  return out`

// Re-renders after one typed character in the middle of the document, by one renderer per
// document (the rendering before each is the previous one's): the mean of `repeat` of them
// (20: a re-render takes a few of the page clock's coarse steps).
const RE_RENDER = `
  const [docs, round, repeat, side] = arguments
  const bench = window['__tvMarkdownBench' + side]
  bench.typing ??= {}
  const typed = (text, k) => {
    const mid = text.indexOf('\\n\\n', Math.floor(text.length / 2))
    return text.slice(0, mid) + 'x'.repeat(k + 2) + text.slice(mid)
  }
  const out = {}
  const order = round % 2 ? ['open', 'without'] : ['without', 'open']
  for (const name of order) {
    const key = name + docs[name].length
    const render = (bench.typing[key] ??= { render: bench.newRenderer(), k: 0 })
    if (render.k === 0) render.render(typed(docs[name], render.k++))
    const t0 = performance.now()
    for (let i = 0; i < repeat; i++) render.render(typed(docs[name], render.k++))
    out[name] = (performance.now() - t0) / repeat
  }
  return out`

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
// MD_BENCH_PART=render or =open runs one of the two tables; MD_BENCH_FIXTURE=text keeps the
// fixtures whose name contains the text.
const part = process.env.MD_BENCH_PART ?? ''
const chosen = fixtures.filter(([name]) => name.includes(process.env.MD_BENCH_FIXTURE ?? ''))

async function renderTable() {
  const driver = await Driver.start(env)
  try {
    const session = await driver.session(bin)
    await driver.request('POST', `/session/${session.id}/timeouts`, { script: 600000 })
    await session.waitFor('return !!document.querySelector("#app") && document.readyState === "complete"', 30000)
    for (const bundle of bundles) await session.execute(`${bundle}\nreturn true`)
    for (const [side] of sides) await session.execute(`await window['__tvMarkdownBench' + arguments[0]].ready; return true`, side)
    const rows = []
    for (const [name, doc, without] of chosen) {
      const first = {}
      const again = {}
      for (const [side] of sides) {
        first[side] = { html: [], fair: [], full: [], screen: [], sanitiser: [], withoutHtml: [], withoutFull: [] }
        again[side] = { open: [], without: [] }
      }
      // Two rounds first that are not counted (compiling the code); the sides in turn.
      for (let k = -2; k < runs; k++) {
        for (const [side] of k % 2 ? sides : [...sides].reverse()) {
          const r = await session.execute(FIRST_ROUND, doc, without, 5, k % 2 === 0, side)
          if (k >= 0) for (const key of Object.keys(first[side])) first[side][key].push(r[key])
        }
      }
      for (let k = 0; k < runs; k++) {
        for (const [side] of k % 2 ? sides : [...sides].reverse()) {
          const r = await session.execute(RE_RENDER, { open: doc, without }, k, 20, side)
          again[side].open.push(r.open)
          again[side].without.push(r.without)
        }
      }
      for (const [side] of sides) {
        const f = first[side]
        const a = again[side]
        rows.push({
          document: side ? `${name} (${side})` : name,
          'first: markdown-it html ms': median(f.html).toFixed(2),
          'first: full ms': median(f.full).toFixed(2),
          'first x markdown-it': (median(f.full) / median(f.html)).toFixed(2),
          'first x fair': (median(f.full) / median(f.fair)).toFixed(2),
          'first: in the sanitiser': `${((median(f.sanitiser) / median(f.full)) * 100).toFixed(0)} %`,
          'first screen ms': median(f.screen).toFixed(2),
          'first screen x markdown-it': (median(f.screen) / median(f.html)).toFixed(2),
          'first screen x fair': (median(f.screen) / median(f.fair)).toFixed(2),
          'first without the element x markdown-it': (median(f.withoutFull) / median(f.withoutHtml)).toFixed(2),
          're-render ms': median(a.open).toFixed(2),
          'without the element ms': median(a.without).toFixed(2),
          're-render x without': (median(a.open) / median(a.without)).toFixed(2),
        })
      }
    }
    console.log(
      `tovrin Markdown rendering in the window, raw HTML left open (medians of ${runs} rounds of 5 first renders and 20 re-renders, interleaved): ` +
        'first render of the whole document and of the first screen (a preview\'s first rendering of a new text), both against markdown-it (html: true) and the fair baseline rendering the whole document',
    )
    console.table(rows)
    await session.close()
  } finally {
    await driver.stop()
  }
}

// What the user sees: a document handed to the running application (as a second launch hands
// it over), timed from the hand-over to the frame in which its split preview shows its first
// screen: the preview holds rendered blocks, and the first block still waiting (a placeholder)
// starts below the bottom of the pane. Against the same for the document without its open
// element, and against markdown-it (html: true) rendering the whole document in the same page
// and putting it into a laid-out element of the preview's width. Every opening is the first
// of an application of its own (started on a small document, so that the Markdown engine is
// loaded), so that nothing comes from the renderer's or highlighter's caches. A one-line
// document opened the same way shows what opening costs whatever the document.
const OPEN_TO_FIRST_SCREEN = `
  const [path] = arguments
  const pane = () => {
    const host = [...document.querySelectorAll('.tv-engine-host')].find((e) => e.dataset.tvPath === path)
    return host?.querySelector('.md-editor-preview-wrapper')
  }
  const shown = () => {
    const wrapper = pane()
    const preview = wrapper?.querySelector('.md-editor-preview')
    if (!preview || !wrapper.offsetParent) return false
    const bottom = wrapper.getBoundingClientRect().bottom
    let rendered = false
    for (const child of preview.children) {
      if (child.classList.contains('tv-pending') || child.classList.contains('tv-deferred')) return rendered && child.getBoundingClientRect().top >= bottom
      rendered = true
    }
    return rendered
  }
  const t0 = performance.now()
  const seen = new Promise((resolve, reject) => {
    const obs = new MutationObserver(() => {
      if (shown()) { obs.disconnect(); resolve() }
    })
    obs.observe(document.body, { childList: true, subtree: true })
    setTimeout(() => { obs.disconnect(); reject(new Error('the preview did not show its first screen within 60 s')) }, 60000)
  })
  window.__tvShell.emit('open-file-args', [path])
  await seen
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
  return performance.now() - t0`

// markdown-it (html: true) rendering the whole document into an element of the preview's
// width, laid out; the mean of 5.
const MARKDOWN_IT_WHOLE = `
  const [doc, width] = arguments
  const bench = window.__tvMarkdownBench
  const box = document.createElement('div')
  box.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;width:' + width + 'px'
  document.body.append(box)
  const t0 = performance.now()
  for (let i = 0; i < 5; i++) {
    box.innerHTML = bench.withHtml(doc)
    box.getBoundingClientRect()
    box.firstElementChild?.getBoundingClientRect()
  }
  const ms = (performance.now() - t0) / 5
  box.remove()
  return ms`


const SETTLED = settledScript()

// MD_BENCH_BASE_BIN=<another build's executable> opens every fixture in it too, in turn.
const binaries = [['', bin]]
if (process.env.MD_BENCH_BASE_BIN) binaries.unshift(['base', process.env.MD_BENCH_BASE_BIN])

async function openTable() {
  const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-md-open-'))
  try {
    const seed = join(dir, 'seed.md')
    writeFileSync(seed, '# Seed\n\nA small document.\n')
    // One application per opening, each with a configuration of its own (no tabs come back).
    const openOnce = async (binary, path, doc) => {
      const config = mkdtempSync(join(dir, 'config-'))
      const driver = await Driver.start({ ...env, XDG_CONFIG_HOME: config })
      try {
        const session = await driver.session(binary, [seed])
        await driver.request('POST', `/session/${session.id}/timeouts`, { script: 600000 })
        await session.waitFor(
          `const cm = [...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)
           return cm?.querySelector('.cm-line')?.textContent === '# Seed' && !!document.querySelector('.engine-root .md-editor-preview h1')`,
          30000,
        )
        await session.execute(SETTLED)
        const ms = await session.execute(OPEN_TO_FIRST_SCREEN, path)
        let whole = null
        if (doc !== null) {
          await session.execute(SETTLED)
          await session.execute(`${bundles[bundles.length - 1]}\nreturn true`)
          const width = await session.execute(
            `const host = [...document.querySelectorAll('.tv-engine-host')].find((e) => e.dataset.tvPath === arguments[0])
             return host.querySelector('.md-editor-preview').getBoundingClientRect().width`,
            path,
          )
          await session.execute(MARKDOWN_IT_WHOLE, doc, width)
          whole = await session.execute(MARKDOWN_IT_WHOLE, doc, width)
        }
        await session.close()
        return { ms, whole }
      } finally {
        await driver.stop()
        rmSync(config, { recursive: true, force: true })
      }
    }
    const rows = []
    for (const [k, [name, doc, without]] of chosen.entries()) {
      const files = { open: join(dir, `fixture-${k}.md`), without: join(dir, `fixture-${k}-without.md`), small: join(dir, `small-${k}.md`) }
      writeFileSync(files.open, doc)
      writeFileSync(files.without, without)
      writeFileSync(files.small, 'One line.\n')
      const times = Object.fromEntries(binaries.map(([side]) => [side, { open: [], without: [], small: [], whole: [] }]))
      for (let round = 0; round < runs; round++) {
        for (const [side, binary] of round % 2 ? binaries : [...binaries].reverse()) {
          for (const key of round % 2 ? ['open', 'without', 'small'] : ['small', 'without', 'open']) {
            const r = await openOnce(binary, files[key], key === 'open' ? doc : null)
            times[side][key].push(r.ms)
            if (r.whole !== null) times[side].whole.push(r.whole)
          }
        }
      }
      for (const [side] of binaries) {
        const t = times[side]
        const open = median(t.open)
        rows.push({
          document: side ? `${name} (${side})` : name,
          'open to first screen ms': open.toFixed(0),
          'without the element ms': median(t.without).toFixed(0),
          'x without': (open / median(t.without)).toFixed(2),
          'markdown-it whole, laid out ms': median(t.whole).toFixed(1),
          'x markdown-it whole': (open / median(t.whole)).toFixed(2),
          'a one-line document ms': median(t.small).toFixed(0),
        })
      }
    }
    console.log(`tovrin Markdown documents opened in the split view, hand-over to the preview's first screen (medians of ${runs} openings, each in a new application)`)
    console.table(rows)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

if (part !== 'open') await renderTable()
if (part !== 'render') await openTable()
