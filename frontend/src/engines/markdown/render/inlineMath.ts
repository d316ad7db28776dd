// Inline formulas as the page reads them (lib/inlineFormula: prices stay text), in place of the
// editor package's own rule, which takes any two dollars for a formula.
import type MarkdownIt from 'markdown-it'
import type { StateInline } from 'markdown-it'
import { inlineFormulaAt } from '@/lib/inlineFormula'

// The editor package's own inline rule, replaced by this one; its token type and class are
// kept so that the package's formula rendering draws the tokens.
const RULE_NAME = 'math_inline'
const TOKEN_CLASS = 'md-editor-katex-inline'

export function inlineMathRule(state: StateInline, silent: boolean): boolean {
  const found = inlineFormulaAt(state.src, state.pos)
  if (!found) return false
  if (!silent) {
    if (found.content === '') {
      state.pending += state.src.slice(state.pos, found.end)
    } else {
      const token = state.push(RULE_NAME, 'span', 0)
      token.attrSet('class', TOKEN_CLASS)
      token.markup = found.markup
      token.content = found.content
    }
  }
  state.pos = found.end
  return true
}

// Replaces the package's inline formula rule where the package installed one.
export function useInlineMathRule(md: MarkdownIt): void {
  try {
    md.inline.ruler.at(RULE_NAME, inlineMathRule)
  } catch {
    // No formulas in this markdown-it: nothing to replace.
  }
}
