// Sanitising of rendered documents that contain raw HTML: scripts, event attributes and
// script addresses go; HTML, SVG and MathML stay; pictures load like Markdown pictures. A
// document's <style> elements and style attributes stay, limited to the document itself.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify'
import { safeInlineStyle, scopeDocumentCss } from './documentStyles'
import { resolveImageSrc } from './imageSrc'

function installHooks(purifier: Purifier): void {
  // Before the element checks rather than among them: a hook there makes the sanitiser copy its
  // list of allowed elements at every pass. Only a form can answer another name here.
  purifier.addHook('beforeSanitizeElements', (node) => {
    const name = node.nodeName
    if (typeof name === 'string' && name.toLowerCase() === 'style') node.textContent = scopeDocumentCss(node.textContent ?? '')
  })
  purifier.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element
    const style = el.getAttribute?.('style')
    if (style !== null && style !== undefined) {
      const safe = safeInlineStyle(style)
      if (safe === null) el.removeAttribute('style')
      else el.setAttribute('style', safe)
    }
    if (node.nodeName !== 'IMG') return
    const src = el.getAttribute('src')
    if (src !== null) el.setAttribute('src', resolveImageSrc(src))
  })
}

const CONFIG = {
  USE_PROFILES: { html: true, svg: true, mathMl: true },
  ADD_ATTR: ['align', 'valign', 'target'],
  // A <style> at the very start belongs to the document like one further down: without this
  // the parser moves it into the head, which is not part of the answer.
  FORCE_BODY: true,
}

// Sanitisers of the documents' own, each configured once: a configuration given with each call
// is read again at every call (a fixed cost of every pass, a fifth of a millisecond in the
// window), and the page's shared sanitiser may be set up by others. One answers HTML, the other
// the sanitised body. Made on first use.
let purifiers: { html: Purifier; dom: Purifier } | null = null

function ownPurifiers(): { html: Purifier; dom: Purifier } {
  if (purifiers) return purifiers
  // The page's shared sanitiser has kept the document hooks since they were first installed;
  // its other users get them as before.
  installHooks(DOMPurify)
  const html = DOMPurify(window)
  html.setConfig(CONFIG)
  installHooks(html)
  const dom = DOMPurify(window)
  dom.setConfig({ ...CONFIG, RETURN_DOM: true })
  installHooks(dom)
  purifiers = { html, dom }
  return purifiers
}

export function sanitizeHtml(html: string): string {
  return ownPurifiers().html.sanitize(html) as string
}

// Marks the wrapper of each text in a batch; random, so that no document can forge one.
const BATCH_MARK = `data-tv-batch-${Math.random().toString(36).slice(2, 10)}`

// Sanitises several HTML texts as `sanitizeHtml` does each, in one pass of the sanitiser (each
// pass builds a document of its own, which costs more than a small text's sanitising). Each
// text is parsed inside a <marquee>: its end tag closes whatever the text left open, and the
// parser's list of formatting elements stops at it, so no text's markup reaches the next one.
// When a text's markup took it out of its wrapper anyway (a table, a text area or a comment left
// open, a stray </marquee>), the texts are sanitised one by one.
export function sanitizeEach(htmls: readonly string[]): string[] {
  if (htmls.length < 2) return htmls.map(sanitizeHtml)
  const joined = htmls.map((html, k) => `<marquee ${BATCH_MARK}="${k}">${html}</marquee>`).join('')
  // Configured to answer the body (the typings know only the settings given with a call).
  const body = ownPurifiers().dom.sanitize(joined) as unknown as HTMLElement | null
  const wrappers = body ? Array.from(body.childNodes) : []
  const intact =
    wrappers.length === htmls.length &&
    wrappers.every((node, k) => node.nodeName === 'MARQUEE' && (node as Element).getAttribute(BATCH_MARK) === String(k))
  if (!intact) return htmls.map(sanitizeHtml)
  return wrappers.map((node) => (node as Element).innerHTML)
}
