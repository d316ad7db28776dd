import { readdirSync, readFileSync, statSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import MarkdownIt from 'markdown-it'
import { describe, expect, it } from 'vitest'
import { detectLineEnding, restoreLineEnding, toLf } from './lineEnding'
import { beautifyMarkdown } from './markdownBeautify'
import { formatMarkup } from './markupFormat'

describe('beautifyMarkdown', () => {
  it.each([
    ['##   title   ', '## title\n'],
    ['#', '#\n'],
    ['a\n\n\n\nb', 'a\n\nb\n'],
    ['* one\n  + two\n* three', '- one\n  - two\n- three\n'],
    ['*emphasis* stays\n+x stays', '*emphasis* stays\n+x stays\n'],
    ['a \r\nb\rc\n\n\n', 'a\nb\nc\n'],
    ['', ''],
    ['\n\n', ''],
    // What would change the rendering stays as written.
    ['#todo and #tag', '#todo and #tag\n'],
    ['####### x', '####### x\n'],
    ['line with a break  \nnext', 'line with a break  \nnext\n'],
    ['    * x\n    + y', '    * x\n    + y\n'],
    ['- a\n* b', '- a\n* b\n'],
    ['<div>\n*  raw  \n</div>', '<div>\n*  raw  \n</div>\n'],
  ])('%j → %j', (input, expected) => {
    expect(beautifyMarkdown(input)).toBe(expected)
  })

  it('keeps fenced blocks exactly and trims only outside them', () => {
    const input = 'x\n```js\n*  a  \n\n\n#b\n```\n\n\n~~~\n+ y\n~~~'
    expect(beautifyMarkdown(input)).toBe('x\n```js\n*  a  \n\n\n#b\n```\n\n~~~\n+ y\n~~~\n')
  })

  // The rendered HTML of a document never changes: the repository's own Markdown files and a
  // table of tricky cases.
  it('never changes what a document renders to', () => {
    const md = new MarkdownIt({ html: true })
    const here = dirname(fileURLToPath(import.meta.url))
    const repo = resolve(here, '../../..')
    const files = [join(repo, 'README.md'), ...readdirSync(repo, { recursive: true, encoding: 'utf8' })
      .filter((f) => f.endsWith('.md') && !f.includes('node_modules') && !f.startsWith('build'))
      .map((f) => join(repo, f))]
    const tricky = [
      'a  \nb\n\n* x\n- y\n+ z\n',
      '#todo\n#\ttab heading\n##no\n',
      '    code  \n    * x\n\n* real\n',
      '<div>\n*  raw  \n\n</div>\n\n+ after\n',
      '* a\n\n\n* b\n\n\n\n  continued\n',
      '> quote  \n> * item\n> + other\n',
      '* * *\n+ + +\n',
      'Setext\n===  \n\n* [ ] task  \n* [x] done\n',
      '| a | b |  \n|---|---|\n| 1 | 2 |  \n',
      '1. one\n   * nested  \n   + other\n2. two\n',
      '```\nunclosed fence\n\n\n',
      '[ref]: https://example.com  \n\n[ref]\n',
      'text\\\nbreak\n\n\ttab code\n',
      '- a\n\n* b\n\n+ c\n',
    ]
    const corpus = [...new Set(files)].filter((f) => statSync(f).isFile()).map((f) => readFileSync(f, 'utf8'))
    expect(corpus.length).toBeGreaterThan(0)
    for (const doc of [...tricky, ...corpus]) {
      const tidied = beautifyMarkdown(doc)
      expect(md.render(tidied).trimEnd(), JSON.stringify(doc.slice(0, 80))).toBe(md.render(doc.replace(/\r\n?/g, '\n')).trimEnd())
    }
  })
})

describe('formatMarkup', () => {
  it('indents elements, keeps leaves on one line and raw nodes as written', () => {
    const svg = '<?xml version="1.0"?><!-- a > b --><svg width="10"><g><rect x="1"/><text>  hi  </text></g><br></svg>'
    expect(formatMarkup(svg)).toBe(
      [
        '<?xml version="1.0"?>',
        '<!-- a > b -->',
        '<svg width="10">',
        '  <g>',
        '    <rect x="1"/>',
        '    <text>hi</text>',
        '  </g>',
        '  <br>',
        '</svg>',
        '',
      ].join('\n'),
    )
  })

  it.each([
    ['a ">" inside quotes does not end a tag', '<a t="x>y"><b/></a>', '<a t="x>y">\n  <b/>\n</a>\n'],
    ['a closing tag in another case is kept as text', '<svg><g></G></g></svg>', '<svg>\n  <g></G></g>\n</svg>\n'],
    ['mixed text and elements keep their slice', '<p>one <b>two</b> three</p>', '<p>one <b>two</b> three</p>\n'],
    ['style content is one text', '<svg><style>a<b{}</STYLE></svg>', '<svg>\n  <style>a<b{}</STYLE>\n</svg>\n'],
    ['an unclosed element runs to the end', '<svg><g/></svg><p>\n<b/>  \n', '<svg>\n  <g/>\n</svg>\n<p>\n<b/>\n'],
    ['CRLF becomes LF', '<a>\r\n<b/>\r\n</a>', '<a>\n  <b/>\n</a>\n'],
  ])('%s', (_name, input, expected) => {
    expect(formatMarkup(input)).toBe(expected)
  })

  it('answers null for white space only', () => {
    expect(formatMarkup(' \n\t')).toBeNull()
  })
})

describe('line endings', () => {
  it.each([
    ['a\r\nb\r\nc', '\r\n'],
    ['a\nb', '\n'],
    ['a\rb', '\r'],
    ['no break', '\n'],
    ['a\r\nb\r\nc\nd', '\r\n'],
    ['a\r\nb\nc\nd', '\n'],
    ['a\r\nb\n', '\n'],
  ])('%j is mostly %j', (text, eol) => {
    expect(detectLineEnding(text)).toBe(eol)
  })

  it('restores the remembered ending on LF text', () => {
    const original = 'one\r\ntwo\r\nthree\r\n'
    const edited = toLf(original).replace('two', 'TWO')
    expect(restoreLineEnding(edited, detectLineEnding(original))).toBe('one\r\nTWO\r\nthree\r\n')
    expect(restoreLineEnding('a\r\nb\nc', '\n')).toBe('a\nb\nc')
    expect(restoreLineEnding('a\nb', '\r')).toBe('a\rb')
  })
})
