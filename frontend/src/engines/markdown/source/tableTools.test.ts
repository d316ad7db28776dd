import { describe, expect, it } from 'vitest'
import { isInsideCodeBlock, tableForPaste } from './pasteTable'
import {
  applyTableOp,
  displayWidth,
  emptyTableText,
  findTableAt,
  isWideAlignable,
  splitRow,
  tableFromPastedText,
} from './tableTools'

const TABLE = ['intro', '| a | b |', '|:--|--:|', '| 1 | 2 |', '| 3 | 4 |', 'outro'].join('\n')

// Offset of the first occurrence of `marker` in `text`.
const at = (text: string, marker: string) => {
  const k = text.indexOf(marker)
  if (k < 0) throw new Error(`no ${marker}`)
  return k
}

describe('splitRow and findTableAt', () => {
  it.each([
    ['| a | b |', ['a', 'b']],
    ['a | b', ['a', 'b']],
    ['| a \\| b | c |', ['a \\| b', 'c']],
    ['| a | b \\|', ['a', 'b \\|']],
    ['|  |', ['']],
  ])('splits %j', (line, cells) => {
    expect(splitRow(line)).toEqual(cells)
  })

  it('reads header, alignment, rows and the caret cell', () => {
    const lines = ['x', '| h1 | h2 | h3 | h4 |', '| :-: | :-- | --: | --- |', '| 1 | 2 |', 'y']
    expect(findTableAt(lines, 3, 5)).toEqual({
      startLine: 1,
      endLine: 3,
      header: ['h1', 'h2', 'h3', 'h4'],
      rows: [['1', '2']],
      align: ['center', 'left', 'right', 'none'],
      caretOnHeader: false,
      caretOnSeparator: false,
      caretRowIdx: 0,
      caretCol: 1,
    })
    expect(findTableAt(lines, 1, 0)).toMatchObject({ caretOnHeader: true, caretRowIdx: -1, caretCol: 0 })
    expect(findTableAt(lines, 2, 100)).toMatchObject({ caretOnSeparator: true, caretRowIdx: 0, caretCol: 3 })
  })

  it.each([
    ['a second line without "-"', ['| a | b |', '| : | : |'], 0],
    ['a single line', ['| a | b |'], 0],
    ['a line without "|"', ['| a | b |', '|---|---|', 'text'], 2],
    ['a line outside the text', ['| a | b |', '|---|---|'], 5],
  ])('finds no table for %s', (_, lines, i) => {
    expect(findTableAt(lines, i, 0)).toBeNull()
  })
})

