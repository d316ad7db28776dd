// The buttons (and role=button elements) under `root` a screen reader would announce without a
// name: no aria-label, no aria-labelledby target with text, no text of their own. Each is given
// by its opening tag, so a failure shows which control it is.
export function unnamedControls(root: Element): string[] {
  const controls = Array.from(root.querySelectorAll<HTMLElement>('button, [role="button"]'))
  return controls
    .filter((el) => !el.closest('[aria-hidden="true"]') && !accessibleName(el))
    .map((el) => el.outerHTML.slice(0, el.outerHTML.indexOf('>') + 1))
}

function accessibleName(el: HTMLElement): string {
  const label = el.getAttribute('aria-label')?.trim()
  if (label) return label
  const ids = el.getAttribute('aria-labelledby')?.split(/\s+/).filter(Boolean) ?? []
  const labelled = ids.map((id) => el.ownerDocument.getElementById(id)?.textContent ?? '').join(' ').trim()
  if (labelled) return labelled
  return visibleText(el).trim()
}

// Text content without the parts hidden from screen readers.
function visibleText(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? ''
  if (node instanceof Element && node.getAttribute('aria-hidden') === 'true') return ''
  return Array.from(node.childNodes).map(visibleText).join('')
}
