import { describe, expect, it } from 'vitest'
import { applyTags, holdsOpen, tagsOf } from './htmlNesting'

describe('the tags of raw HTML', () => {
  it('finds start and end tags as an HTML tokenizer would, void, self-closed and commented ones left out', () => {
    const cases: [string, string[]][] = [
      ['<div align="center"><p>text</p></div>', ['div', 'p', '/p', '/div']],
      ['<br><img src="x.png" height="80"><x-y/><hr />', []],
      ['<!-- <div> --><span>a</span><!-- <p>', ['span', '/span']],
      [`<a title="a>b" href='c>d'>x</a>`, ['a', '/a']],
      // A quote left open makes no tag; the next "<" may start one.
      ['<a title="x>y</a>', ['/a']],
      ['<Div CLASS=x>\n</DIV >', ['div', '/div']],
      // The name ends at a word boundary.
      ['<ab-c_d>', ['ab-']],
      ['<1a> < a> </ a> a < b', []],
      ['<p/ >', ['p']],
    ]
    for (const [html, tags] of cases) expect(tagsOf(html)).toEqual(tags)
  })

  it('holds a run open only for elements whose end tag must be written', () => {
    const stack: string[] = []
    applyTags(stack, tagsOf('<p align="center"><img src="logo.png">'))
    expect(holdsOpen(stack)).toBe(false)
    applyTags(stack, tagsOf('<div><ul><li>one<li>two'))
    expect(stack).toEqual(['div', 'ul', 'li'])
    expect(holdsOpen(stack)).toBe(true)
    applyTags(stack, tagsOf('</ul></div>'))
    expect(holdsOpen(stack)).toBe(false)
  })
})
