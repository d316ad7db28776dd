// Find marks in rendered HTML: occurrences of a keyword wrapped in `mark.tv-pv-find`.

export const PREVIEW_MARK_LIMIT = 2000

export function clearPreviewMarks(root: ParentNode): void {
  for (const mark of Array.from(root.querySelectorAll('mark.tv-pv-find'))) {
    const parent = mark.parentNode
    if (!parent) continue
    parent.replaceChild(document.createTextNode(mark.textContent ?? ''), mark)
    parent.normalize()
  }
}

// Marks non-overlapping occurrences in text outside script, style and mark elements; answers the count.
export function markPreview(root: ParentNode, keyword: string, caseSensitive: boolean, limit = PREVIEW_MARK_LIMIT): number {
  clearPreviewMarks(root)
  if (!keyword) return 0
  const needle = caseSensitive ? keyword : keyword.toLowerCase()
  const walker = document.createTreeWalker(root as Node, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) =>
      node.parentElement?.closest('script, style, mark') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
  })
  const nodes: Text[] = []
  for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n as Text)
  let count = 0
  for (const node of nodes) {
    if (count >= limit) break
    const text = node.data
    const hay = caseSensitive ? text : text.toLowerCase()
    let at = hay.indexOf(needle)
    if (at < 0) continue
    const frag = document.createDocumentFragment()
    let last = 0
    while (at >= 0 && count < limit) {
      if (at > last) frag.appendChild(document.createTextNode(text.slice(last, at)))
      const mark = document.createElement('mark')
      mark.className = 'tv-pv-find'
      mark.textContent = text.slice(at, at + needle.length)
      frag.appendChild(mark)
      count++
      last = at + needle.length
      at = hay.indexOf(needle, last)
    }
    if (last < text.length) frag.appendChild(document.createTextNode(text.slice(last)))
    node.parentNode!.replaceChild(frag, node)
  }
  return count
}
