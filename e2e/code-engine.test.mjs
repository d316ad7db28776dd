// Code, plain-text and data files in the code editor of the real window: real keystrokes, Ctrl+S
// inside the editor, and the bytes on disk afterwards (encoding and line ends as read).
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { ACTIVE_PATH, GBK_HEX, GBK_TEXT, until, withApp, work, writeFile, WAIT_MS } from './harness.mjs'

const CODE = '.tv-code-engine .cm-content'
const END = '\uE010'
const CONTROL = '\uE009'

// Waits until the first token in the editor whose text is `word` is drawn in `colour`.
const colourOf = (s, word, colour) =>
  s.waitFor(
    `const [word, colour] = arguments
    const span = [...document.querySelectorAll('.tv-code-engine .cm-line span')].find((e) => e.textContent === word)
    return !!span && getComputedStyle(span).color === colour`,
    WAIT_MS,
    word,
    colour,
  )

async function savedBytes(s, file, expectedHex) {
  await s.ctrlKey('s')
  await until(() => readFileSync(file).toString('hex') === expectedHex)
  return readFileSync(file).toString('hex')
}

async function openInCodeEditor(s, file, firstWords) {
  await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
  // The code editor and the file's language load on first use.
  await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes(arguments[1])`, WAIT_MS, CODE, firstWords)
}

describe('code engine', () => {
  it('colours a Python file in both themes and Ctrl+S in the editor writes the typed line', async () => {
    const file = join(work, 'code', 'count.py')
    const text = 'def count(words):\n    return len(words)  # total\n'
    writeFile(file, text)
    await withApp([file], async (s) => {
      await openInCodeEditor(s, file, 'def count')
      // Keywords in the light theme's red, comments in its grey; the dark theme has its own.
      await colourOf(s, 'def', 'rgb(207, 34, 46)')
      await colourOf(s, '# total', 'rgb(110, 119, 129)')
      await s.click('[data-tv-action="theme"]')
      await colourOf(s, 'def', 'rgb(255, 123, 114)')
      await colourOf(s, '# total', 'rgb(139, 148, 158)')
      // Back to light: the theme is a setting the next journeys start with.
      await s.click('[data-tv-action="theme"]')
      await colourOf(s, 'def', 'rgb(207, 34, 46)')

      await s.click(`${CODE} .cm-line:nth-child(1)`)
      await s.keys(END)
      await s.type(CODE, ' # typed')
      const expected = Buffer.from('def count(words): # typed\n    return len(words)  # total\n').toString('hex')
      assert.equal(await savedBytes(s, file, expected), expected)
      await s.waitFor(`return !document.querySelector('[data-tv-dirty="true"]')`)
    })
  })

  it('saves a GBK text file in GBK, a typed Chinese character included', async () => {
    const file = join(work, 'code', 'legacy-gbk.txt')
    writeFile(file, Buffer.from(GBK_HEX, 'hex'))
    await withApp([file], async (s) => {
      await openInCodeEditor(s, file, GBK_TEXT.slice(0, 8))
      await s.click(`${CODE} .cm-line`)
      await s.keys(CONTROL, END)
      await s.type(CODE, ' ok')
      // A character as an input method commits it.
      await s.execute(`document.execCommand('insertText', false, '新'); return true`)
      // 新 is D0 C2 in GBK.
      const expected = GBK_HEX + Buffer.from(' ok').toString('hex') + 'd0c2'
      assert.equal(await savedBytes(s, file, expected), expected)
    })
  })

  it('edits one line of a CRLF JSON file and writes only that line back, with CRLF', async () => {
    const file = join(work, 'code', 'data.json')
    writeFile(file, '{\r\n  "a": 1,\r\n  "b": 2\r\n}\r\n')
    await withApp([file], async (s) => {
      await openInCodeEditor(s, file, '"b": 2')
      // Property names in the light theme's blue.
      await colourOf(s, '"a"', 'rgb(5, 80, 174)')
      await s.click(`${CODE} .cm-line:nth-child(2)`)
      await s.keys(END)
      await s.type(CODE, ' "c": 3,')
      const expected = Buffer.from('{\r\n  "a": 1, "c": 3,\r\n  "b": 2\r\n}\r\n').toString('hex')
      assert.equal(await savedBytes(s, file, expected), expected)
    })
  })
})
