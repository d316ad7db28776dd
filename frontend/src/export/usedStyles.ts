// The rules of a style sheet that an exported document uses: the window's sheets hold every
// screen of the application, and a page carrying them all (with every font as a data URL) is
// mostly styles nobody sees. A rule is kept when one of its selectors matches an element of the
// document, a font when a kept rule names its family, keyframes when a kept rule names them.

import { splitTopLevel } from '@/lib/cssText'

interface Statement {
  prelude: string
  // The text between the braces; null for a statement without a block (@import …;).
  body: string | null
}

// The top-level statements of CSS text, comments dropped, strings and nested blocks kept whole.
export function cssStatements(css: string): Statement[] {
  const out: Statement[] = []
  let i = 0
  let start = 0
  const n = css.length
  let prelude = ''
  const skipString = (quote: string) => {
    i++
    while (i < n && css[i] !== quote) i += css[i] === '\\' ? 2 : 1
    i++
  }
  while (i < n) {
    const c = css[i]
    if (c === '/' && css[i + 1] === '*') {
      const end = css.indexOf('*/', i + 2)
      prelude += css.slice(start, i)
      i = end < 0 ? n : end + 2
      start = i
    } else if (c === '"' || c === "'") skipString(c)
    else if (c === ';') {
      const text = (prelude + css.slice(start, i)).trim()
      if (text) out.push({ prelude: text, body: null })
      prelude = ''
      start = ++i
    } else if (c === '{') {
      const head = (prelude + css.slice(start, i)).trim()
      let depth = 1
      const open = ++i
      while (i < n && depth > 0) {
        const d = css[i]
        if (d === '"' || d === "'") skipString(d)
        else if (d === '/' && css[i + 1] === '*') {
          const end = css.indexOf('*/', i + 2)
          i = end < 0 ? n : end + 2
        } else {
          if (d === '{') depth++
          else if (d === '}') depth--
          i++
        }
      }
      out.push({ prelude: head, body: css.slice(open, depth === 0 ? i - 1 : i) })
      prelude = ''
      start = i
    } else i++
  }
  return out
}

// The items of a comma-separated list, blank ones left out.
const listItems = (text: string) => splitTopLevel(text, ',').map((p) => p.trim()).filter(Boolean)

// Pseudo-elements (and the four written with one colon) match no element themselves: the rule
// applies when the element they hang on is there.
const PSEUDO_ELEMENT = /::?(?:before|after|first-line|first-letter)\b|::[\w-]+(?:\([^)]*\))?/g
const CLASS_TOKEN = /\.(-?[_a-zA-Z\u00a0-\uffff][\w\u00a0-\uffff-]*)/g

class Matcher {
  private readonly classes = new Set<string>()
  private readonly known = new Map<string, boolean>()

  constructor(
    private readonly doc: Document,
    private readonly only?: RegExp,
  ) {
    for (const el of doc.querySelectorAll('[class]')) for (const c of el.classList) this.classes.add(c)
  }

  // Whether the selector matches an element; one the engine cannot read is kept.
  matches(selector: string): boolean {
    let got = this.known.get(selector)
    if (got === undefined) {
      got = this.test(selector)
      this.known.set(selector, got)
    }
    return got
  }

  private test(selector: string): boolean {
    if (this.only && !this.only.test(selector)) return false
    const bare = selector.replace(PSEUDO_ELEMENT, '').trim()
    // ::selection, ::-webkit-scrollbar: nothing to print.
    if (!bare) return false
    // Every class outside a parenthesis is needed: a class the document does not have rules the
    // selector out without a search.
    if (!bare.includes('\\')) {
      let outside = bare
      while (/\([^()]*\)/.test(outside)) outside = outside.replace(/\([^()]*\)/g, '')
      for (const m of outside.matchAll(CLASS_TOKEN)) if (!this.classes.has(m[1])) return false
    }
    try {
      return this.doc.querySelector(bare) !== null
    } catch {
      return true
    }
  }
}

const FONT_FAMILY = /font-family\s*:\s*([^;]+)/i
const familyOf = (body: string) => (FONT_FAMILY.exec(body)?.[1] ?? '').trim().replace(/^["']|["']$/g, '')

// A font's sources after the first: every engine that renders the page reads the first (woff2).
function firstSourceOnly(body: string): string {
  return body.replace(/(^|;)(\s*src\s*:)([^;]*)/i, (_all, lead: string, name: string, list: string) => `${lead}${name}${listItems(list)[0] ?? list}`)
}

const BLOCK_AT_RULES = /^@(media|supports|layer|container|document|-moz-document)\b/i
const KEYFRAMES = /^@(-webkit-)?keyframes\s+(.+)$/i

// Kept style rules and grouping rules, in their order; fonts and keyframes set aside for the
// second pass.
function pruneStatements(css: string, m: Matcher, fonts: string[], frames: Array<[string, string]>): string[] {
  const kept: string[] = []
  for (const { prelude, body } of cssStatements(css)) {
    if (body === null) {
      // @import would fetch from outside the page; @charset means nothing inside a style element.
      if (!/^@(import|charset)\b/i.test(prelude)) kept.push(`${prelude};`)
      continue
    }
    if (/^@font-face$/i.test(prelude)) fonts.push(body)
    else if (KEYFRAMES.test(prelude)) frames.push([KEYFRAMES.exec(prelude)![2].trim(), `${prelude}{${body}}`])
    else if (BLOCK_AT_RULES.test(prelude)) {
      const inner = pruneStatements(body, m, fonts, frames)
      if (inner.length > 0) kept.push(`${prelude}{${inner.join('')}}`)
    } else if (prelude.startsWith('@')) kept.push(`${prelude}{${body}}`)
    else if (listItems(prelude).some((s) => m.matches(s))) kept.push(`${prelude}{${body}}`)
  }
  return kept
}

// The parts of the sheets that `doc` uses, among the rules with a selector matching `only` when
// given. The sheets are read together: a font declared in one and used by another is kept.
export function usedStylesOf(sheets: string[], doc: Document, only?: RegExp): string[] {
  const m = new Matcher(doc, only)
  const parts = sheets.map(() => ({ kept: [] as string[], fonts: [] as string[], frames: [] as Array<[string, string]> }))
  sheets.forEach((css, i) => {
    parts[i].kept = pruneStatements(css, m, parts[i].fonts, parts[i].frames)
  })
  const usedText = parts.map((p) => p.kept.join('\n')).join('\n').toLowerCase()
  return parts.map((p) => {
    const fonts = p.fonts
      .filter((body) => {
        const family = familyOf(body).toLowerCase()
        return family !== '' && usedText.includes(family)
      })
      .map((body) => `@font-face{${firstSourceOnly(body)}}`)
    const frames = p.frames.filter(([name]) => usedText.includes(name.toLowerCase())).map(([, text]) => text)
    return [...fonts, ...p.kept, ...frames].join('\n')
  })
}
