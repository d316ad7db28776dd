// Word import and sibling stepping in the real window: a .docx previewed in a tab converts to
// Markdown saved beside it (pictures in assets/), to a rich-text draft, and the arrow keys step
// through the Markdown files of a folder.
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { journeyNotesDocx, journeyReportDocx, PNG_BYTES } from '../frontend/src/testing/docxFixtures.mjs'
import { ACTIVE_PATH, ACTIVE_TITLE, configDir, confirmPicker, WAIT_MS, withApp, work, writeFile } from './harness.mjs'

const require = createRequire(new URL('../frontend/package.json', import.meta.url))
const JSZip = require('jszip')

const CTRL = '\uE009'
const SHIFT = '\uE008'
const RIGHT = '\uE014'
const LEFT = '\uE012'

const docs = join(work, 'word-journey')
const wordFile = join(docs, 'report.docx')
writeFile(wordFile, await journeyReportDocx())

const DIALOG = '[data-tv-dialog="word-convert"]'
const PREVIEW_TEXT = `return (document.querySelector('${DIALOG} .tv-wc-preview')?.textContent ?? '')`
const TOASTS = `return (document.querySelector('.tv-toasts')?.textContent ?? '')`

describe('word import', () => {
  it('converts the previewed Word file to Markdown and saves it beside it with its picture, over an existing file only when told', async () => {
    writeFile(join(docs, 'report.md'), 'an older report\n')
    await withApp([wordFile], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, wordFile)
      await s.keys(CTRL, SHIFT, 'M')
      await s.waitFor(`${PREVIEW_TEXT}.includes('# Quarterly report')`)
      const stats = await s.execute(`return document.querySelector('${DIALOG} .tv-wc-stats').textContent`)
      assert.match(stats, /图片：落盘 1 · 内联 0/)
      await s.click(`${DIALOG} .tv-btn--primary`)
      await s.waitFor(`return document.querySelector('.fp-name, [data-tv-action="picker-confirm"]') !== null`)
      // The picker says that report.md is there and will be replaced, before anything is written.
      const hint = await s.waitFor(
        `const warn = document.querySelector('.fp-name-warn')?.textContent.trim()
        return warn && { warn, confirm: document.querySelector('[data-tv-action="picker-confirm"]').textContent.trim() }`,
      )
      assert.deepEqual(hint, { warn: '同名文件已存在，确认后将覆盖', confirm: '覆盖保存' })
      assert.equal(readFileSync(join(docs, 'report.md'), 'utf8'), 'an older report\n')
      await confirmPicker(s)
      await s.waitFor(`${TOASTS}.includes('已导出')`)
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
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, wordFile)
      await s.keys(CTRL, SHIFT, 'H')
      await s.waitFor(`${PREVIEW_TEXT}.includes('Quarterly report')`)
      await s.execute(`[...document.querySelectorAll('${DIALOG} .tv-wc-buttons button')][2].click()`)
      await s.waitFor(`return document.querySelector('.tv-tab--active .tv-tab-title')?.textContent === 'report.docx → qd'`)
      await s.waitFor(`${TOASTS}.includes('图片已保存到')`)
      assert.equal(await s.execute(`return ${ACTIVE_TITLE}`), 'report.docx → qd')
    })
    // The picture the Markdown import stored is linked again, not stored once more.
    assert.equal(readdirSync(join(docs, 'assets')).length, 1)
  })

  it('opens a Markdown result that shows its pictures, notes, quotes, code and header row as the Word file has them', async () => {
    const folder = join(work, 'word-notes')
    const file = join(folder, 'notes.docx')
    writeFile(file, await journeyNotesDocx())
    await withApp([file], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
      await s.keys(CTRL, SHIFT, 'M')
      await s.waitFor(`${PREVIEW_TEXT}.includes('[^1]')`)
      await s.execute(`[...document.querySelectorAll('${DIALOG} .tv-wc-buttons button')][2].click()`)
      await s.waitFor(`return ${ACTIVE_TITLE} === 'notes.docx → md'`)
      const view = '.engine-root .md-editor-preview'
      await s.waitFor(`return [...document.querySelectorAll(arguments[0] + ' img')].some((i) => i.complete && i.naturalWidth === 1)`, WAIT_MS, view)
      const shown = await s.execute(
        `const v = [...document.querySelectorAll(arguments[0])].find((e) => e.offsetParent)
         return {
           src: v.querySelector('img').getAttribute('src'),
           notes: [...v.querySelectorAll('section.footnotes li')].map((li) => li.textContent.replace('↩︎', '').trim()),
           refs: v.querySelectorAll('sup.footnote-ref').length,
           quote: v.querySelector('blockquote')?.textContent.trim(),
           code: v.querySelector('pre code')?.textContent,
           head: [...v.querySelectorAll('table thead th')].map((th) => th.textContent.trim()),
           rows: v.querySelectorAll('table tbody tr').length,
           text: v.textContent,
         }`,
        view,
      )
      assert.match(shown.src, new RegExp(`^asset://localhost${folder}/assets/img-[0-9a-f]{32}\\.png$`))
      assert.deepEqual(shown.notes, ['脚注正文', '尾注正文'])
      assert.equal(shown.refs, 2)
      assert.equal(shown.quote, '引用一\n引用二')
      assert.match(shown.code, /^let a = 1\nlet b = 2\n?$/)
      assert.deepEqual(shown.head, ['名称', ''])
      assert.equal(shown.rows, 1)
      assert.doesNotMatch(shown.text, /\[\^|↑/)
    })
    assert.equal(readdirSync(join(folder, 'assets')).length, 1)
  })

  it('stores the pictures of the look-preserving pipeline typed by their bytes', async () => {
    const folder = join(work, 'word-fidelity')
    const file = join(folder, 'report.docx')
    // The picture under a name whose type the package does not declare, as some writers store
    // it: only its bytes say what it is.
    const zip = await JSZip.loadAsync(readFileSync(wordFile))
    const media = Object.keys(zip.files).find((name) => name.startsWith('word/media/'))
    const renamed = media.replace(/\.png$/, '.bin')
    zip.file(renamed, await zip.file(media).async('uint8array'))
    zip.remove(media)
    const rels = 'word/_rels/document.xml.rels'
    zip.file(rels, (await zip.file(rels).async('string')).replaceAll(media.slice('word/'.length), renamed.slice('word/'.length)))
    writeFile(file, await zip.generateAsync({ type: 'nodebuffer' }))
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ wordImportFidelity: 'fidelity' }))
    try {
      await withApp([file], async (s) => {
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
        await s.keys(CTRL, SHIFT, 'H')
        await s.waitFor(`${PREVIEW_TEXT}.includes('Quarterly report')`)
        const stats = await s.execute(`return document.querySelector('${DIALOG} .tv-wc-stats').textContent`)
        assert.match(stats, /图片：落盘 1 · 内联 0/)
        assert.match(await s.execute(PREVIEW_TEXT), /<img src="\.\/assets\/img-[0-9a-f]{32}\.png"/)
      })
    } finally {
      rmSync(join(configDir, 'settings.json'), { force: true })
    }
    const stored = readdirSync(join(folder, 'assets'))
    assert.equal(stored.length, 1)
    assert.deepEqual(readFileSync(join(folder, 'assets', stored[0])), Buffer.from(PNG_BYTES))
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
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(folder, 'ch2.md'))
      await s.execute(`document.activeElement?.blur()`)
      for (const [key, name] of [
        [RIGHT, 'ch10.md'],
        [RIGHT, 'ch1.md'],
        [LEFT, 'ch10.md'],
        [LEFT, 'ch2.md'],
      ]) {
        await s.keys(key)
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(folder, name))
      }
      assert.equal(await s.execute(`return document.querySelectorAll('.tv-tab-title').length`), 1)
    })
  })
})
