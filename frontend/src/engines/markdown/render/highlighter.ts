// highlight.js with the fixed set of languages that code blocks are highlighted in; a fence
// naming any other language is shown plain. The core and each language load with the first text
// whose fences name it: most documents need one or two of the 48, many none.
import type { HighlightOptions, HighlightResult, HLJSApi, LanguageFn } from 'highlight.js'
import { createLruCache } from '@/lib/lruCache'

type Hljs = HLJSApi

const LANGUAGE_LOADERS: Record<string, () => Promise<{ default: LanguageFn }>> = {
  javascript: () => import('highlight.js/lib/languages/javascript'),
  typescript: () => import('highlight.js/lib/languages/typescript'),
  json: () => import('highlight.js/lib/languages/json'),
  python: () => import('highlight.js/lib/languages/python'),
  java: () => import('highlight.js/lib/languages/java'),
  c: () => import('highlight.js/lib/languages/c'),
  cpp: () => import('highlight.js/lib/languages/cpp'),
  csharp: () => import('highlight.js/lib/languages/csharp'),
  go: () => import('highlight.js/lib/languages/go'),
  rust: () => import('highlight.js/lib/languages/rust'),
  ruby: () => import('highlight.js/lib/languages/ruby'),
  php: () => import('highlight.js/lib/languages/php'),
  swift: () => import('highlight.js/lib/languages/swift'),
  kotlin: () => import('highlight.js/lib/languages/kotlin'),
  scala: () => import('highlight.js/lib/languages/scala'),
  objectivec: () => import('highlight.js/lib/languages/objectivec'),
  sql: () => import('highlight.js/lib/languages/sql'),
  bash: () => import('highlight.js/lib/languages/bash'),
  powershell: () => import('highlight.js/lib/languages/powershell'),
  yaml: () => import('highlight.js/lib/languages/yaml'),
  ini: () => import('highlight.js/lib/languages/ini'),
  dockerfile: () => import('highlight.js/lib/languages/dockerfile'),
  makefile: () => import('highlight.js/lib/languages/makefile'),
  diff: () => import('highlight.js/lib/languages/diff'),
  markdown: () => import('highlight.js/lib/languages/markdown'),
  http: () => import('highlight.js/lib/languages/http'),
  xml: () => import('highlight.js/lib/languages/xml'),
  css: () => import('highlight.js/lib/languages/css'),
  less: () => import('highlight.js/lib/languages/less'),
  scss: () => import('highlight.js/lib/languages/scss'),
  lua: () => import('highlight.js/lib/languages/lua'),
  perl: () => import('highlight.js/lib/languages/perl'),
  r: () => import('highlight.js/lib/languages/r'),
  matlab: () => import('highlight.js/lib/languages/matlab'),
  dart: () => import('highlight.js/lib/languages/dart'),
  fsharp: () => import('highlight.js/lib/languages/fsharp'),
  clojure: () => import('highlight.js/lib/languages/clojure'),
  erlang: () => import('highlight.js/lib/languages/erlang'),
  elixir: () => import('highlight.js/lib/languages/elixir'),
  haskell: () => import('highlight.js/lib/languages/haskell'),
  julia: () => import('highlight.js/lib/languages/julia'),
  graphql: () => import('highlight.js/lib/languages/graphql'),
  nginx: () => import('highlight.js/lib/languages/nginx'),
  properties: () => import('highlight.js/lib/languages/properties'),
  protobuf: () => import('highlight.js/lib/languages/protobuf'),
  plaintext: () => import('highlight.js/lib/languages/plaintext'),
  vbnet: () => import('highlight.js/lib/languages/vbnet'),
  coffeescript: () => import('highlight.js/lib/languages/coffeescript'),
}

export const HIGHLIGHT_LANGUAGES: readonly string[] = Object.keys(LANGUAGE_LOADERS)

