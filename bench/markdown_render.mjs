// Rendering a Markdown document with the page's full renderer configuration (the editor
// package's markdown-it with its plugins, the page's rules, highlight.js and KaTeX) against
// plain markdown-it with its default options and against markdown-it with the same highlighter
// and formulas, interleaved in this run, on 100 KB and 1 MB documents; and documents whose raw
// HTML leaves elements open, against markdown-it with raw HTML on.
// Usage: node bench/markdown_render.mjs [--smoke]
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { fairMarkdownIt } from './markdown_fair.mjs'
import { openHtmlFixtures } from './markdown_fixtures.mjs'

const smoke = process.argv.includes('--smoke')
const frontend = join(dirname(fileURLToPath(import.meta.url)), '..', 'frontend')
const require = createRequire(join(frontend, 'package.json'))
const load = (name) => import(pathToFileURL(require.resolve(name)).href)
const mdEditorEs = join(frontend, 'node_modules', 'md-editor-v3', 'lib', 'es', 'index.mjs')

// A page-like global environment: the sanitiser, the shell module and the package need a DOM.
const { JSDOM } = await load('jsdom')
const dom = new JSDOM('<!doctype html><html><body></body></html>', { url: 'tovrin://localhost/index.html', pretendToBeVisual: true })
for (const key of Object.getOwnPropertyNames(dom.window)) {
  if (!(key in globalThis)) Object.defineProperty(globalThis, key, { configurable: true, get: () => dom.window[key] })
}

const { createServer } = await load('vite')
const server = await createServer({
  root: frontend,
  configFile: join(frontend, 'vite.config.ts'),
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: 'custom',
  resolve: { alias: [{ find: /^md-editor-v3$/, replacement: mdEditorEs }] },
})
const { tovrinMarkdownItPlugins } = await server.ssrLoadModule('/src/engines/markdown/render/mdRendererConfig.ts')
const { WHOLE_RENDER } = await server.ssrLoadModule('/src/engines/markdown/render/markdownRules.ts')
// Through the same module graph, so that this is the package instance the configuration went to.
const { config, MdPreview } = await server.ssrLoadModule(mdEditorEs)
const { createApp, h } = await import(pathToFileURL(join(frontend, 'node_modules', 'vue', 'index.mjs')).href)
const { default: MarkdownIt } = await load('markdown-it')

// Time spent inside highlight.js and KaTeX during the full rendering, to show what dominates.
const spent = { hljs: 0, katex: 0 }
function timed(owner, method, bucket) {
  const inner = owner[method]
  owner[method] = function (...args) {
    const start = performance.now()
    try {
      return inner.apply(this, args)
    } finally {
      spent[bucket] += performance.now() - start
    }
  }
}
const { hljs } = await server.ssrLoadModule('/src/engines/markdown/render/highlighter.ts')
timed(hljs, 'highlight', 'hljs')
const { default: katex } = await import(pathToFileURL(join(frontend, 'node_modules', 'katex', 'dist', 'katex.mjs')).href)
timed(katex, 'renderToString', 'katex')

// The package builds its markdown-it when a preview is created; the last plugin hands it over.
let configured = null
config({
  markdownItPlugins: (plugins, options) => [
    ...tovrinMarkdownItPlugins(plugins, options),
    { type: 'bench', plugin: (md) => (configured = md), options: {} },
  ],
})
// A preview's renderer of its own, with empty piece caches: rendering the whole document, or (not
// `whole`) as a preview's first rendering does, which renders about a screen of a new text.
function newRenderer(whole = true) {
  configured = null
  createApp({ render: () => h(MdPreview, { modelValue: '', id: 'bench', noEcharts: true }) }).mount(document.createElement('div'))
  if (!configured) throw new Error('the preview did not build its renderer')
  const md = configured
  return (text) => md.render(text, whole ? { srcLines: text.split('\n'), [WHOLE_RENDER]: true } : { srcLines: text.split('\n') })
}
// The formula package loads with the first document that needs it.
const { loadFormulas } = await server.ssrLoadModule('/src/engines/markdown/render/lazyKatex.ts')
await loadFormulas()
newRenderer()
const probe = configured.render('```go\nfunc f() {}\n```\n\n$x^2$', { srcLines: [] })
if (!probe.includes('hljs-keyword') || !probe.includes('katex-html')) throw new Error('the renderer lacks its highlighter or KaTeX')

