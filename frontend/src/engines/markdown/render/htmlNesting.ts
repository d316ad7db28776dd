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

const COMMENT = /<!--[\s\S]*?(?:-->|$)/g

const isLetter = (c: number) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122)
const isNameChar = (c: number) => isLetter(c) || (c >= 48 && c <= 57) || c === 45
const isWordChar = (c: number) => isLetter(c) || (c >= 48 && c <= 57) || c === 95

// The tags of a piece of raw HTML, comments left out. A tag is "<", an optional "/", a name (a
// letter, then letters, digits and "-", ending at a word boundary), then anything up to the
// first ">" outside quoted values; a quote left open makes no tag. Found by a scan rather than
// a regular expression, which the window's engine ran slowly over long attribute values.
export function tagsOf(raw: string): HtmlTag[] {
  const html = raw.includes('<!--') ? raw.replace(COMMENT, '') : raw
  const out: HtmlTag[] = []
  for (let i = html.indexOf('<'); i >= 0; i = html.indexOf('<', i)) {
    const closing = html.charCodeAt(i + 1) === 47
    const start = closing ? i + 2 : i + 1
    i++
    if (!isLetter(html.charCodeAt(start))) continue
    let end = start + 1
    while (isNameChar(html.charCodeAt(end))) end++
    // Shortened as far as it must be to end at a word boundary ("a-b_c" gives "a-").
    while (end > start + 1 && isWordChar(html.charCodeAt(end - 1)) === isWordChar(html.charCodeAt(end))) end--
    if (isWordChar(html.charCodeAt(end - 1)) === isWordChar(html.charCodeAt(end))) continue
    let at = end
    let selfClosed = false
    let closed = false
    while (at < html.length && !closed) {
      const c = html.charCodeAt(at)
      if (c === 47 && html.charCodeAt(at + 1) === 62) {
        selfClosed = closed = true
        at += 2
      } else if (c === 62) {
        closed = true
        at++
      } else if (c === 34 || c === 39) {
        const quote = html.indexOf(c === 34 ? '"' : "'", at + 1)
        if (quote < 0) break
        at = quote + 1
      } else at++
    }
    if (!closed) continue
    const name = html.slice(start, end).toLowerCase()
    if (closing) out.push(`/${name}`)
    else if (!selfClosed && !VOID_ELEMENTS.has(name)) out.push(name)
    i = at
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
