// The document shown without the editor (the editor failed on it): its text, read-only, a line
// per block and per line break.
const BLOCK_ENDS = 'p, h1, h2, h3, h4, h5, h6, li, blockquote, pre, tr, div, table, hr'

export function readOnlyText(html: string): string {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html')
  for (const br of Array.from(doc.body.querySelectorAll('br'))) br.replaceWith('\n')
  for (const cell of Array.from(doc.body.querySelectorAll('td, th'))) cell.append('\t')
  for (const block of Array.from(doc.body.querySelectorAll(BLOCK_ENDS))) block.append('\n')
  return (doc.body.textContent ?? '').replace(/\n{3,}/g, '\n\n').trim()
}
