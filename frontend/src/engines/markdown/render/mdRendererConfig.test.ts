// @vitest-environment jsdom
// DOMPurify fails open under happy-dom, so the sanitising and rendering tests run under jsdom.
import { mount } from '@vue/test-utils'
import katex from 'katex'
import MarkdownIt from 'markdown-it'
import { MdEditor, MdPreview } from 'md-editor-v3'
import mermaid from 'mermaid'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { convertFileSrc } from '@/shell'
import { HIGHLIGHT_LANGUAGES, packageHighlighter } from './highlighter'
import { katexPrepass } from './katexPrepass'
import { loadFormulas } from './lazyKatex'
import { RAW_HTML_FLAG, tovrinMarkdownRules } from './markdownRules'
import {
  offlineEditorProps,
  offlinePreviewProps,
  renderMermaidForExport,
  resolveImageSrc,
  sanitizeHtml,
  setDocumentFolder,
} from './mdRendererConfig'
import { loadMermaid } from './lazyMermaid'
import { shortcutLabel, toolbarTips } from '../source/toolbarTips'

afterEach(() => setDocumentFolder(''))

describe('resolveImageSrc', () => {
  it.each([
    ['/home/u/notes', './img/a.png', 'asset://localhost/home/u/notes/img/a.png'],
    ['/home/u/notes', 'img/a.png#frag', 'asset://localhost/home/u/notes/img/a.png'],
    ['/home/u/notes', './img/a.png?v=2#x', 'asset://localhost/home/u/notes/img/a.png'],
    ['/home/u/notes', ' ../shared/b c.png ', 'asset://localhost/home/u/shared/b%20c.png'],
    ['/home/u/notes', './%E5%9B%BE/a.png', convertFileSrc('/home/u/notes/图/a.png')],
    ['/home/u/notes', './100%.png', 'asset://localhost/home/u/notes/100%25.png'],
    ['C:\\notes', './img/a.png', convertFileSrc('C:\\notes\\img\\a.png')],
    ['/home/u/notes', 'https://example.com/a.png', 'https://example.com/a.png'],
    ['/home/u/notes', 'HTTP://example.com/a.png', 'HTTP://example.com/a.png'],
    ['/home/u/notes', 'data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['/home/u/notes', 'asset://localhost/x.png', 'asset://localhost/x.png'],
    ['/home/u/notes', 'blob:tovrin://localhost/1', 'blob:tovrin://localhost/1'],
    ['/home/u/notes', '/abs/a.png', '/abs/a.png'],
    ['/home/u/notes', '#anchor', '#anchor'],
    ['/home/u/notes', './?x', './?x'],
    ['', './img/a.png', './img/a.png'],
  ])('in %j, %j loads from %j', (folder, src, expected) => {
    setDocumentFolder(folder)
    expect(resolveImageSrc(src)).toBe(expected)
  })
})

describe('sanitizeHtml', () => {
  it('drops scripts, event attributes and script addresses', () => {
    const out = sanitizeHtml(
      [
        '<p onclick="alert(1)">p</p>',
        '<img src="https://x/y.png" onerror="alert(2)">',
        '<a href="javascript:alert(3)">a</a>',
        '<a href=" JaVaScRiPt:alert(4)">b</a>',
        '<svg><script>alert(5)</script><circle r="1" onload="alert(6)"/><a xlink:href="javascript:alert(7)"><text>t</text></a></svg>',
        '<script>alert(8)</script>',
        '<iframe src="https://x"></iframe>',
      ].join(''),
    )
    expect(out).not.toMatch(/alert|onclick|onerror|onload|<script|<iframe/i)
    expect(out).toContain('<circle r="1"></circle>')
    expect(out).toContain('<img src="https://x/y.png">')
  })

  it('keeps HTML, SVG and MathML with align, valign and target, and resolves pictures', () => {
    setDocumentFolder('/docs')
    const out = sanitizeHtml(
      '<table><tr><td align="center" valign="top">c</td></tr></table>' +
        '<a href="https://x" target="_blank">w</a>' +
        '<math><mi>x</mi></math><svg viewBox="0 0 1 1"><rect width="1"></rect></svg>' +
        '<img src="./a.png">',
    )
    expect(out).toMatch(/<td (align="center" valign="top"|valign="top" align="center")>c<\/td>/)
    expect(out).toContain('target="_blank"')
    expect(out).toContain('<math><mi>x</mi></math>')
    expect(out).toContain('<rect width="1"></rect>')
    expect(out).toContain('<img src="asset://localhost/docs/a.png">')
  })
})

describe('code in no registered language', () => {
  it('is shown as text, its markup characters as numeric references', () => {
    const cases: [string, string][] = [
      ['', ''],
      ['plain text', 'plain text'],
      [`a<b && "c" > 'd'`, 'a&#60;b &#38;&#38; &#34;c&#34; &#62; &#39;d&#39;'],
      ['<<Interface>>', '&#60;&#60;Interface&#62;&#62;'],
      ['x -->\n  y', 'x --&#62;\n  y'],
    ]
    for (const [code, html] of cases) expect(packageHighlighter.highlightAuto(code).value).toBe(html)
  })
})

describe('the page rules on markdown-it', () => {
  const make = () => {
    const md = new MarkdownIt()
    const sanitize = vi.fn((html: string) => `[sanitised]${html}`)
    // Rendered whole: the flag and the sanitising of one rendering of the whole text.
    tovrinMarkdownRules(md, { sanitize, resolveImageSrc, pieces: { wholeBelow: Infinity } })
    return { md, sanitize }
  }

  it('numbers blocks from 1, also inside lists', () => {
    const { md } = make()
    const html = md.render('# A\n\npara\n\n- one\n- two\n')
    expect(html).toContain('<h1 data-line="1">A</h1>')
    expect(html).toContain('<p data-line="3">para</p>')
    expect(html).toMatch(/<ul data-line="5">\s*<li data-line="5">one<\/li>\s*<li data-line="6">two<\/li>/)
  })

  it.each([
    ['an inline tag', 'a <b>b</b>', true],
    ['an HTML block', '<div>\nx\n</div>', true],
    ['no HTML, with escaped brackets', 'a &lt;b&gt; `<i>` 1 < 2', false],
    // Line breaks written as bare tags (README tables): nothing in them to make safe.
    ['only bare line break tags', '| a |\n| --- |\n| x<br>y<BR/>z<br />w |', false],
    ['a line break tag with an attribute', 'x<br onclick="f()">y', true],
  ])('sanitises a document with %s: %s', (_, src, sanitised) => {
    const { md, sanitize } = make()
    const env: Record<string, unknown> = {}
    const html = md.render(src, env)
    expect(env[RAW_HTML_FLAG]).toBe(sanitised)
    expect(sanitize).toHaveBeenCalledTimes(sanitised ? 1 : 0)
    expect(html.startsWith('[sanitised]')).toBe(sanitised)
    if (src.includes('<BR/>')) expect(html).toContain('x<br>y<BR/>z<br />w')
  })

  it.each([
    ['notes.md and readme.txt in a table cell', null],
    ['see https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['or www.example.com', 'http://www.example.com'],
    ['mail to someone@example.com', 'mailto:someone@example.com'],
  ])('links only real web addresses: %s', (text, href) => {
    const md = new MarkdownIt({ linkify: true })
    tovrinMarkdownRules(md, { sanitize: (h) => h, resolveImageSrc })
    const link = md.render(text).match(/href="([^"]*)"/)
    expect(link?.[1] ?? null).toBe(href)
  })

  it('resolves Markdown pictures against the document folder', () => {
    setDocumentFolder('/docs')
    const { md } = make()
    expect(md.render('![p](./img/p.png "t")')).toContain('<img src="asset://localhost/docs/img/p.png" alt="p" title="t">')
  })
})

describe('KaTeX', () => {
  it.each([
    ['\\begin{array}{1} a & b \\end{array}', '\\begin{array}{ll} a & b \\end{array}'],
    ['x\ue000y\uf8ff', 'x y '],
    ['E \\tag{\\frac}', 'E \\tag{\\text{\\textbackslash frac}}'],
    ['E \\tag{\\cfrac}', 'E \\tag{\\text{\\textbackslash cfrac}}'],
    ['E \\tag{\\frac12}', 'E \\tag{\\frac12}'],
  ])('the pre-pass turns %j into %j', (tex, expected) => {
    expect(katexPrepass(tex)).toBe(expected)
  })

  it('renders an array with column format 1 as two left-aligned columns', () => {
    const html = katex.renderToString(katexPrepass('\\begin{array}{1} a & b \\\\ cc & d \\end{array}'), { throwOnError: false })
    expect(html).not.toContain('katex-error')
    expect(html.match(/col-align-l/g)).toHaveLength(2)
  })
})

describe('toolbar tips', () => {
  it.each([
    [{ mod: true, key: 'B' }, 'Ctrl+B', '⌘B'],
    [{ mod: true, shift: true, key: 'S' }, 'Ctrl+Shift+S', '⇧⌘S'],
    [{ mod: true, alt: true, key: 'C' }, 'Ctrl+Alt+C', '⌥⌘C'],
    [{ mod: true, alt: true, shift: true, key: 'T' }, 'Ctrl+Alt+Shift+T', '⌥⇧⌘T'],
    [{ key: 'F11' }, 'F11', 'F11'],
  ])('writes %j as %j, on a Mac %j', (keys, other, mac) => {
    expect(shortcutLabel(keys, false)).toBe(other)
    expect(shortcutLabel(keys, true)).toBe(mac)
  })

  it('has the texts of both languages', () => {
    expect(toolbarTips('zh-CN', false)).toMatchObject({ bold: '加粗 Ctrl+B', title: '标题 Ctrl+1~6', pageFullscreen: '页面全屏 F11' })
    expect(toolbarTips('en-US', true)).toMatchObject({ next: 'Redo ⌘Y', table: 'Table ⌥⇧⌘T', sub: 'Subscript ⌘↓' })
    expect(Object.keys(toolbarTips('en-US'))).toHaveLength(17)
  })
})

// The editor package's preview with the installed configuration, as the engines render.
async function renderPreview(text: string, language = 'zh-CN'): Promise<HTMLElement> {
  const wrapper = mount(MdPreview, {
    props: { modelValue: text, id: 'tv-test-preview', language, ...offlinePreviewProps },
    attachTo: document.body,
  })
  await nextTick()
  const root = wrapper.element as HTMLElement
  return root.querySelector('.md-editor-preview') as HTMLElement
}

// Mounting the package's components is slow when the machine is busy.
describe('the package preview with the configuration', () => {
  // The views of a document with formulas are made once the formula package has loaded.
  beforeAll(() => loadFormulas())
  it('highlights the registered languages only', async () => {
    expect(HIGHLIGHT_LANGUAGES).toHaveLength(48)
    const doc = ['```go', 'func main() {}', '```', '', '```cobol', 'DISPLAY "X".', '```', '', '```', 'if x then', '```'].join('\n')
    const codes = [...(await renderPreview(doc)).querySelectorAll('pre code')]
    expect(codes).toHaveLength(3)
    expect(codes[0].querySelector('.hljs-keyword')?.textContent).toBe('func')
    expect(codes[1].querySelector('[class^="hljs-"]')).toBeNull()
    expect(codes[2].querySelector('[class^="hljs-"]')).toBeNull()
    // Highlighting is cached per language: the same code in python has no "func" keyword.
    const again = [...(await renderPreview('```go\nfunc main() {}\n```\n\n```python\nfunc main() {}\n```')).querySelectorAll('pre code')]
    expect(again.map((c) => c.querySelector('.hljs-keyword')?.textContent ?? null)).toEqual(['func', null])
  })

  it('numbers every block from 1, resolves pictures and draws formulas', async () => {
    setDocumentFolder('/docs')
    const doc = [
      '# T', // 1
      '',
      '![p](./img/p.png)', // 3
      '',
      '```go', // 5
      'x',
      '```',
      '',
      '$$', // 9
      '\\begin{array}{1} a & b \\end{array}',
      '$$',
      '',
      '```mermaid', // 13
      'graph TD; A-->B',
      '```',
      '',
      '- a', // 17
    ].join('\n')
    const preview = await renderPreview(doc)
    const blocks = [...preview.children].map((e) => [e.tagName.toLowerCase(), e.getAttribute('data-line')])
    expect(blocks).toEqual([
      ['h1', '1'],
      ['figure', '3'],
      ['details', '5'],
      ['p', '9'],
      ['div', '13'],
      ['ul', '17'],
    ])
    expect(preview.querySelector('img')?.getAttribute('src')).toBe('asset://localhost/docs/img/p.png')
    expect(preview.querySelectorAll('.katex .col-align-l')).toHaveLength(2)
    expect(preview.querySelector('.katex-error')).toBeNull()
  })

  it('reads dollar amounts as text and dollar formulas as formulas', async () => {
    // [source, formulas expected in it, text expected]
    const cases: [string, string[], string][] = [
      ['It costs $5 and $10 today.', [], 'It costs $5 and $10 today.'],
      ['A coffee is $3.50, a cake $4.', [], 'A coffee is $3.50, a cake $4.'],
      ['Between $5 and $ 20 stays', [], 'Between $5 and $ 20 stays'],
      ['Area $a^2$ here.', ['a^2'], 'Area  here.'],
      ['Let $x$, then $y = 2$.', ['x', 'y = 2'], 'Let , then .'],
      ['Pay \\$5 or $x$', ['x'], 'Pay $5 or '],
      ['Both \\$a$ and \\$b\\$ stay', [], 'Both $a$ and $b$ stay'],
      ['Run `echo $HOME $x$` now', [], 'Run echo $HOME $x$ now'],
      ['Also $$e=mc^2$$ inline and \\(z\\)', ['e=mc^2', 'z'], 'Also  inline and '],
      ['Not closed by a digit: $x$5 ok$', ['x$5 ok'], 'Not closed by a digit: '],
      // Prices beside a formula: a dollar that could open a formula ends the search for a closer.
      ['It costs $5 and $10 today, and $a^2$ is a formula.', ['a^2'], 'It costs $5 and $10 today, and  is a formula.'],
      ['It costs $5 and\n$10 today, and $a^2$\nis a formula.', ['a^2'], 'It costs $5 and\n$10 today, and \nis a formula.'],
      ['From $5 (or $x$ a unit)', ['x'], 'From $5 (or  a unit)'],
    ]
    const preview = await renderPreview(cases.map(([src]) => src).join('\n\n'))
    const paragraphs = [...preview.querySelectorAll(':scope > p')]
    expect(paragraphs).toHaveLength(cases.length)
    paragraphs.forEach((p, i) => {
      // A formula KaTeX cannot draw shows its source.
      const formulas = [...p.querySelectorAll('.md-editor-katex-inline')].map(
        (f) => (f.querySelector('annotation') ?? f.querySelector('.katex-error'))?.textContent,
      )
      expect(formulas, cases[i][0]).toEqual(cases[i][1])
      const clone = p.cloneNode(true) as HTMLElement
      clone.querySelectorAll('.md-editor-katex-inline').forEach((f) => f.remove())
      expect(clone.textContent, cases[i][0]).toBe(cases[i][2])
    })
    // Formula blocks between "$$" lines stay blocks.
    expect((await renderPreview('$$\nx + 1\n$$')).querySelector('.md-editor-katex-block annotation')?.textContent?.trim()).toBe('x + 1')
  })

  it('sanitises raw HTML but not a document without it, task lists included', async () => {
    const plain = await renderPreview('- [x] done\n\n```go\nx\n```')
    expect(plain.querySelector('code[language="go"]')).not.toBeNull()
    expect(plain.querySelector('.task-list-item input')).not.toBeNull()

    const raw = await renderPreview('a <b onmouseover="alert(1)">b</b>\n\n<img src="x" onerror="alert(2)">\n\n```go\nx\n```')
    expect(raw.innerHTML).not.toMatch(/alert|onmouseover|onerror/)
    expect(raw.querySelector('b')?.textContent).toBe('b')
    // Blocks without raw HTML stay as markdown-it made them, as in a document without any.
    expect(raw.querySelector('code[language="go"]')).not.toBeNull()
  })

  it('draws GFM footnotes as a numbered list of notes, in a document long enough for pieces too', async () => {
    const filler = Array.from({ length: 600 }, (_, i) => `Paragraph ${i} with words enough to make the document long.`).join('\n\n')
    for (const doc of [
      'Noted[^1] twice[^e1]\n\n[^1]: Foot note.\n[^e1]: End note.\n',
      `Noted[^1] twice[^e1]\n\n${filler}\n\n[^1]: Foot note.\n[^e1]: End note.\n`,
    ]) {
      const preview = await renderPreview(doc)
      expect([...preview.querySelectorAll('sup.footnote-ref a')].map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
        ['[1]', '#fn1'],
        ['[2]', '#fn2'],
      ])
      const notes = [...preview.querySelectorAll('section.footnotes li')]
      expect(notes.map((li) => [li.id, li.querySelector('p')?.firstChild?.textContent?.trim()])).toEqual([
        ['fn1', 'Foot note.'],
        ['fn2', 'End note.'],
      ])
      expect(preview.textContent).not.toContain('[^')
    }
    // A definition typed into a long document draws its note too.
    const wrapper = mount(MdPreview, {
      props: { modelValue: `Noted[^1]\n\n${filler}`, id: 'tv-test-notes', language: 'zh-CN', ...offlinePreviewProps },
      attachTo: document.body,
    })
    await nextTick()
    await wrapper.setProps({ modelValue: `Noted[^1]\n\n${filler}\n\n[^1]: Typed note.` })
    await vi.waitFor(() => expect(wrapper.element.querySelector('section.footnotes li p')?.textContent).toContain('Typed note.'))
    wrapper.unmount()
  })

  it('shows the page tips with the package texts of the language', async () => {
    const wrapper = mount(MdEditor, {
      props: { modelValue: '', id: 'tv-test-editor', language: 'en-US', toolbars: ['bold', 'table'], ...offlineEditorProps },
      attachTo: document.body,
    })
    await nextTick()
    const titles = [...wrapper.element.querySelectorAll('.md-editor-toolbar-item')].map((e) => e.getAttribute('title'))
    expect(titles).toEqual(['Bold Ctrl+B', 'Table Ctrl+Alt+Shift+T'])
    wrapper.unmount()
  })
})

describe('renderMermaidForExport', () => {
  it('answers null for a source that fails, and leaves the configuration as it was', async () => {
    // Loaded first: the first load applies the settings given before it, whichever test loads it.
    await loadMermaid()
    mermaid.initialize({ startOnLoad: false, theme: 'dark', securityLevel: 'strict' })
    const before = JSON.stringify(mermaid.mermaidAPI.getConfig())
    expect(await renderMermaidForExport('this is not a diagram ((')).toBeNull()
    expect(JSON.stringify(mermaid.mermaidAPI.getConfig())).toBe(before)
  })
})
