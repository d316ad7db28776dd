import katex from 'katex'
import { describe, expect, it } from 'vitest'
import { texFromFormula } from './tex'

function fragment(html: string): HTMLElement {
  const host = document.createElement('div')
  host.innerHTML = html
  return host
}

describe('texFromFormula', () => {
  it('reads the TeX back from what KaTeX renders, inline and display', () => {
    for (const [tex, displayMode] of [
      ['a^2 + b^2 = c^2', false],
      ['\\frac{1}{2} \\sum_{i=1}^{n} x_i', true],
    ] as const) {
      const el = fragment(katex.renderToString(tex, { displayMode, throwOnError: false }))
      expect(texFromFormula(el)).toBe(tex)
    }
  })

  it('takes only the TeX annotation, matching its encoding in any case', () => {
    const el = fragment(
      '<math><semantics><mi>x</mi><annotation encoding="text/plain">wrong</annotation>' +
        '<annotation encoding="Application/X-TeX"> x_1 </annotation></semantics></math>',
    )
    expect(texFromFormula(el)).toBe('x_1')
  })

  it('without an annotation falls back to the own text of the first math element that has some', () => {
    const el = fragment('<math><mi>ignored child</mi></math><math> E=mc^2 <mi>y</mi></math>')
    expect(texFromFormula(el)).toBe('E=mc^2')
    expect(texFromFormula(fragment('<span class="katex"><math><mi>x</mi></math></span>'))).toBe('')
  })
})