describe('applyTableOp', () => {
  it.each([
    // op, caret marker, new block, text at the new caret
    ['row-before', '3 |', '| a | b |\n| :--- | ---: |\n| 1 | 2 |\n|  |  |\n| 3 | 4 |', '|  |  |'],
    ['row-before', 'a |', '| a | b |\n| :--- | ---: |\n|  |  |\n| 1 | 2 |\n| 3 | 4 |', '| a | b |'],
    ['row-after', 'a |', '| a | b |\n| :--- | ---: |\n|  |  |\n| 1 | 2 |\n| 3 | 4 |', '| a | b |'],
    ['row-after', '1 |', '| a | b |\n| :--- | ---: |\n| 1 | 2 |\n|  |  |\n| 3 | 4 |', '| 1 | 2 |'],
    ['row-delete', '1 |', '| a | b |\n| :--- | ---: |\n| 3 | 4 |', '| 3 | 4 |'],
    ['col-before', 'b |', '| a | 列2 | b |\n| :--- | --- | ---: |\n| 1 |  | 2 |\n| 3 |  | 4 |', '| a | 列2 | b |'],
    ['col-after', 'b |', '| a | b | 列3 |\n| :--- | ---: | --- |\n| 1 | 2 |  |\n| 3 | 4 |  |', '| a | b | 列3 |'],
    ['col-delete', 'a |', '| b |\n| ---: |\n| 2 |\n| 4 |', '| b |'],
    ['normalize', '4 |', '| a | b |\n| :--- | ---: |\n| 1 | 2 |\n| 3 | 4 |', '| 3 | 4 |'],
    ['align-wide', 'a |', '| a   | b   |\n| :-- | --: |\n| 1   | 2   |\n| 3   | 4   |', '| a   | b   |'],
  ])('%s with the caret before %j', (op, marker, block, caretLine) => {
    const caret = at(TABLE, marker)
    const r = applyTableOp(TABLE, caret, op)!
    expect(r.block).toBe(block)
    expect(r.text).toBe('intro\n' + block + '\noutro')
    expect([r.from, r.to]).toEqual([6, TABLE.length - '\noutro'.length])
    const lineStart = r.text.lastIndexOf('\n', r.cursor - 1) + 1
    expect(r.text.slice(lineStart, r.text.indexOf('\n', r.cursor))).toBe(caretLine)
  })

  it('keeps the caret column, clamped to the new line', () => {
    const text = '| long header | b |\n|---|---|\n| 1 | 2 |'
    const r = applyTableOp(text, text.indexOf('b |'), 'normalize')!
    expect(r.cursor).toBe(text.indexOf('b |'))
    const wide = '| a | b |\n|---|---|\n| 1 | 2 |'
    const end = wide.indexOf('\n')
    const cut = applyTableOp(wide, end, 'col-delete')!
    expect(cut.text.split('\n')[0]).toBe('| a |')
    expect(cut.cursor).toBe('| a |'.length)
  })

  it('puts the caret on the new last row after deleting the last row, on the separator when none is left', () => {
    const r = applyTableOp(TABLE, at(TABLE, '3 |'), 'row-delete')!
    expect(r.text.slice(r.cursor - 2, r.cursor + 3)).toBe('| 1 |')
    const one = '| a | b |\n|---|---|\n| 1 | 2 |'
    const empty = applyTableOp(one, one.length, 'row-delete')!
    expect(empty.text).toBe('| a | b |\n| --- | --- |')
    expect(empty.cursor).toBe('| a | b |\n'.length + '| 1 | 2 |'.length)
  })

  it.each([
    ['row-delete on the header', '| a | b |\n|---|---|\n| 1 | 2 |', 2, 'row-delete'],
    ['row-delete on the separator', '| a | b |\n|---|---|\n| 1 | 2 |', 12, 'row-delete'],
    ['col-delete of the only column', '| a |\n|---|\n| 1 |', 2, 'col-delete'],
    ['an unknown operation', '| a | b |\n|---|---|', 2, 'row-swap'],
    ['a caret outside any table', 'text\n\n| a | b |\n|---|---|', 1, 'normalize'],
  ])('answers null for %s', (_, text, caret, op) => {
    expect(applyTableOp(text, caret, op)).toBeNull()
  })

  it('takes a table whose header has an empty cell, as the renderer shows it', () => {
    const lines = ['| A |  | C |', '|---|---|---|', '| 1 | 2 | 3 |']
    expect(findTableAt(lines, 2, 7)).toMatchObject({ header: ['A', '', 'C'], caretRowIdx: 0, caretCol: 1 })
    expect(applyTableOp(lines.join('\n'), 0, 'normalize')!.block).toBe('| A |  | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |')
  })

  it('pads short rows, cuts long ones, and escapes a bare "|" but not an escaped one', () => {
    const text = '| a | b |\n|:-:|\n| 1 |\n| 1 | 2 | 3 |\n| x \\| y | z |'
    expect(applyTableOp(text, 0, 'normalize')!.block).toBe(
      '| a | b |\n| :---: | --- |\n| 1 |  |\n| 1 | 2 |\n| x \\| y | z |',
    )
    const inserted = applyTableOp('| a\\|b | c |\n|---|---|', 0, 'col-before')!
    expect(inserted.block.split('\n')[0]).toBe('| 列1 | a\\|b | c |')
  })

  it('aligns wide characters and emoji as two columns each', () => {
    const text = '| 名称 | x |\n|:-:|---:|\n| 🍎 | 长长长 |'
    expect(applyTableOp(text, 0, 'align-wide')!.block).toBe(
      ['| 名称 | x      |', '| :--: | -----: |', '| 🍎   | 长长长 |'].join('\n'),
    )
  })
})

