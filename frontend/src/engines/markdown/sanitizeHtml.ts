// Sanitising of rendered documents that contain raw HTML: scripts, event attributes and
// script addresses go; HTML, SVG and MathML stay; pictures load like Markdown pictures.
import DOMPurify from 'dompurify'
import { resolveImageSrc } from './imageSrc'

let hookInstalled = false

function installImageHook(): void {
  if (hookInstalled) return
  hookInstalled = true
  DOMPurify.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName !== 'IMG') return
    const src = (node as Element).getAttribute('src')
    if (src !== null) (node as Element).setAttribute('src', resolveImageSrc(src))
  })
}

export function sanitizeHtml(html: string): string {
  installImageHook()
  return DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true, svg: true, mathMl: true },
    ADD_ATTR: ['align', 'valign', 'target'],
  })
}
