// remark-math takes any two dollars of a paragraph for a formula ("$5 and $" in "It costs $5 and
// $10"); the preview reads prices as text (lib/inlineFormula). The dollars remark would take for
// delimiters where the preview reads text are escaped in the source, so that the Word file holds
// the formulas the preview shows.
import { inlineFormulasOf } from '@/lib/inlineFormula'

interface Positioned {
  type: string
  children?: Positioned[]
  position?: { start: { offset?: number }; end: { offset?: number } }
}

// The source offsets of the dollars that delimit the formulas of `text`, which starts at `from`.
function pageDelimiters(text: string, from: number): Set<number> {
  const out = new Set<number>()
  for (const f of inlineFormulasOf(text)) {
    if (!f.markup.startsWith('$')) continue
    for (let k = 0; k < f.markup.length; k++) {
      out.add(from + f.start + k)
      out.add(from + f.end - 1 - k)
    }
  }
  return out
}

// The offsets of the dollars remark took for delimiters of inline formulas and the preview does not.
function strayDelimiters(markdown: string, tree: Positioned): number[] {
  const out: number[] = []
  const visit = (node: Positioned) => {
    const children = node.children ?? []
    children.forEach(visit)
    const from = node.position?.start.offset
    const to = node.position?.end.offset
    if (from === undefined || to === undefined || !children.some((c) => c.type === 'inlineMath')) return
    const page = pageDelimiters(markdown.slice(from, to), from)
    for (const child of children) {
      const start = child.position?.start.offset
      const end = child.position?.end.offset
      if (child.type !== 'inlineMath' || start === undefined || end === undefined) continue
      for (let k = start; markdown[k] === '$'; k++) if (!page.has(k)) out.push(k)
      for (let k = end - 1; k > start && markdown[k] === '$'; k--) if (!page.has(k)) out.push(k)
    }
  }
  visit(tree)
  return out
}

// The tree of `markdown` as `parse` makes it, with dollars escaped until remark's inline formulas
// are among the preview's. Each round only adds escapes, so it ends; a few rounds are plenty.
export function parseWithPageFormulas<T>(markdown: string, parse: (text: string) => T): T {
  let text = markdown
  let tree = parse(text)
  for (let round = 0; round < 4; round++) {
    const stray = [...new Set(strayDelimiters(text, tree as Positioned))].sort((a, b) => a - b)
    if (stray.length === 0) break
    let next = ''
    let last = 0
    for (const at of stray) {
      next += `${text.slice(last, at)}\\`
      last = at
    }
    text = next + text.slice(last)
    tree = parse(text)
  }
  return tree
}
