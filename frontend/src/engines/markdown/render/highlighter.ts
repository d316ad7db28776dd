// highlight.js core with the fixed set of languages that code blocks are highlighted in; a fence
// naming any other language is shown plain.
import type { HighlightOptions, HighlightResult, HLJSApi } from 'highlight.js'
import hljs from 'highlight.js/lib/core'
import { createLruCache } from '@/lib/lruCache'
import javascript from 'highlight.js/lib/languages/javascript'
import typescript from 'highlight.js/lib/languages/typescript'
import json from 'highlight.js/lib/languages/json'
import python from 'highlight.js/lib/languages/python'
import java from 'highlight.js/lib/languages/java'
import c from 'highlight.js/lib/languages/c'
import cpp from 'highlight.js/lib/languages/cpp'
import csharp from 'highlight.js/lib/languages/csharp'
import go from 'highlight.js/lib/languages/go'
import rust from 'highlight.js/lib/languages/rust'
import ruby from 'highlight.js/lib/languages/ruby'
import php from 'highlight.js/lib/languages/php'
import swift from 'highlight.js/lib/languages/swift'
import kotlin from 'highlight.js/lib/languages/kotlin'
import scala from 'highlight.js/lib/languages/scala'
import objectivec from 'highlight.js/lib/languages/objectivec'
import sql from 'highlight.js/lib/languages/sql'
import bash from 'highlight.js/lib/languages/bash'
import powershell from 'highlight.js/lib/languages/powershell'
import yaml from 'highlight.js/lib/languages/yaml'
import ini from 'highlight.js/lib/languages/ini'
import dockerfile from 'highlight.js/lib/languages/dockerfile'
import makefile from 'highlight.js/lib/languages/makefile'
import diff from 'highlight.js/lib/languages/diff'
import markdown from 'highlight.js/lib/languages/markdown'
import http from 'highlight.js/lib/languages/http'
import xml from 'highlight.js/lib/languages/xml'
import css from 'highlight.js/lib/languages/css'
import less from 'highlight.js/lib/languages/less'
import scss from 'highlight.js/lib/languages/scss'
import lua from 'highlight.js/lib/languages/lua'
import perl from 'highlight.js/lib/languages/perl'
import r from 'highlight.js/lib/languages/r'
import matlab from 'highlight.js/lib/languages/matlab'
import dart from 'highlight.js/lib/languages/dart'
import fsharp from 'highlight.js/lib/languages/fsharp'
import clojure from 'highlight.js/lib/languages/clojure'
import erlang from 'highlight.js/lib/languages/erlang'
import elixir from 'highlight.js/lib/languages/elixir'
import haskell from 'highlight.js/lib/languages/haskell'
import julia from 'highlight.js/lib/languages/julia'
import graphql from 'highlight.js/lib/languages/graphql'
import nginx from 'highlight.js/lib/languages/nginx'
import properties from 'highlight.js/lib/languages/properties'
import protobuf from 'highlight.js/lib/languages/protobuf'
import plaintext from 'highlight.js/lib/languages/plaintext'
import vbnet from 'highlight.js/lib/languages/vbnet'
import coffeescript from 'highlight.js/lib/languages/coffeescript'

const LANGUAGES = {
  javascript,
  typescript,
  json,
  python,
  java,
  c,
  cpp,
  csharp,
  go,
  rust,
  ruby,
  php,
  swift,
  kotlin,
  scala,
  objectivec,
  sql,
  bash,
  powershell,
  yaml,
  ini,
  dockerfile,
  makefile,
  diff,
  markdown,
  http,
  xml,
  css,
  less,
  scss,
  lua,
  perl,
  r,
  matlab,
  dart,
  fsharp,
  clojure,
  erlang,
  elixir,
  haskell,
  julia,
  graphql,
  nginx,
  properties,
  protobuf,
  plaintext,
  vbnet,
  coffeescript,
}

export const HIGHLIGHT_LANGUAGES: readonly string[] = Object.keys(LANGUAGES)

for (const [name, language] of Object.entries(LANGUAGES)) hljs.registerLanguage(name, language)

export { hljs }

// Code blocks seen before come from this cache instead of being highlighted again. It keeps only
// the highlighted HTML (what the package reads), not highlight.js's token tree.
const highlighted = createLruCache<string>(20_000)

function highlightCached(code: string, options: HighlightOptions): Pick<HighlightResult, 'value'> {
  const key = `${options.language}\u0000${options.ignoreIllegals ? 1 : 0}\u0000${code}`
  let value = highlighted.get(key)
  if (value === undefined) {
    value = hljs.highlight(code, options).value
    highlighted.set(key, value)
  }
  return { value }
}

// The instance the editor package highlights with. The package guesses the language of a fence
// it does not know; here such a fence (or one naming no language) is shown plain.
export const packageHighlighter: HLJSApi = Object.create(hljs, {
  highlight: { value: highlightCached },
  highlightAuto: {
    value: (code: string) => ({ value: escapeHtml(code), relevance: 0, illegal: false }),
  },
})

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
