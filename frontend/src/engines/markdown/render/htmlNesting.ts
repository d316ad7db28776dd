// Which elements a document's raw HTML leaves open, as an HTML parser sees it: end tags that
// HTML lets a writer leave out (`<p>`, `<li>`, `<td>` …) are implied where the parser implies
// them, so that `<p align="center"><img …>` without `</p>` leaves nothing open once the next
// block starts. The piecewise renderer uses it to keep an element and its content in one run.

// A start tag ("div") or an end tag ("/div"), lower case; void and self-closed ones are left out.
export type HtmlTag = string

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
])
// Elements whose end tag may be left out: an open one never holds a run open.
const OPTIONAL_END = new Set([
  'p', 'li', 'dt', 'dd', 'rt', 'rp', 'optgroup', 'option', 'colgroup', 'caption', 'thead', 'tbody', 'tfoot', 'tr',
  'td', 'th', 'html', 'head', 'body',
])
// Start tags that close an open paragraph.
const CLOSES_P = new Set([
  'address', 'article', 'aside', 'blockquote', 'center', 'details', 'dialog', 'dir', 'div', 'dl', 'fieldset',
  'figcaption', 'figure', 'footer', 'form', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hgroup', 'hr', 'main',
  'menu', 'nav', 'ol', 'p', 'pre', 'search', 'section', 'summary', 'table', 'ul',
])
// For a start tag: the open elements it closes, and the elements that stop the search for them.
const IMPLIED_ENDS: Record<string, [Set<string>, Set<string>]> = {
  li: [new Set(['li']), new Set(['ul', 'ol', 'menu'])],
  dt: [new Set(['dt', 'dd']), new Set(['dl'])],
  dd: [new Set(['dt', 'dd']), new Set(['dl'])],
  tr: [new Set(['tr', 'td', 'th']), new Set(['table', 'tbody', 'thead', 'tfoot'])],
  td: [new Set(['td', 'th']), new Set(['tr', 'table'])],
  th: [new Set(['td', 'th']), new Set(['tr', 'table'])],
  tbody: [new Set(['tbody', 'thead', 'tfoot', 'tr', 'td', 'th']), new Set(['table'])],
  thead: [new Set(['tbody', 'thead', 'tfoot', 'tr', 'td', 'th']), new Set(['table'])],
  tfoot: [new Set(['tbody', 'thead', 'tfoot', 'tr', 'td', 'th']), new Set(['table'])],
  option: [new Set(['option']), new Set(['select', 'datalist'])],
  optgroup: [new Set(['option', 'optgroup']), new Set(['select'])],
}
// Elements that a paragraph inside them cannot be closed from outside of.
const P_SCOPE = new Set(['table', 'td', 'th', 'caption', 'button', 'object', 'template', 'marquee', 'applet', 'html'])

const TAG = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)\b(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g
const COMMENT = /<!--[\s\S]*?(?:-->|$)/g

// The tags of a piece of raw HTML, comments left out.
export function tagsOf(html: string): HtmlTag[] {
  const out: HtmlTag[] = []
  for (const m of html.replace(COMMENT, '').matchAll(TAG)) {
    const name = m[2].toLowerCase()
    if (m[1]) out.push(`/${name}`)
    else if (!m[3] && !VOID_ELEMENTS.has(name)) out.push(name)
  }
  return out
}

// The index of the innermost open `names` element, searching outwards until a `stop` element.
function innermost(stack: string[], names: Set<string>, stop: Set<string>): number {
  for (let i = stack.length - 1; i >= 0; i--) {
    if (names.has(stack[i])) return i
    if (stop.has(stack[i])) return -1
  }
  return -1
}

const P_ONLY = new Set(['p'])

// Closes an open paragraph; answers whether there was one.
export function closeParagraph(stack: string[]): boolean {
  const at = innermost(stack, P_ONLY, P_SCOPE)
  if (at >= 0) stack.length = at
  return at >= 0
}

// Applies tags to the stack of open elements (outermost first).
export function applyTags(stack: string[], tags: readonly HtmlTag[]): void {
  for (const tag of tags) {
    if (tag[0] === '/') {
      const name = tag.slice(1)
      const at = stack.lastIndexOf(name)
      if (at >= 0) stack.length = at
      continue
    }
    if (CLOSES_P.has(tag)) closeParagraph(stack)
    const implied = IMPLIED_ENDS[tag]
    if (implied) {
      const at = innermost(stack, implied[0], implied[1])
      if (at >= 0) stack.length = at
    }
    stack.push(tag)
  }
}

// True while an element whose end tag must be written is open.
export function holdsOpen(stack: readonly string[]): boolean {
  return stack.some((name) => !OPTIONAL_END.has(name))
}