// A mixed document: prose with inline markup, lists, a table, a quote, code in two languages,
// formulas, and now and then a diagram.
function corpus(bytes, seed = 0) {
  const parts = []
  let size = 0
  for (let n = seed * 100_000; size < bytes; n++) {
    const section = [
      `## 第 ${n} 节 Section ${n}`,
      '',
      `Some **bold** and *emphasis* with \`inline code\`, a [link](https://example.com/${n}) and 中文段落，用于测试渲染速度。 Inline math $a_${n}^2 + b^2$ too.`,
      '',
      `- item one of ${n}\n- item two with **strong**\n  - nested item\n- item three`,
      '',
      '1. first\n2. second\n3. third',
      '',
      '| 名称 | value | note |\n|:--|--:|:-:|\n' + Array.from({ length: 4 }, (_, r) => `| row ${r} | ${r * n} | ok |`).join('\n'),
      '',
      '> A quoted line\n> that goes on.',
      '',
      `\`\`\`go\npackage main\n\nimport "fmt"\n\nfunc main() {\n\tfor i := 0; i < ${n}; i++ {\n\t\tfmt.Println("hi", i)\n\t}\n}\n\`\`\``,
      '',
      `\`\`\`js\nconst total${n} = items.reduce((sum, x) => sum + x.price * x.qty, ${n})\nconsole.log('total', total${n})\n\`\`\``,
      '',
      `$$\n\\sum_{i=1}^{${n}} i = \\frac{${n}(${n}+1)}{2}\n$$`,
      '',
    ]
    if (n % 10 === 0) section.push('```mermaid\ngraph LR\n  A[开始] --> B{判断}\n  B -->|是| C[结束]\n```', '')
    const text = section.join('\n')
    parts.push(text)
    size += Buffer.byteLength(text) + 1
  }
  return parts.join('\n')
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

// Median times of several renderers over `runs` rounds, interleaved (each round renders the
// round's document with every renderer in turn), after one warm-up round. `timed` names the
// renderer whose time inside highlight.js and KaTeX is counted.
function interleaved(renderers, docOf, runs, timed) {
  for (const render of Object.values(renderers)) render(docOf(-1))
  const times = Object.fromEntries(Object.keys(renderers).map((name) => [name, []]))
  const inLibraries = { hljs: 0, katex: 0 }
  for (let k = 0; k < runs; k++) {
    for (const [name, render] of Object.entries(renderers)) {
      const text = docOf(k)
      spent.hljs = spent.katex = 0
      const start = performance.now()
      render(text)
      times[name].push(performance.now() - start)
      if (name === timed) {
        inLibraries.hljs += spent.hljs
        inLibraries.katex += spent.katex
      }
    }
  }
  const medians = Object.fromEntries(Object.entries(times).map(([name, xs]) => [name, median(xs)]))
  return { medians, inLibraries }
}

// Plain markdown-it with its defaults, and the fair baseline (markdown_fair.mjs).
const plain = new MarkdownIt()
const renderPlain = (text) => plain.render(text)
const withHtml = new MarkdownIt({ html: true })
const renderWithHtml = (text) => withHtml.render(text)
const fair = fairMarkdownIt(MarkdownIt, hljs, katex)
const renderFair = (text) => fair.render(text)
// The whole document at once (the page renders a long one in slices, see segmentedRender.ts).
const renderFull = (text) => configured.render(text, { srcLines: text.split('\n'), [WHOLE_RENDER]: true })

// Rows: a document rendered for the first time (every run a new one, so nothing is cached), and
// the same document rendered again after a one-line edit or after a new line near its top (every
// block below moves down a line), as the preview does while typing.
// MD_BENCH_PART=sizes or =fixtures runs one of the two tables; MD_BENCH_PARAGRAPHS lists the
// sizes of the <div> fixture (default 500,1000,2000); MD_BENCH_FIXTURE=text keeps the fixtures whose
// name contains the text.
const part = process.env.MD_BENCH_PART ?? ''
const sizes = part === 'fixtures' ? [] : smoke ? [['10 KB', 10_000, 1]] : [['100 KB', 100_000, 15], ['1 MB', 1_000_000, 5]]
const rows = []
for (const [label, bytes, runs] of sizes) {
  const fresh = (k) => corpus(bytes, k + 2)
  const base = corpus(bytes)
  const edited = (k) => base.replace('Section 0\n', `Section 0 edit ${k}\n`)
  const newLine = (k) => base.replace('Section 0\n', `Section 0\n\nnew line ${k}\n`)
  for (const [kind, docOf] of [['new document', fresh], ['after an edit', edited], ['after a new line', newLine]]) {
    const { medians, inLibraries } = interleaved(
      { plain: renderPlain, fair: renderFair, full: renderFull },
      docOf,
      runs,
      'full',
    )
    const share = (ms) => `${((ms / runs / medians.full) * 100).toFixed(0)} %`
    rows.push({
      document: `${label}, ${kind}`,
      'markdown-it ms': medians.plain.toFixed(1),
      'fair ms': medians.fair.toFixed(1),
      'full ms': medians.full.toFixed(1),
      'x markdown-it': (medians.full / medians.plain).toFixed(2),
      'x fair': (medians.full / medians.fair).toFixed(2),
      'in highlight.js': share(inLibraries.hljs),
      'in KaTeX': share(inLibraries.katex),
    })
  }
}
console.log('Full renderer against markdown-it (plain, and the fair baseline with raw HTML, highlight.js and KaTeX), interleaved medians')
console.table(rows)

// Raw HTML that leaves elements open: paragraphs inside a <div>, a document that starts with a
// <p> left open and holds a diagram, and the README of the diagram package (raw HTML headers, a
// dozen diagrams). First render against markdown-it with raw HTML on and against the fair
// baseline; re-render after a one-character edit against the same document without the open
// element, interleaved.
const paragraphCounts = (process.env.MD_BENCH_PARAGRAPHS ?? '500,1000,2000').split(',').map(Number)
const fixtures = part === 'sizes' ? [] : openHtmlFixtures(smoke ? [100] : paragraphCounts)
// MD_BENCH_FIXTURE keeps the fixtures whose name contains it (for profiling one of them).
const onlyFixture = process.env.MD_BENCH_FIXTURE ?? ''
const fixtureRows = []
const fixtureRuns = smoke ? 1 : Number(process.env.MD_BENCH_ROUNDS ?? 9)
for (const [name, doc, without] of fixtures.filter(([name]) => name.includes(onlyFixture))) {
  // Each round's first renderings by renderers of their own (made before the clock starts), so
  // that nothing comes from their caches; markdown-it renders as often, in turn, the order
  // alternating from round to round. Each figure is the mean of `repeat` renders, which keeps
  // the small ones above the noise of a loaded machine. The same document without its raw HTML
  // shows what the package's markdown-it and the piecewise rendering cost without sanitising.
  const repeat = smoke ? 1 : 5
  const times = { html: [], fair: [], full: [], screen: [], withoutHtml: [], withoutFull: [] }
  // The process's CPU time too: on a machine shared with other work the wall clock also counts
  // the time spent waiting for a processor.
  const cpu = { html: [], full: [], screen: [] }
  const cpuMs = (since) => {
    const { user, system } = process.cpuUsage(since)
    return (user + system) / 1000
  }
  const timeEach = (render) => {
    const since = process.cpuUsage()
    const start = performance.now()
    for (let i = 0; i < repeat; i++) render(i)
    return { wall: (performance.now() - start) / repeat, cpu: cpuMs(since) / repeat }
  }
  // Three rounds first that are not counted: the first fixture would otherwise pay for compiling
  // the renderers' code.
  for (let k = -3; k < fixtureRuns; k++) {
    const renderers = Array.from({ length: repeat }, () => newRenderer())
    const others = Array.from({ length: repeat }, () => newRenderer())
    const screens = Array.from({ length: repeat }, () => newRenderer(false))
    const runs = {
      html: () => timeEach(() => renderWithHtml(doc)),
      fair: () => timeEach(() => renderFair(doc)),
      full: () => timeEach((i) => renderers[i](doc)),
      screen: () => timeEach((i) => screens[i](doc)),
      withoutHtml: () => timeEach(() => renderWithHtml(without)),
      withoutFull: () => timeEach((i) => others[i](without)),
    }
    const order = k % 2
      ? ['html', 'fair', 'full', 'screen', 'withoutHtml', 'withoutFull']
      : ['withoutFull', 'withoutHtml', 'screen', 'full', 'fair', 'html']
    for (const key of order) {
      const r = runs[key]()
      if (k < 0) continue
      times[key].push(r.wall)
      if (key in cpu) cpu[key].push(r.cpu)
    }
  }
  const first = {
    html: median(times.html),
    fair: median(times.fair),
    full: median(times.full),
    screen: median(times.screen),
    without: median(times.withoutFull) / median(times.withoutHtml),
  }
  // Each round renders the document once more with one character typed in its middle; the
  // rendering before it is the previous round's.
  const typed = (text) => {
    const mid = text.indexOf('\n\n', Math.floor(text.length / 2))
    return (k) => `${text.slice(0, mid)}${'x'.repeat(k + 2)}${text.slice(mid)}`
  }
  const reOpen = []
  const reWithout = []
  const docOpen = typed(doc)
  const docWithout = typed(without)
  renderFull(docOpen(-1))
  renderFull(docWithout(-1))
  for (let k = 0; k < fixtureRuns * 5; k++) {
    for (const [out, docOf] of k % 2 ? [[reOpen, docOpen], [reWithout, docWithout]] : [[reWithout, docWithout], [reOpen, docOpen]]) {
      renderFull(docOf(k - 1))
      const start = performance.now()
      renderFull(docOf(k))
      out.push(performance.now() - start)
    }
  }
  fixtureRows.push({
    document: name,
    'first: markdown-it html ms': first.html.toFixed(1),
    'first: full ms': first.full.toFixed(1),
    'first x markdown-it': (first.full / first.html).toFixed(2),
    'first x markdown-it, CPU': (median(cpu.full) / median(cpu.html)).toFixed(2),
    'first x fair': (first.full / first.fair).toFixed(2),
    'first screen ms': first.screen.toFixed(1),
    'first screen x markdown-it': (first.screen / first.html).toFixed(2),
    'first screen x markdown-it, CPU': (median(cpu.screen) / median(cpu.html)).toFixed(2),
    'first screen x fair': (first.screen / first.fair).toFixed(2),
    'first without the element x markdown-it': first.without.toFixed(2),
    're-render ms': median(reOpen).toFixed(2),
    'without the element ms': median(reWithout).toFixed(2),
    're-render x without': (median(reOpen) / median(reWithout)).toFixed(2),
  })
}
console.log(
  'Raw HTML left open: first render (the whole document, and the first screen as a preview renders a new text first) against markdown-it (html: true) and the fair baseline, both rendering the whole document; re-render after one typed character against the document without the open element',
)
console.table(fixtureRows)
// What one pass of the sanitiser costs whatever its text: it builds a document of the DOM in use
// (here jsdom's; the window's own parser builds one far faster).
if (fixtures.length > 0) {
  const { sanitizeHtml } = await server.ssrLoadModule('/src/engines/markdown/render/sanitizeHtml.ts')
  const passes = Array.from({ length: 31 }, () => {
    const start = performance.now()
    sanitizeHtml('<b>x</b>')
    return performance.now() - start
  })
  console.log(`One sanitiser pass over a tiny text: ${median(passes).toFixed(2)} ms (median of 31)`)
}
await server.close()
process.exit(0)