// The names each language answers to besides its own (its own alias list, lower case).
const ALIASES: Record<string, readonly string[]> = {
  javascript: ['js', 'jsx', 'mjs', 'cjs'],
  typescript: ['ts', 'tsx', 'mts', 'cts'],
  json: ['jsonc', 'json5'],
  python: ['py', 'gyp', 'ipython'],
  java: ['jsp'],
  c: ['h'],
  cpp: ['cc', 'c++', 'h++', 'hpp', 'hh', 'hxx', 'cxx'],
  csharp: ['cs', 'c#'],
  go: ['golang'],
  rust: ['rs'],
  ruby: ['rb', 'gemspec', 'podspec', 'thor', 'irb'],
  kotlin: ['kt', 'kts', 'ktm', 'ktx'],
  objectivec: ['mm', 'objc', 'obj-c', 'obj-c++', 'objective-c++'],
  bash: ['sh', 'zsh'],
  powershell: ['pwsh', 'ps', 'ps1'],
  yaml: ['yml'],
  ini: ['toml'],
  dockerfile: ['docker'],
  makefile: ['mk', 'mak', 'make'],
  diff: ['patch'],
  markdown: ['md', 'mkdown', 'mkd'],
  http: ['https'],
  xml: ['html', 'xhtml', 'rss', 'atom', 'xjb', 'xsd', 'xsl', 'plist', 'wsf', 'svg'],
  lua: ['pluto'],
  perl: ['pl', 'pm'],
  fsharp: ['fs', 'f#'],
  clojure: ['clj', 'edn'],
  erlang: ['erl'],
  elixir: ['ex', 'exs'],
  haskell: ['hs'],
  graphql: ['gql'],
  nginx: ['nginxconf'],
  protobuf: ['proto'],
  plaintext: ['text', 'txt'],
  vbnet: ['vb'],
  coffeescript: ['coffee', 'cson', 'iced'],
}

// Languages whose grammar hands parts of a block to other languages (scripts and styles inside
// markup, a message body of any language), loaded with them so a block highlights as it would
// with every language there.
const EMBEDDED: Record<string, readonly string[]> = {
  javascript: ['xml', 'css', 'graphql'],
  typescript: ['xml', 'css', 'graphql'],
  xml: ['css', 'javascript'],
  markdown: ['xml'],
  yaml: ['ruby'],
  dockerfile: ['bash'],
  coffeescript: ['javascript'],
  dart: ['markdown'],
  http: HIGHLIGHT_LANGUAGES,
}

const BY_NAME = new Map<string, string>()
for (const name of HIGHLIGHT_LANGUAGES) {
  BY_NAME.set(name, name)
  for (const alias of ALIASES[name] ?? []) BY_NAME.set(alias, name)
}

// The language of the set a fence's name stands for, if any (names are not case-sensitive).
export function languageNamed(name: string): string | undefined {
  return BY_NAME.get(name.toLowerCase())
}

let core: Promise<Hljs> | null = null
let hljs: Hljs | null = null
const registered = new Set<string>()
const loading = new Map<string, Promise<void>>()
let missed = false
const arrivals = new Set<() => void>()

function loadCore(): Promise<Hljs> {
  core ??= import('highlight.js/lib/core').then(
    (module) => (hljs = module.default),
    (error: unknown) => {
      core = null
      throw error
    },
  )
  return core
}

function loadLanguage(name: string): Promise<void> {
  let load = loading.get(name)
  if (!load) {
    load = Promise.all([loadCore(), LANGUAGE_LOADERS[name]()]).then(
      ([api, module]) => {
        api.registerLanguage(name, module.default)
        registered.add(name)
      },
      (error: unknown) => {
        // The next text that needs it tries again.
        loading.delete(name)
        throw error
      },
    )
    loading.set(name, load)
  }
  return load
}

// A language with the languages its blocks may embed.
function withEmbedded(names: Iterable<string>): Set<string> {
  const out = new Set<string>()
  const add = (name: string) => {
    if (out.has(name)) return
    out.add(name)
    for (const inner of EMBEDDED[name] ?? []) add(inner)
  }
  for (const name of names) add(name)
  return out
}

