import { describe, expect, it } from 'vitest'
import { detectLineEnding, restoreLineEnding, toLf } from './lineEnding'
import { beautifyMarkdown } from './markdownBeautify'
import { formatMarkup } from './markupFormat'

describe('beautifyMarkdown', () => {
  it.each([
    ['#word', '# word\n'],
    ['####### x', '###### # x\n'],
    ['##   title   ', '## title\n'],
    ['#', '#\n'],
    ['a\n\n\n\nb', 'a\n\nb\n'],
    ['* one\n  + two\n- three', '- one\n  - two\n- three\n'],
    ['*emphasis* stays\n+x stays', '*emphasis* stays\n+x stays\n'],
    ['a  \r\nb\rc\n\n\n', 'a\nb\nc\n'],
    ['', ''],
    ['\n\n', ''],
  ])('%j → %j', (input, expected) => {
    expect(beautifyMarkdown(input)).toBe(expected)
  })

  it('keeps fenced blocks exactly and trims only the fence lines', () => {
    const input = 'x\n```js   \n*  a  \n\n\n#b\n```\n\n\n~~~\n+ y\n~~~'
    expect(beautifyMarkdown(input)).toBe('x\n```js\n*  a  \n\n\n#b\n```\n\n~~~\n+ y\n~~~\n')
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
