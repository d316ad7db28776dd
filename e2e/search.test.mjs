// The search panel in the real window: workspace search with streamed, grouped hits (a GBK
// file and a Word document among them), opening a hit at its line, and find and replace in a
// CRLF document written back with Ctrl+S.
import assert from 'node:assert/strict'
import { readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { deflateRawSync } from 'node:zlib'
import { ACTIVE_PATH, GBK_HEX, configDir, until, withApp, work, writeFile, WAIT_MS } from './harness.mjs'
import { crc32 } from './png.mjs'

// A ZIP archive of deflated entries, enough for a Word document.
function zip(entries) {
  const locals = []
  const centrals = []
  let offset = 0
  for (const [name, text] of Object.entries(entries)) {
    const data = Buffer.from(text)
    const packed = deflateRawSync(data)
    const nameBytes = Buffer.from(name)
    const head = Buffer.alloc(30)
    head.writeUInt32LE(0x04034b50, 0)
    head.writeUInt16LE(20, 4)
    head.writeUInt16LE(8, 8)
    head.writeUInt32LE(crc32(data), 14)
    head.writeUInt32LE(packed.length, 18)
    head.writeUInt32LE(data.length, 22)
    head.writeUInt16LE(nameBytes.length, 26)
    const central = Buffer.alloc(46)
    central.writeUInt32LE(0x02014b50, 0)
    central.writeUInt16LE(20, 4)
    central.writeUInt16LE(20, 6)
    central.writeUInt16LE(8, 10)
    central.writeUInt32LE(crc32(data), 16)
    central.writeUInt32LE(packed.length, 20)
    central.writeUInt32LE(data.length, 24)
    central.writeUInt16LE(nameBytes.length, 28)
    central.writeUInt32LE(offset, 42)
    locals.push(head, nameBytes, packed)
    centrals.push(central, nameBytes)
    offset += head.length + nameBytes.length + packed.length
  }
  const dir = Buffer.concat(centrals)
  const end = Buffer.alloc(22)
  end.writeUInt32LE(0x06054b50, 0)
  end.writeUInt16LE(centrals.length / 2, 8)
  end.writeUInt16LE(centrals.length / 2, 10)
  end.writeUInt32LE(dir.length, 12)
  end.writeUInt32LE(offset, 16)
  return Buffer.concat([...locals, dir, end])
}

const docx = (paragraph) =>
  zip({
    'word/document.xml':
      '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      `<w:body><w:p><w:r><w:t>${paragraph}</w:t></w:r></w:p></w:body></w:document>`,
  })

const PANEL = '[data-tv-search-panel]'
const INPUT = `${PANEL} [data-tv-search="input"]`
const BODY_TEXT = `document.querySelector('${PANEL} [data-tv-search="body"]')?.textContent.trim()`
const COUNT = `document.querySelector('${PANEL} [data-tv-search="count"]')?.textContent.trim()`
// The groups as [relative path, [[line, text before the mark, marked text, tooltip]]].
const GROUPS = `[...document.querySelectorAll('${PANEL} .tv-sh-group')].map((g) => [
  g.querySelector('.tv-sh-file').textContent.trim(),
  [...g.querySelectorAll('.tv-sh-row')].map((r) => {
    const text = r.querySelector('.tv-sh-text')
    const mark = text.querySelector('mark')
    const before = text.textContent.slice(0, text.textContent.indexOf(mark.textContent, text.firstChild?.nodeType === 3 ? text.firstChild.textContent.length : 0))
    return [r.querySelector('.tv-sh-line').textContent, before, mark.textContent, r.dataset.tip]
  }),
])`
const FIND_MARKS = `[...document.querySelectorAll('.engine-root .cm-content .tv-cm-find')].filter((e) => e.offsetParent).map((e) => e.textContent)`
const TOASTS = `document.querySelector('.tv-toasts')?.textContent ?? ''`

function workspace() {
  const root = join(work, 'search-ws')
  rmSync(root, { recursive: true, force: true })
  const filler = Array.from({ length: 300 }, (_, i) => `Filler paragraph ${i + 1}.\n`).join('\n')
  writeFile(join(root, 'notes', 'plan.md'), `# Plan\n\nThe 编码 of this plan.\n${filler}\nfind the needle here\n`)
  writeFile(join(root, 'legacy', 'gbk.txt'), Buffer.from(GBK_HEX, 'hex'))
  writeFile(join(root, 'office', 'report.docx'), docx('Word text about 编码 detection'))
  writeFile(join(root, 'skip.bin'), Buffer.from('编码 in a file that is not searched'))
  writeFile(join(configDir, 'settings.json'), JSON.stringify({ lastWorkspace: root }))
  return root
}

describe('search panel', () => {
  it('streams grouped workspace hits on Ctrl+P, a GBK file and a Word document among them, and Enter opens a hit at its line', async () => {
    const root = workspace()
    try {
      await withApp([], async (s) => {
        await s.waitFor(`return !!document.querySelector('[data-tv-action="search"]:not([disabled])')`)
        await s.ctrlKey('p')
        await s.waitFor(`return document.activeElement === document.querySelector('${INPUT}')`)
        await s.type(INPUT, '编码')
        // The decoded GBK text gives a hit per occurrence, two on its one line.
        await s.waitFor(`return ${COUNT} === '4 个结果'`)
        const groups = (await s.execute(`return ${GROUPS}`)).sort((a, b) => a[0].localeCompare(b[0]))
        const tip = (n) => `第 ${n} 行，点击打开`
        assert.deepEqual(groups, [
          ['legacy/gbk.txt', [['L1', '这是一段用于检测', '编码', tip(1)], ['L1', '这是一段用于检测编码的简体中文文本：打开文件时应当正确识别国标', '编码', tip(1)]]],
          ['notes/plan.md', [['L3', 'The ', '编码', tip(3)]]],
          ['office/report.docx', [['L1', 'Word text about ', '编码', '第 1 段，点击用系统程序打开']]],
        ])

        // A word only the Markdown file holds: Enter opens it at that line with the word marked.
        await s.clear(INPUT)
        await s.type(INPUT, 'needle')
        await s.waitFor(`return ${COUNT} === '1 个结果' && !!document.querySelector('${PANEL} .tv-sh-row.sel')`)
        await s.keys('\uE007')
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'notes', 'plan.md'))
        // Line 604, far below the first screen, is scrolled into view with the word marked.
        await s.waitFor(`return ${FIND_MARKS}.join() === 'needle'`)
        await s.waitFor(`
          const mark = [...document.querySelectorAll('.engine-root .cm-content .tv-cm-find')].find((e) => e.offsetParent)
          const view = mark.closest('.cm-scroller').getBoundingClientRect()
          const box = mark.getBoundingClientRect()
          return box.top >= view.top && box.bottom <= view.bottom`)
        // The tree (shown with Ctrl+Tab; it starts hidden) has the opened file selected.
        await s.keys('\uE009', '\uE004')
        await s.waitFor(`return document.querySelector('[data-tv-region="sidebar"] .row.selected')?.dataset.path === arguments[0]`, WAIT_MS, join(root, 'notes', 'plan.md'))

        // Escape closes the panel and clears the marks.
        await s.click(INPUT)
        await s.keys('\uE00C')
        await s.waitFor(`return !document.querySelector('${PANEL}') && ${FIND_MARKS}.length === 0`)
      })
    } finally {
      rmSync(join(configDir, 'settings.json'), { force: true })
    }
  })

  it('finds with Ctrl+F, replaces one and all in a CRLF document, and Ctrl+S writes the replacements', async () => {
    const file = join(work, 'search-doc', 'crlf.md')
    writeFile(file, 'alpha foo\r\nbeta foo\r\ngamma FOO foo\r\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return !!document.querySelector('.engine-root .cm-content')?.textContent.includes('gamma')`)
      await s.ctrlKey('f')
      await s.waitFor(`return document.activeElement === document.querySelector('${INPUT}')`)
      await s.type(INPUT, 'foo')
      await s.waitFor(`return ${COUNT} === '第 1 / 4 处'`)
      // The engine marks every occurrence as the user types.
      await s.waitFor(`return ${FIND_MARKS}.length === 4`)
      await s.keys('\uE007')
      await s.waitFor(`return ${COUNT} === '第 2 / 4 处'`)
      await s.type(`${PANEL} [data-tv-search="replacement"]`, 'ONE')
      await s.click(`${PANEL} [data-tv-search="replace-one"]`)
      await s.waitFor(`return document.querySelector('.engine-root .cm-content').textContent.includes('beta ONE')`)
      await s.waitFor(`return ${COUNT} === '第 2 / 3 处'`)
      await s.clear(`${PANEL} [data-tv-search="replacement"]`)
      await s.type(`${PANEL} [data-tv-search="replacement"]`, 'ALL')
      await s.click(`${PANEL} [data-tv-search="replace-all"]`)
      await s.waitFor(`return (${TOASTS}).includes('已替换 3 处')`)
      await s.waitFor(`return ${BODY_TEXT} === '无匹配'`)
      await s.ctrlKey('s')
      const expected = 'alpha ALL\r\nbeta ONE\r\ngamma ALL ALL\r\n'
      await until(() => readFileSync(file, 'utf8') === expected)
      assert.equal(readFileSync(file).toString('hex'), Buffer.from(expected).toString('hex'))
    })
  })
})
