import { afterEach, describe, expect, it, vi } from 'vitest'
import { findTextMatches, hitParts, htmlHitParts, htmlToPlainText, lineMatches, markOccurrences, replaceAllMatches } from './textMatches'

const slices = (text: string, keyword: string, caseSensitive: boolean) =>
  findTextMatches(text, keyword, caseSensitive).map((m) => [m.from, text.slice(m.from, m.to)])

describe('findTextMatches', () => {
  it.each([
    ['an empty keyword finds nothing', 'abc', '', false, []],
    ['ignores case by lowercasing both', 'Foo fOO bar', 'FOO', false, [[0, 'Foo'], [4, 'fOO']]],
    ['keeps case when asked', 'Foo foo FOO', 'foo', true, [[4, 'foo']]],
    ['takes occurrences without overlap', 'aaaaa', 'aa', false, [[0, 'aa'], [2, 'aa']]],
    ['never spans a line break', 'ab\ncd', 'b\nc', false, []],
    ['counts offsets over the whole text', 'x\nfoo\n  foo', 'foo', false, [[2, 'foo'], [8, 'foo']]],
    ['counts in UTF-16 units after an astral character', '😀 foo', 'foo', false, [[3, 'foo']]],
    // "İ" lowercases to two units; offsets stay those of the original text.
    ['keeps offsets when lowercasing lengthens a character', 'İx ix', 'x', false, [[1, 'x'], [4, 'x']]],
    ['matches a character whose lowercase is longer', 'aİb', 'İ', false, [[1, 'İ']]],
  ] as const)('%s', (_name, text, keyword, caseSensitive, expected) => {
    expect(slices(text, keyword, caseSensitive)).toEqual(expected)
  })

  it('stops at 2000 matches', () => {
    const text = 'a '.repeat(1500) + '\n' + 'a '.repeat(1000)
    const matches = findTextMatches(text, 'a', false)
    expect(matches).toHaveLength(2000)
    expect(matches[1999].from).toBe(3001 + 2 * 499)
  })
})

describe('replaceAllMatches', () => {
  it.each([
    ['replaces every match regardless of case', 'Foo foo\nFOO', 'foo', 'bar', false, 'bar bar\nbar', 3],
    ['leaves the text alone without a match', 'abc', 'x', 'y', false, 'abc', 0],
    ['leaves the text alone for an empty keyword', 'abc', '', 'y', false, 'abc', 0],
    ['replaces only exact case when asked', 'Foo foo', 'foo', 'bar', true, 'Foo bar', 1],
    ['may grow or empty the matched text', 'a-a', 'a', '', false, '-', 2],
  ] as const)('%s', (_name, text, keyword, replacement, caseSensitive, expected, count) => {
    expect(replaceAllMatches(text, keyword, replacement, caseSensitive)).toEqual({ text: expected, count })
  })

  it('replaces at most 2000 occurrences and reports 2000', () => {
    const result = replaceAllMatches('w '.repeat(2500), 'w', 'Z', false)
    expect(result.count).toBe(2000)
    expect(result.text.match(/Z/g)).toHaveLength(2000)
    expect(result.text.match(/w/g)).toHaveLength(500)
    expect(result.text.startsWith('Z Z')).toBe(true)
  })
})

describe('lineMatches', () => {
  it('lists each occurrence with its line, column and the line cut at 200 characters', () => {
    const long = 'x'.repeat(250) + 'foo'
    expect(lineMatches(`foo Foo\nbar\n${long}`, 'foo', false)).toEqual([
      { line: 1, column: 1, text: 'foo Foo' },
      { line: 1, column: 5, text: 'foo Foo' },
      { line: 3, column: 251, text: 'x'.repeat(200) },
    ])
  })

  it('stops after the line on which it reached 2000 matches', () => {
    const text = ['a'.repeat(1998), 'aaaaa', 'a'].join('\n')
    const list = lineMatches(text, 'a', true)
    expect(list).toHaveLength(2003)
    expect(list.at(-1)).toMatchObject({ line: 2, column: 5 })
  })
})

describe('markOccurrences', () => {
  it.each([
    ['marks every occurrence', 'a Foo b foo', 'foo', false, [['a ', false], ['Foo', true], [' b ', false], ['foo', true]]],
    ['keeps case when asked', 'Foo foo', 'foo', true, [['Foo ', false], ['foo', true]]],
    ['gives the whole line without a keyword', 'abc', '', false, [['abc', false]]],
  ] as const)('%s', (_name, line, keyword, caseSensitive, expected) => {
    expect(markOccurrences(line, keyword, caseSensitive).map((p) => [p.text, p.marked])).toEqual(expected)
  })
})

describe('hitParts', () => {
  it.each([
    ['cuts at the match', 'let foo = 1', 4, 7, ['let ', 'foo', ' = 1']],
    // The host counts code points: the emoji is one character there and two units here.
    ['converts code points to string positions after an astral character', '😀 foo', 2, 5, ['😀 ', 'foo', '']],
    ['after several astral characters', '𝒜𝒝 x 𝒞', 3, 4, ['𝒜𝒝 ', 'x', ' 𝒞']],
    ['clips a match past the shortened line', 'abc…', 10, 12, ['abc…', '', '']],
  ] as const)('%s', (_name, line, start, end, expected) => {
    expect(hitParts(line, start, end)).toEqual(expected)
  })
})

describe('htmlHitParts', () => {
  it.each([
    ['drops the tags around and inside the match', '<p>a <b>foo</b> b</p>', 8, 11, ['a ', 'foo', ' b']],
    ['a match across tags keeps only its text', '<p>f<i>o</i>o bar</p>', 3, 13, ['', 'foo', ' bar']],
    ['decodes character references', '<p>x &amp; foo&nbsp;&lt;y&gt;</p>', 11, 14, ['x & ', 'foo', '\u00a0<y>']],
    ['a match inside markup leaves nothing to mark', '<p class="foo">text</p>', 10, 13, ['', '', 'text']],
    ['a lone "<" of the text stays', 'a < foo', 4, 7, ['a < ', 'foo', '']],
    ['blocks part their words', '<h1>Notes</h1><p>see foo</p>', 21, 24, ['Notes see ', 'foo', '']],
  ] as const)('%s', (_name, line, start, end, expected) => {
    expect(htmlHitParts(line, start, end)).toEqual(expected)
  })
})

describe('htmlToPlainText', () => {
  afterEach(() => vi.unstubAllGlobals())

  it.each([
    ['drops scripts and styles, keeps the body text', '<p>a<script>x()</script><style>p{}</style><b>b</b></p>', 'ab'],
    ['gives the text of a fragment', 'one <i>two</i>', 'one two'],
    ['gives nothing for nothing', '', ''],
  ])('%s', (_name, html, expected) => {
    expect(htmlToPlainText(html)).toBe(expected)
  })

  it('answers the input itself when parsing fails', () => {
    vi.stubGlobal(
      'DOMParser',
      class {
        parseFromString(): never {
          throw new Error('no parser')
        }
      },
    )
    expect(htmlToPlainText('<p>x</p>')).toBe('<p>x</p>')
  })
})
