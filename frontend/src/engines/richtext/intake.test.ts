// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import './prismManual'
import { createEditor } from '@wangeditor/editor'
import { anchorTarget } from './anchors'
import { richTextIntake } from './intake'

describe('richTextIntake', () => {
  it.each([
    ['nested lists become the flat form', '<ul><li>one<ul><li>inner<ol><li>deep</li></ol></li></ul></li><li>two</li></ul>',
      '<ul><li>one</li><ul><li>inner</li><ol><li>deep</li></ol></ul><li>two</li></ul>'],
    ['paragraphs of an item stay lines', '<ul><li><p>a</p><p>b</p></li></ul>', '<ul><li>a<br>b</li></ul>'],
    ['quote paragraphs stay lines', '<blockquote><p>q1</p><p>q2</p></blockquote>', '<blockquote>q1<br>q2</blockquote>'],
    ['blocks and pictures in a cell', '<table><tbody><tr><td><blockquote>q</blockquote><ul><li>l</li></ul><img src="./a.png"></td></tr></tbody></table>',
      '<p><br></p><table><tbody><tr><td>q<br>l<br><img src="./a.png"></td></tr></tbody></table>'],
    ['a table inside a cell gives its text', '<table><tbody><tr><td><table><tbody><tr><td>x</td><td>y</td></tr></tbody></table></td></tr></tbody></table>',
      '<p><br></p><table><tbody><tr><td>x y</td></tr></tbody></table>'],
    ['paragraphs inside an inline element', '<span><p>a</p><p>b</p></span>', '<p><span>a<br>b</span></p>'],
    ['loose text and pictures at the top', 'hello<img src="x.png"><p>p</p>', '<p>hello<img src="x.png"></p><p>p</p>'],
    ['unknown elements keep their text', '<section><custom-x>hello</custom-x></section><p>a<mark>m</mark></p><dl><dt>t</dt><dd>d</dd></dl>',
      '<p>hello</p><p>am</p><p>t</p><p>d</p>'],
    ['a figure keeps its picture and caption', '<figure><img src="x.png"><figcaption>cap</figcaption></figure>', '<p><img src="x.png"></p><p>cap</p>'],
    ['stray list items gather in a list', '<li>a</li><li>b</li>', '<ul><li>a</li><li>b</li></ul>'],
    ['code in an item keeps its lines', '<ol><li>run<pre><code>a\nb</code></pre></li></ol>', '<ol><li>run<br>a<br>b</li></ol>'],
    ['a code block without code element', '<pre>raw <b>x</b></pre>', '<pre><code>raw x</code></pre>'],
    ['an empty paragraph before a table that comes first', '<table><tbody><tr><td>x</td></tr></tbody></table><p>a</p>',
      '<p><br></p><table><tbody><tr><td>x</td></tr></tbody></table><p>a</p>'],
    ['scripts give nothing', '<p>a<script>alert(1)</script></p><style>p{}</style>', '<p>a</p>'],
  ])('%s', (_name, input, output) => {
    expect(richTextIntake(input)).toBe(output)
  })

  it('leaves what the editor itself writes as it is', () => {
    const own =
      '<h2 style="text-align: center;">T</h2><p>a <strong>b</strong> <span style="color: rgb(255, 0, 0);">c</span></p>' +
      '<ul><li>x</li><ul><li>y</li></ul></ul><pre><code class="language-javascript">let a\nlet b</code></pre>' +
      '<div data-w-e-type="todo"><input type="checkbox" disabled="" checked="">done</div>' +
      '<table style="width: auto;"><tbody><tr><th colspan="1" rowspan="1" width="auto">h</th></tr><tr><td colspan="1" rowspan="1" width="auto"><img src="./a.png" alt="" data-href="" style=""></td></tr></tbody></table>' +
      '<blockquote>q</blockquote><hr><p><br></p>'
    expect(richTextIntake(own)).toBe(own)
  })

  // The editor itself, given the HTML before and after: every word of the document stays.
  it.each([
    ['<ul><li>one<ul><li>inner</li></ul></li><li>two</li></ul>', ['one', 'inner', 'two']],
    ['<ul><li><p>first</p><p>second</p></li></ul>', ['first\nsecond']],
    ['<p>a<mark>marked</mark></p><ul><li>x<table><tbody><tr><td>cell</td></tr></tbody></table></li></ul>', ['marked', 'cell']],
  ])('the editor shows every word of %s', (html, words) => {
    const editor = mountEditor(richTextIntake(html)).editor
    const text = editor.children.map((node) => (node as { children?: unknown[] }).children?.map(textOf).join('') ?? '').join('\n')
    for (const word of words) expect(text.replace(/\n+/g, '\n')).toContain(word)
  })
})

// The real editor on the given HTML. It stays until the file's run ends: its own queued work
// fails on a destroyed editor.
function mountEditor(html: string) {
  const box = document.createElement('div')
  document.body.append(box)
  const editor = createEditor({ selector: box, html, mode: 'default' })
  return { editor, area: box.querySelector<HTMLElement>('[data-slate-editor]')! }
}

function textOf(node: unknown): string {
  const n = node as { text?: string; type?: string; children?: unknown[] }
  if (typeof n.text === 'string') return n.text
  return (n.children ?? []).map(textOf).join('')
}

describe('anchorTarget', () => {
  const stored =
    '<h2>Intro</h2><p>see <a href="#sec">below</a></p><h2 id="sec">Second</h2><p><a name="para"></a>named paragraph</p><ul><li id="item">item</li></ul>'
  it.each([
    ['sec', 'H2', 'Second'],
    ['para', 'P', 'named paragraph'],
    ['item', 'DIV', 'item'],
  ])('#%s meets its block in the editor', (id, tag, text) => {
    const { area } = mountEditor(richTextIntake(stored))
    const target = anchorTarget(stored, id, area)
    expect(target?.tagName).toBe(tag)
    expect(target?.textContent).toContain(text)
  })

  it('answers nothing for an id the document does not hold', () => {
    const box = document.createElement('div')
    box.innerHTML = '<h2>Second</h2>'
    expect(anchorTarget('<h2>Second</h2>', 'sec', box)).toBeNull()
  })
})
