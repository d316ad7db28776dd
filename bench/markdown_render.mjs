// Rendering a Markdown document with the page's full renderer configuration (the editor
// package's markdown-it with its plugins, the page's rules, highlight.js and KaTeX) against
// plain markdown-it with its default options, both in this run, on 100 KB and 1 MB documents.
// Usage: node bench/markdown_render.mjs [--smoke]
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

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
const { tovrinMarkdownItPlugins } = await server.ssrLoadModule('/src/engines/markdown/mdRendererConfig.ts')
const { WHOLE_RENDER } = await server.ssrLoadModule('/src/engines/markdown/markdownRules.ts')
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
const { hljs } = await server.ssrLoadModule('/src/engines/markdown/highlighter.ts')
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
createApp({ render: () => h(MdPreview, { modelValue: '', id: 'bench', noEcharts: true }) }).mount(document.createElement('div'))
if (!configured) throw new Error('the preview did not build its renderer')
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

// Median time of `render` over `runs` documents made by `docOf(run)`, after one warm-up (not
// counted in the time spent inside the libraries either).
function time(render, docOf, runs) {
  render(docOf(-1))
  spent.hljs = spent.katex = 0
  const times = []
  for (let k = 0; k < runs; k++) {
    const text = docOf(k)
    const start = performance.now()
    render(text)
    times.push(performance.now() - start)
  }
  return median(times)
}

const plain = new MarkdownIt()
const renderPlain = (text) => plain.render(text)
// The whole document at once (the page renders a long one in slices, see segmentedRender.ts).
const renderFull = (text) => configured.render(text, { srcLines: text.split('\n'), [WHOLE_RENDER]: true })

// Rows: a document rendered for the first time (every run a new one, so nothing is cached), and
// the same document rendered again after a one-line edit or after a new line near its top (every
// block below moves down a line), as the preview does while typing.
const sizes = smoke ? [['10 KB', 10_000, 1]] : [['100 KB', 100_000, 20], ['1 MB', 1_000_000, 5]]
const rows = []
for (const [label, bytes, runs] of sizes) {
  const fresh = (k) => corpus(bytes, k + 2)
  const base = corpus(bytes)
  const edited = (k) => base.replace('Section 0\n', `Section 0 edit ${k}\n`)
  const newLine = (k) => base.replace('Section 0\n', `Section 0\n\nnew line ${k}\n`)
  const plainMs = time(renderPlain, fresh, runs)
  for (const [kind, docOf] of [['new document', fresh], ['after an edit', edited], ['after a new line', newLine]]) {
    const fullMs = time(renderFull, docOf, runs)
    const share = (ms) => `${((ms / runs / fullMs) * 100).toFixed(0)} %`
    rows.push({
      document: `${label}, ${kind}`,
      'markdown-it ms': plainMs.toFixed(1),
      'full ms': fullMs.toFixed(1),
      ratio: (fullMs / plainMs).toFixed(2),
      'in highlight.js': share(spent.hljs),
      'in KaTeX': share(spent.katex),
    })
  }
}
console.table(rows)
await server.close()
process.exit(0)
