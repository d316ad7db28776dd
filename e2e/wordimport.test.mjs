// Word import and sibling stepping in the real window: a .docx previewed in a tab converts to
// Markdown saved beside it (pictures in assets/), to a rich-text draft, and the arrow keys step
// through the Markdown files of a folder.
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { ACTIVE_PATH, ACTIVE_TITLE, PNG, withApp, work, writeFile } from './harness.mjs'

const require = createRequire(new URL('../frontend/package.json', import.meta.url))
const { Document, HeadingLevel, ImageRun, Packer, Paragraph, Table, TableCell, TableRow } = require('docx')

const CTRL = '\uE009'
const SHIFT = '\uE008'
const RIGHT = '\uE014'
const LEFT = '\uE012'

const docs = join(work, 'word-journey')
const wordFile = join(docs, 'report.docx')
const cell = (text) => new TableCell({ children: [new Paragraph(text)] })
const doc = new Document({
  sections: [
    {
      children: [
        new Paragraph({ text: 'Quarterly report', heading: HeadingLevel.HEADING_1 }),
        new Paragraph('Sales went up.'),
        new Table({ rows: [new TableRow({ children: [cell('a'), cell('b')] })] }),
        new Paragraph({ children: [new ImageRun({ type: 'png', data: PNG, transformation: { width: 20, height: 20 } })] }),
      ],
    },
  ],
})
writeFile(wordFile, await Packer.toBuffer(doc))

const DIALOG = '[data-tv-dialog="word-convert"]'
const PREVIEW_TEXT = `return document.querySelector('${DIALOG} .tv-wc-preview')?.textContent ?? ''`
const TOASTS = `return document.querySelector('.tv-toasts')?.textContent ?? ''`

describe('word import', () => {
  it('converts the previewed Word file to Markdown and saves it beside it with its picture', async () => {
    await withApp([wordFile], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, 15000, wordFile)
      await s.keys(CTRL, SHIFT, 'M')
      await s.waitFor(`${PREVIEW_TEXT}.includes('# Quarterly report')`, 20000)
      const stats = await s.execute(`return document.querySelector('${DIALOG} .tv-wc-stats').textContent`)
      assert.match(stats, /图片：落盘 1 · 内联 0/)
      await s.click(`${DIALOG} .tv-btn--primary`)
      await s.waitFor(`return document.querySelector('.fp-name, [data-tv-action="picker-confirm"]') !== null`, 10000)
      await s.click('[data-tv-action="picker-confirm"]')
      await s.waitFor(`${TOASTS}.includes('已导出')`, 10000)
      assert.equal(await s.execute(`return !!document.querySelector('${DIALOG}')`), false)
    })
    const md = readFileSync(join(docs, 'report.md'), 'utf8')
    assert.match(md, /^# Quarterly report$/m)
    assert.match(md, /\| a +\| b +\|/)
    const ref = /!\[\]\(\.\/assets\/(img-[0-9a-f]{32}\.png)\)/.exec(md)
    assert.ok(ref, md)
    assert.ok(existsSync(join(docs, 'assets', ref[1])))
  })

  it('opens a rich-text result as a draft beside the Word file', async () => {
    await withApp([wordFile], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, 15000, wordFile)
      await s.keys(CTRL, SHIFT, 'H')
      await s.waitFor(`${PREVIEW_TEXT}.includes('Quarterly report')`, 20000)
      await s.execute(`[...document.querySelectorAll('${DIALOG} .tv-wc-buttons button')][2].click()`)
      await s.waitFor(`return document.querySelector('.tv-tab--active .tv-tab-title')?.textContent === 'report.docx → qd'`, 10000)
      await s.waitFor(`${TOASTS}.includes('图片已保存到')`, 10000)
      assert.equal(await s.execute(`return ${ACTIVE_TITLE}`), 'report.docx → qd')
    })
    assert.ok(readdirSync(join(docs, 'assets')).length >= 2)
  })
})

describe('sibling files', () => {
  const folder = join(work, 'sibling-journey')
  writeFile(join(folder, 'ch1.md'), '# One\n')
  writeFile(join(folder, 'ch2.md'), '# Two\r\n\r\nsecond\r\n')
  writeFile(join(folder, 'ch10.md'), '# Ten\n')
  writeFile(join(folder, 'notes.txt'), 'not a sibling\n')

  it('steps with the arrow keys in natural order, wrapping at both ends, in the same tab', async () => {
    await withApp([join(folder, 'ch2.md')], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, 15000, join(folder, 'ch2.md'))
      await s.execute(`document.activeElement?.blur()`)
      for (const [key, name] of [
        [RIGHT, 'ch10.md'],
        [RIGHT, 'ch1.md'],
        [LEFT, 'ch10.md'],
        [LEFT, 'ch2.md'],
      ]) {
        await s.keys(key)
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, 10000, join(folder, name))
      }
      assert.equal(await s.execute(`return document.querySelectorAll('.tv-tab-title').length`), 1)
    })
  })
})
