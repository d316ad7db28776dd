// The HTML of an imported Word file made fit for a rich-text document: only plain document tags
// and a few attributes survive, and every link is checked by the sanitiser.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify'

const KEPT_TAGS: ReadonlySet<string> = new Set([
  'p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'table', 'tbody', 'thead', 'tr', 'th', 'td',
  'blockquote', 'pre', 'code', 'strong', 'b', 'em', 'i', 'u', 's', 'a', 'img', 'hr', 'br',
])
const UNWRAP_P_IN: ReadonlySet<string> = new Set(['li', 'td', 'th'])
const NEEDS_CONTENT: ReadonlySet<string> = new Set(['p', 'li', 'td', 'th'])

// Only the declarations named are kept, in the order written.
export function keepDeclarations(style: string, names: readonly string[]): string {
  return style
    .split(';')
    .map((d) => d.trim())
    .filter((d) => {
      const name = d.slice(0, d.indexOf(':')).trim().toLowerCase()
      return d.includes(':') && names.includes(name)
    })
    .join('; ')
}

function copyAttributes(from: Element, to: Element, tag: string): void {
  if (tag === 'a') {
    const href = from.getAttribute('href')
    if (href !== null) to.setAttribute('href', href)
    to.setAttribute('target', '_blank')
  } else if (tag === 'img') {
    const src = from.getAttribute('src')
    if (src !== null) to.setAttribute('src', src)
    const alt = from.getAttribute('alt')
    if (alt) to.setAttribute('alt', alt)
    const style = keepDeclarations(from.getAttribute('style') ?? '', ['width', 'height'])
    if (style) to.setAttribute('style', style)
  } else if (tag === 'td' || tag === 'th') {
    for (const name of ['colspan', 'rowspan']) {
      const n = Number(from.getAttribute(name))
      if (n > 1) to.setAttribute(name, String(n))
    }
  }
}

function convertChildren(from: Node, doc: Document): Node[] {
  return Array.from(from.childNodes).flatMap((child) => convert(child, doc))
}

function convert(node: Node, doc: Document): Node[] {
  if (node.nodeType === Node.TEXT_NODE) return [doc.createTextNode(node.textContent ?? '')]
  if (node.nodeType !== Node.ELEMENT_NODE) return []
  const from = node as Element
  let tag = from.tagName.toLowerCase()
  // An anchor without an address (a Word bookmark) is only its content.
  if (!KEPT_TAGS.has(tag) || (tag === 'a' && !from.hasAttribute('href'))) return convertChildren(from, doc)
  if (tag === 'thead') tag = 'tbody'
  const out = doc.createElement(tag)
  copyAttributes(from, out, tag)
  if (tag === 'pre') {
    const code = doc.createElement('code')
    code.textContent = from.textContent ?? ''
    out.append(code)
    return [out]
  }
  let children = convertChildren(from, doc)
  if (UNWRAP_P_IN.has(tag)) children = unwrapParagraphs(children, doc)
  out.append(...children)
  if (NEEDS_CONTENT.has(tag) && !(out.textContent ?? '').trim() && !out.querySelector('img, br, hr')) {
    out.append(doc.createElement('br'))
  }
  if (tag === 'table' && !Array.from(out.children).some((c) => /^(tbody|thead|tfoot)$/i.test(c.tagName))) {
    const body = doc.createElement('tbody')
    body.append(...Array.from(out.childNodes))
    out.append(body)
  }
  return [out]
}

// Paragraphs directly inside a list item or cell give way to their content; a line break keeps
// two paragraphs of one cell from running together.
function unwrapParagraphs(children: Node[], doc: Document): Node[] {
  const out: Node[] = []
  let previousWasParagraph = false
  for (const child of children) {
    const isParagraph = child.nodeType === Node.ELEMENT_NODE && (child as Element).tagName === 'P'
    if (isParagraph) {
      if (previousWasParagraph) out.push(doc.createElement('br'))
      out.push(...Array.from(child.childNodes))
    } else if (child.nodeType !== Node.TEXT_NODE || (child.textContent ?? '').trim()) {
      out.push(child)
    }
    if (child.nodeType !== Node.TEXT_NODE || (child.textContent ?? '').trim()) previousWasParagraph = isParagraph
  }
  return out
}

export function cleanImportedHtml(html: string): string {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html')
  const box = doc.createElement('div')
  box.append(...convertChildren(doc.body, doc))
  return box.innerHTML
}

// Links of imported documents lead to web pages, mail, places in the document itself or files
// beside it: a relative address is kept as written; any other scheme (javascript:, data:,
// vbscript:, file:) is not.
const SAFE_SCHEME = /^(?:https?|mailto):/i
const ANY_SCHEME = /^[a-z][a-z0-9+.-]*:/i

export function isSafeImportedHref(href: string): boolean {
  // Read as a browser reads it: tabs and line breaks anywhere and leading controls do not count.
  const address = href.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '')
  return SAFE_SCHEME.test(address) || !ANY_SCHEME.test(address)
}

let purifier: Purifier | null = null

function importPurifier(): Purifier {
  if (purifier) return purifier
  // An instance of its own, so the hooks of the document renderer never touch imported text.
  purifier = DOMPurify(window)
  purifier.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName !== 'A') return
    const href = (node as Element).getAttribute('href')
    if (href !== null && !isSafeImportedHref(href)) (node as Element).removeAttribute('href')
  })
  return purifier
}

const IMPORT_CONFIG = { USE_PROFILES: { html: true }, ADD_ATTR: ['target'] }

// Scripts, event attributes and unsafe addresses go; pictures keep their relative or data addresses.
export function sanitizeImported(html: string): string {
  return importPurifier().sanitize(html, IMPORT_CONFIG)
}

// The same, as the sanitised body element (for whoever works on the elements next).
export function sanitizeImportedBody(html: string): HTMLElement {
  return (importPurifier().sanitize(html, { ...IMPORT_CONFIG, RETURN_DOM: true }) as HTMLElement | null) ?? document.createElement('body')
}