function loadLanguages(names: Iterable<string>): Promise<void> {
  return Promise.all([...withEmbedded(names)].map(loadLanguage)).then(() => {
    if (!missed) return
    missed = false
    for (const listener of arrivals) listener()
  })
}

// An opening fence (also inside quotes and lists) and its info text.
const FENCE = /^[ \t>*+\-\d.)]*(?:`{3,}|~{3,})([^\n`]*)$/gm

// The languages of the set named by the fences of `text`; every word of an info text counts
// (a few more than the package picks are loaded, never fewer).
export function fenceLanguages(text: string): Set<string> {
  const out = new Set<string>()
  if (!text.includes('```') && !text.includes('~~~')) return out
  for (const m of text.matchAll(FENCE))
    for (const word of m[1].split(/[\s{},]+/)) {
      const name = word && languageNamed(word)
      if (name) out.add(name)
    }
  return out
}

// Whether every fence of `text` that names a language of the set can be highlighted now.
export function highlightingReadyFor(text: string): boolean {
  for (const name of fenceLanguages(text)) if (!registered.has(name)) return false
  return true
}

// Resolves when `text`'s code blocks can be highlighted (at once when they can already). A failed
// load resolves too: those blocks then stay plain until a later text loads the language.
export function highlightingFor(text: string): Promise<void> {
  const names = [...fenceLanguages(text)].filter((name) => !registered.has(name))
  if (names.length === 0) return Promise.resolve()
  return loadLanguages(names).catch(() => undefined)
}

// `listener` runs when a block was shown plain because its language was still loading; returns
// the unsubscribe function.
export function onHighlightingArrived(listener: () => void): () => void {
  arrivals.add(listener)
  return () => arrivals.delete(listener)
}

// highlight.js with every language of the set, for the exports and the benchmarks.
export async function loadAllLanguages(): Promise<Hljs> {
  await loadLanguages(HIGHLIGHT_LANGUAGES)
  return loadCore()
}

// Code blocks seen before come from this cache instead of being highlighted again. It keeps only
// the highlighted HTML (what the package reads), not highlight.js's token tree.
const highlighted = createLruCache<string>(20_000)

function highlightCached(code: string, options: HighlightOptions): Pick<HighlightResult, 'value'> {
  const name = languageNamed(options.language)
  if (!hljs || !name || !registered.has(name)) {
    // Shown plain for now; the views are drawn again when the language has arrived.
    missed = true
    if (name) void loadLanguages([name]).catch(() => undefined)
    return { value: escapeHtml(code) }
  }
  const key = `${options.language}\u0000${options.ignoreIllegals ? 1 : 0}\u0000${code}`
  let value = highlighted.get(key)
  if (value === undefined) {
    value = hljs.highlight(code, options).value
    highlighted.set(key, value)
  }
  return { value }
}

// What the package answers when asked whether it knows a language of the set still loading.
const LOADING_LANGUAGE = { name: 'loading' }

// The instance the editor package highlights with: it asks `getLanguage`, then `highlight`. The
// package guesses the language of a fence it does not know; here such a fence (or one naming no
// language) is shown plain.
export const packageHighlighter = {
  getLanguage: (name: string) => {
    const language = languageNamed(name)
    return language ? (hljs?.getLanguage(language) ?? LOADING_LANGUAGE) : undefined
  },
  highlight: highlightCached,
  highlightAuto: (code: string) => ({ value: escapeHtml(code), relevance: 0, illegal: false }),
} as unknown as HLJSApi

const SPECIAL = /[&<>"']/

// Each of & < > " ' as a numeric reference. Code without any comes back as it is, and the rest
// is built by a scan: a replace with a callback per character cost several times as much.
function escapeHtml(text: string): string {
  let at = text.search(SPECIAL)
  if (at < 0) return text
  let out = ''
  let from = 0
  for (; at < text.length; at++) {
    const c = text.charCodeAt(at)
    if (c !== 38 && c !== 60 && c !== 62 && c !== 34 && c !== 39) continue
    out += `${text.slice(from, at)}&#${c};`
    from = at + 1
  }
  return out + text.slice(from)
}
