// Sanitising of rendered documents that contain raw HTML: scripts, event attributes and
// script addresses go; HTML, SVG and MathML stay; pictures load like Markdown pictures. A
// document's <style> elements and style attributes stay, limited to the document itself.
import DOMPurify from 'dompurify'
import { safeInlineStyle, scopeDocumentCss } from './documentStyles'
import { resolveImageSrc } from './imageSrc'

let hookInstalled = false

function installHooks(): void {
  if (hookInstalled) return
  hookInstalled = true
  DOMPurify.addHook('uponSanitizeElement', (node, data) => {
    if (data.tagName === 'style') node.textContent = scopeDocumentCss(node.textContent ?? '')
  })
  DOMPurify.addHook('afterSanitizeAttributes', (node) => {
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

export function sanitizeHtml(html: string): string {
  installHooks()
  return DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true, svg: true, mathMl: true },
    ADD_ATTR: ['align', 'valign', 'target'],
    // A <style> at the very start belongs to the document like one further down: without this
    // the parser moves it into the head, which is not part of the answer.
    FORCE_BODY: true,
  })
}
