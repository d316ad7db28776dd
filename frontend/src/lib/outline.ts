// Document outlines: headings of Markdown source and of HTML, in document order.

export interface OutlineItem {
  index: number
  text: string
  level: number
  line: number
}

// ATX headings at the very start of a line, outside fenced code blocks.
export function markdownOutline(text: string): OutlineItem[] {
  const items: OutlineItem[] = []
  let inFence = false
  text.split('\n').forEach((raw, i) => {
    const line = raw.trimEnd()
    const trimmed = line.trim()
    if (trimmed.startsWith('```') || trimmed.startsWith('~~~')) {
      inFence = !inFence
      return
    }
    if (inFence) return
    const match = /^(#{1,6})\s+(.*)$/.exec(line)
    if (!match) return
    const title = match[2].replace(/[#\s]+$/, '').trim()
    items.push({ index: items.length, text: title, level: match[1].length, line: i + 1 })
  })
  return items
}

// h1 to h6 elements with text; `line` is the item's position + 1.
export function htmlOutline(html: string): OutlineItem[] {
  if (!html) return []
  const items: OutlineItem[] = []
  try {
    const doc = new DOMParser().parseFromString(html, 'text/html')
    for (const el of Array.from(doc.querySelectorAll('h1, h2, h3, h4, h5, h6'))) {
      const title = (el.textContent ?? '').trim()
      if (!title) continue
      items.push({ index: items.length, text: title, level: Number(el.tagName[1]), line: items.length + 1 })
    }
  } catch {
    // A parse failure keeps the items found so far.
  }
  return items
}
