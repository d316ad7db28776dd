// The TeX source of a formula rendered by KaTeX, read back from the MathML it carries.

// The annotation of encoding application/x-tex; else the first math element whose own text
// children are not empty; else "".
export function texFromFormula(formula: Element): string {
  for (const note of Array.from(formula.getElementsByTagName('annotation'))) {
    if ((note.getAttribute('encoding') ?? '').toLowerCase() === 'application/x-tex') return (note.textContent ?? '').trim()
  }
  for (const math of Array.from(formula.getElementsByTagName('math'))) {
    let own = ''
    for (const node of Array.from(math.childNodes)) if (node.nodeType === Node.TEXT_NODE) own += node.nodeValue ?? ''
    own = own.trim()
    if (own) return own
  }
  return ''
}