describe('widths and wide alignment', () => {
  it.each([
    ['abc', 3],
    ['中文', 4],
    ['한글', 4],
    ['ｱ', 1],
    ['Ａ', 2],
    ['🍎', 2],
    ['a\u200bb\ufeff', 2],
    ['𠀀', 2],
  ])('%j is %i wide', (text, width) => {
    expect(displayWidth(text)).toBe(width)
  })

  it('is alignable only within 160 columns', () => {
    const cols = (n: number) => Array.from({ length: n }, () => 'abc')
    expect(isWideAlignable(cols(26), [])).toBe(true) // 26 × 6 + 1 = 157
    expect(isWideAlignable(cols(27), [])).toBe(false)
    expect(isWideAlignable(cols(40), [])).toBe(false)
    expect(isWideAlignable(['a'], [['x'.repeat(156)]])).toBe(true)
    expect(isWideAlignable(['a'], [['x'.repeat(157)]])).toBe(false)
    const text = `${'| abc '.repeat(40)}|\n${'|---'.repeat(40)}|`
    expect(applyTableOp(text, 0, 'align-wide')).toBeNull()
  })
})

describe('new and pasted tables', () => {
  it('writes the default empty table and other sizes', () => {
    expect(emptyTableText()).toBe('| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n|  |  |  |\n|  |  |  |')
    expect(emptyTableText(1, 2)).toBe('| 列1 | 列2 |\n| --- | --- |\n|  |  |')
  })

  it.each([
    ['two comma lines', 'a,b\n1,2', '| a | b |\n| --- | --- |\n| 1 | 2 |'],
    ['tabs from a spreadsheet, CRLF, a final line end', 'name\tqty\r\n pear \t 3 \r\n', '| name | qty |\n| --- | --- |\n| pear | 3 |'],
    ['a quoted field holding the delimiter and quotes', 'a,b\n"x, ""y""",2', '| a | b |\n| --- | --- |\n| x, "y" | 2 |'],
    ['a quote inside a field', 'a,b\nsay "hi",2', '| a | b |\n| --- | --- |\n| say "hi" | 2 |'],
    ['semicolons, ragged rows padded', 'a;b;c\n1\n1;2', '| a | b | c |\n| --- | --- | --- |\n| 1 |  |  |\n| 1 | 2 |  |'],
    ['a cell holding "|"', 'a\tb\nx|y\t2', '| a | b |\n| --- | --- |\n| x\\|y | 2 |'],
    ['lone CR line ends', 'a,b\r1,2', '| a | b |\n| --- | --- |\n| 1 | 2 |'],
  ])('builds a table from %s', (_, text, table) => {
    expect(tableFromPastedText(text)).toBe(table)
  })

  it.each([
    ['one line', 'a,b,c'],
    ['one line and an empty one', 'a,b\n'],
    ['one column', 'a\nb\nc'],
    ['a delimiter only in a quoted field of one column', '"a,b"\n"c,d"'],
  ])('pastes %s as text', (_, text) => {
    expect(tableFromPastedText(text)).toBeNull()
  })
})

describe('paste as table outside code only', () => {
  const doc = [
    'para', //                   0
    '```go', //                  1
    'x := 1', //                 2
    '```', //                    3
    '', //                       4
    '    indented code', //      5
    '', //                       6
    '- item', //                 7
    '', //                       8
    '      code in a list', //   9
    '', //                       10
    '~~~', //                    11
    'unclosed fence', //         12
  ].join('\n')
  const lineOffset = (n: number) => doc.split('\n').slice(0, n).join('\n').length + (n > 0 ? 1 : 0)

  it.each([
    [0, false],
    [1, true],
    [2, true],
    [3, true],
    [4, false],
    [5, true],
    [7, false],
    [9, true],
    [10, false],
    [12, true],
  ])('line %i is inside code: %s', (line, inside) => {
    expect(isInsideCodeBlock(doc, lineOffset(line))).toBe(inside)
  })

  it('turns cells into a table in text and leaves them as text in code', () => {
    const cells = 'a\tb\n1\t2'
    expect(tableForPaste(doc, lineOffset(0), cells)).toBe('| a | b |\n| --- | --- |\n| 1 | 2 |')
    expect(tableForPaste(doc, lineOffset(2), cells)).toBeNull()
    expect(tableForPaste(doc, lineOffset(5) + 4, 'x,y;z\n1,2')).toBeNull()
    expect(tableForPaste(doc, lineOffset(0), 'no table')).toBeNull()
  })
})
