// A document's own styles apply to the rendered document only. The style sheet of a <style>
// element is parsed by the browser's own CSS parser and written out again with only what is
// safe: every selector is put under the preview's root, and a selector that could look at what
// lies outside the document (the window's tabs, toolbar, dialogs and their attributes) is
// dropped; @import, @font-face, @keyframes and the other global at-rules are dropped; pictures
// in the CSS follow the rules of the document's <img> pictures. The preview's root also holds
// its positioned content (documentStyles.css), so nothing of a document can cover the window.
import { scanUnquoted, splitTopLevel } from '@/lib/cssText'
import { resolveImageSrc } from './imageSrc'
import './documentStyles.css'

// Every Markdown preview's root element carries this class.
export const DOCUMENT_SCOPE = '.md-editor-preview'

// Rules whose content is kept (their inner rules scoped in turn).
const GROUPING_RULES: Record<string, string> = {
  CSSMediaRule: '@media',
  CSSSupportsRule: '@supports',
  CSSContainerRule: '@container',
}

// Pseudo-classes and pseudo-elements that look only at the element itself or its place among
// its siblings.
const SIMPLE_PSEUDO = new Set([
  'hover', 'active', 'focus', 'focus-within', 'focus-visible', 'visited', 'link', 'any-link', 'target',
  'first-child', 'last-child', 'only-child', 'first-of-type', 'last-of-type', 'only-of-type', 'empty',
  'checked', 'disabled', 'enabled', 'required', 'optional', 'read-only', 'read-write', 'placeholder-shown',
  'default', 'indeterminate', 'valid', 'invalid', 'in-range', 'out-of-range', 'open',
])
const PSEUDO_ELEMENTS = new Set(['before', 'after', 'first-line', 'first-letter', 'marker', 'selection', 'placeholder'])
const NTH = new Set(['nth-child', 'nth-last-child', 'nth-of-type', 'nth-last-of-type'])
// Pseudo-classes whose argument is a list of selectors: kept when each is one compound selector.
const SELECTOR_LIST_PSEUDO = new Set(['not', 'is', 'where'])
// Attributes that hold addresses: matching their values would read where the page loads from
// (a picture's resolved local address names the document's folder).
const ADDRESS_ATTRIBUTES = new Set(['src', 'href', 'srcset', 'poster', 'action', 'formaction', 'data', 'xlink:href', 'background', 'cite', 'longdesc'])
// The document's own root: written as the preview's root.
const ROOT_NAMES = new Set(['html', 'body', ':root'])
// CSS functions that take a picture address as a plain string.
const STRING_IMAGE_FUNCTION = /(?:^|[^\w-])(?:-webkit-)?(?:image-set|image|cross-fade|element|src|paint)\(/i
const PICTURE_SCHEMES = /^(https?:|data:|asset:|blob:)/i

// One compound selector (no combinators): true when every part of it is allowed.
function safeCompound(compound: string): boolean {
  let i = 0
  const ident = /^-?[A-Za-z_\u0080-\uFFFF\\][\w\-\u0080-\uFFFF\\]*/
  if (compound.startsWith('*')) i = 1
  else {
    const type = ident.exec(compound)
    if (type) {
      if (ROOT_NAMES.has(type[0].toLowerCase())) return false
      i = type[0].length
    }
  }
  while (i < compound.length) {
    const rest = compound.slice(i)
    const c = rest[0]
    if (c === '#' || c === '.') {
      const name = ident.exec(rest.slice(1))
      if (!name) return false
      i += 1 + name[0].length
    } else if (c === '[') {
      const end = closing(rest, '[', ']')
      if (end < 0 || !safeAttribute(rest.slice(1, end))) return false
      i += end + 1
    } else if (c === ':') {
      const element = rest.startsWith('::')
      const name = ident.exec(rest.slice(element ? 2 : 1))
      if (!name) return false
      const key = name[0].toLowerCase()
      let at = (element ? 2 : 1) + name[0].length
      let arg: string | null = null
      if (rest[at] === '(') {
        const end = closing(rest.slice(at), '(', ')')
        if (end < 0) return false
        arg = rest.slice(at + 1, at + end)
        at += end + 1
      }
      if (!safePseudo(key, element, arg)) return false
      i += at
    } else return false
  }
  return true
}

function safePseudo(name: string, element: boolean, arg: string | null): boolean {
  if (element) return arg === null && PSEUDO_ELEMENTS.has(name)
  if (arg === null) return SIMPLE_PSEUDO.has(name) || PSEUDO_ELEMENTS.has(name)
  if (NTH.has(name)) return /^[\s\d+\-n]*$|^\s*(odd|even)\s*$/i.test(arg)
  if (name === 'lang') return /^[\s\w\-"',*]*$/.test(arg)
  if (name === 'dir') return /^\s*(ltr|rtl)\s*$/i.test(arg)
  if (SELECTOR_LIST_PSEUDO.has(name)) return splitTopLevel(arg, ',').every((s) => safeCompound(s.trim()))
  return false
}

// The inside of an attribute selector: a name, and a value matched only for non-address attributes.
function safeAttribute(inner: string): boolean {
  const m = /^\s*((?:\*\|)?[\w\-\u0080-\uFFFF\\]+(?:\|[\w\-\u0080-\uFFFF\\]+)?)\s*(?:([~|^$*]?=)\s*("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[\w\-\u0080-\uFFFF]+)\s*([is])?\s*)?$/i.exec(inner)
  if (!m) return false
  const name = m[1].toLowerCase().replace(/^\*\|/, '')
  if (name.includes('|') && !name.startsWith('xlink|')) return false
  if (m[2] && ADDRESS_ATTRIBUTES.has(name.replace('|', ':'))) return false
  return true
}

// The index of the bracket closing the one `text` starts with; -1 when there is none.
function closing(text: string, open: string, close: string): number {
  let depth = 0
  return scanUnquoted(text, (c) => {
    if (c === open) depth++
    else if (c === close && --depth === 0) return true
  })
}

// One selector of a list, put under `scope`; null when it is dropped. A leading html, body or
// :root stands for the document's root, which here is the preview's root.
export function scopeSelector(selector: string, scope: string): string | null {
  const compounds: string[] = []
  const combinators: string[] = []
  let current = ''
  let pending = ''
  const parts = selector.trim()
  for (let i = 0; i < parts.length; i++) {
    const c = parts[i]
    if (c === '[' || c === '(') {
      const end = closing(parts.slice(i), c, c === '[' ? ']' : ')')
      if (end < 0) return null
      current += parts.slice(i, i + end + 1)
      i += end
    } else if (c === '"' || c === "'") return null
    else if (c === ' ' || c === '>' || c === '+' || c === '~' || c === '\n' || c === '\t') {
      if (current) {
        compounds.push(current)
        current = ''
        pending = ' '
      }
      if (c !== ' ' && c !== '\n' && c !== '\t') pending = c
      if (!compounds.length) return null
    } else {
      if (!current && compounds.length) combinators.push(pending)
      current += c
    }
  }
  if (current) compounds.push(current)
  else return null
  // Leading root compounds (html, body, :root, html > body ...) become the scope itself.
  let first = 0
  while (first < compounds.length && ROOT_NAMES.has(compounds[first].toLowerCase())) first++
  if (first > 0 && first < compounds.length && combinators[first - 1] !== ' ' && combinators[first - 1] !== '>') return null
  for (let k = first; k < compounds.length; k++) if (!safeCompound(compounds[k])) return null
  if (first === compounds.length) return scope
  let out = `${scope} ${compounds[first]}`
  for (let k = first + 1; k < compounds.length; k++) {
    const comb = combinators[k - 1]
    out += comb === ' ' ? ` ${compounds[k]}` : ` ${comb} ${compounds[k]}`
  }
  return out
}

// A picture address of the CSS under the rules of the document's pictures; null when refused.
function pictureAddress(raw: string): string | null {
  let src = raw.trim()
  // The style sheet was parsed against the page's address: a relative address comes back on it.
  const base = typeof location !== 'undefined' ? `${location.origin}/` : ''
  if (base && base !== 'null/' && src.startsWith(base)) src = src.slice(base.length)
  const resolved = resolveImageSrc(src)
  return PICTURE_SCHEMES.test(resolved) ? resolved : null
}

const CSS_URL = /url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^)"'\s]*))\s*\)/gi

// The declarations of a block with their picture addresses resolved; null when one is refused.
export function safeDeclarations(cssText: string): string | null {
  if (STRING_IMAGE_FUNCTION.test(cssText)) return null
  let refused = false
  const out = cssText.replace(CSS_URL, (_all, dq?: string, sq?: string, bare?: string) => {
    const raw = (dq ?? sq ?? bare ?? '').replace(/\\(.)/g, '$1')
    const address = raw ? pictureAddress(raw) : null
    if (address === null) refused = true
    return `url(${JSON.stringify(address ?? '')})`
  })
  return refused ? null : out
}

function scopeRules(rules: CSSRuleList, scope: string): string[] {
  const out: string[] = []
  for (const rule of Array.from(rules)) {
    const kind = rule.constructor?.name ?? ''
    if (kind === 'CSSStyleRule') {
      const styleRule = rule as CSSStyleRule
      const selectors = splitTopLevel(styleRule.selectorText, ',')
        .map((s) => scopeSelector(s, scope))
        .filter((s): s is string => s !== null)
      const body = safeDeclarations(styleRule.style.cssText)
      // Nested rules are left out: only the rule's own declarations are kept.
      if (selectors.length && body) out.push(`${selectors.join(', ')} { ${body} }`)
    } else if (GROUPING_RULES[kind]) {
      const group = rule as CSSConditionRule
      const condition = (group as CSSMediaRule).media?.mediaText ?? group.conditionText
      const inner = scopeRules(group.cssRules, scope)
      if (inner.length && condition !== undefined) out.push(`${GROUPING_RULES[kind]} ${condition} { ${inner.join(' ')} }`)
    }
  }
  return out
}

// The text of a document's <style> element, kept for the document alone. Without a CSS parser
// in reach nothing of it is kept.
export function scopeDocumentCss(css: string, scope: string = DOCUMENT_SCOPE): string {
  if (typeof CSSStyleSheet === 'undefined') return ''
  try {
    // A constructed sheet never loads anything: its @import rules are ignored.
    const sheet = new CSSStyleSheet()
    sheet.replaceSync(css)
    return scopeRules(sheet.cssRules, scope).join('\n')
  } catch {
    return ''
  }
}

// The style attribute of a document's element, with its picture addresses under the picture
// rules; null when nothing of it is kept.
export function safeInlineStyle(style: string): string | null {
  if (typeof CSSStyleSheet === 'undefined') return null
  try {
    const sheet = new CSSStyleSheet()
    sheet.replaceSync(`x{${style}}`)
    const rule = sheet.cssRules[0] as CSSStyleRule | undefined
    if (sheet.cssRules.length !== 1 || !rule || rule.selectorText !== 'x') return null
    const text = safeDeclarations(rule.style.cssText)
    return text ? text : null
  } catch {
    return null
  }
}
