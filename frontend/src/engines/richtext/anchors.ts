// Anchor links inside a rich-text document ("#sec" to <h2 id="sec">). The editor keeps no ids,
// so the target is found in the document's HTML and then met in the editor as the block of the
// same kind at the same place (the n-th heading of that level, the n-th paragraph, ...), else
// as the first block with the same text.
import { richTextIntake } from './intake'

const BLOCKS = 'h1, h2, h3, h4, h5, h6, p, blockquote, pre, li, td, th'
// The editor's blocks, list items (drawn as div elements) included.
const EDITOR_BLOCKS = `${BLOCKS}, [data-slate-node="element"]`

// A block's text without the editor's list markers and empty-line marks.
function textOf(el: Element): string {
  const markers = Array.from(el.querySelectorAll('[data-w-e-reserve]'), (m) => m.textContent ?? '').join('')
  const text = (el.textContent ?? '').replace(/\ufeff/g, '')
  return (markers && text.startsWith(markers) ? text.slice(markers.length) : text).trim()
}

export function anchorTarget(storedHtml: string, id: string, area: HTMLElement): Element | null {
  const doc = new DOMParser().parseFromString(`<body>${richTextIntake(storedHtml)}</body>`, 'text/html')
  // The intake keeps the attributes of what it keeps, ids included.
  const named = Array.from(doc.body.querySelectorAll('[id], a[name]')).find(
    (el) => el.getAttribute('id') === id || (el.tagName === 'A' && el.getAttribute('name') === id),
  )
  if (!named) return null
  const block = named.closest(BLOCKS) ?? named
  const tag = block.tagName.toLowerCase()
  const index = Array.from(doc.body.querySelectorAll(tag)).indexOf(block)
  const same = area.querySelectorAll(tag)[index]
  const text = textOf(block)
  if (same && textOf(same) === text) return same
  return Array.from(area.querySelectorAll(EDITOR_BLOCKS)).find((el) => textOf(el) === text) ?? same ?? null
}
