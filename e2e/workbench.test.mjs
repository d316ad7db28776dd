// The main screen in the real window: drafts typed into the editor survive a killed process,
// renaming from the tab bar, the status bar's counts and the outline.
import assert from 'node:assert/strict'
import { existsSync, readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, it } from 'node:test'
import {
  ACTIVE_PATH, ACTIVE_TEXT, ACTIVE_TITLE, SOURCE, TABS, TAB_TITLES,
  appPid, bin, configDir, driver, storedSession, until, withApp, work, writeFile, WAIT_MS,
} from './harness.mjs'

const CTRL = '\uE009'
const END = '\uE010'
const ENTER = '\uE007'
const ESCAPE = '\uE00C'
const F2 = '\uE032'
const HOME = '\uE011'
const SHIFT = '\uE008'

const status = (item) => `document.querySelector('[data-tv-status="${item}"]')?.textContent`

// Puts the caret at the end of the shown source and types `text` with real key presses.
async function typeAtEnd(s, text) {
  await s.click(SOURCE)
  await s.keys(CTRL, END)
  await s.type(SOURCE, text)
}

// Presses the left button at `from`, moves to `to` in one step and lets go.
function dragOnce(s, from, to) {
  return s.actions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, ...from },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', duration: 0, ...to },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ])
}

// Every journey here starts with documents opening in the split view, whatever an earlier one
// chose, and leaves no settings behind.
const writeSettings = (settings) => writeFile(join(configDir, 'settings.json'), JSON.stringify(settings))
beforeEach(() => writeSettings({ editorMode: 'split' }))
afterEach(() => rmSync(join(configDir, 'settings.json'), { force: true }))

async function activateTab(s, title) {
  await s.execute(
    `[...document.querySelectorAll('[data-tab-id]')].find((t) => t.querySelector('.tv-tab-title').textContent === arguments[0]).click(); return true`,
    title,
  )
  await s.waitFor(`return ${ACTIVE_TITLE} === arguments[0]`, WAIT_MS, title)
}

describe('session with typed drafts', () => {
  it('two files and an untitled draft typed into come back with their text after SIGKILL once the snapshot holds the last keystroke', async () => {
    const dir = join(work, 'typed-session')
    const one = join(dir, 'one.md')
    const two = join(dir, 'two.md')
    writeFile(one, 'one on disk')
    writeFile(two, 'two on disk')
    rmSync(join(configDir, 'session.json'), { force: true })
    const session = await driver.session(bin, [one, two])
    try {
      const s = session
      await s.waitFor(`return ${TABS} === 2 && document.querySelector(arguments[0])?.textContent === 'two on disk'`, WAIT_MS, SOURCE)
      // A new untitled Markdown document from the file menu's kernel switch.
      await s.click('[data-tv-action="file-menu"]')
      await s.click('[data-tv-kernel="md"]')
      await s.waitFor(`return ${TABS} === 3 && ${ACTIVE_TITLE} === '未命名.md' && document.querySelector(arguments[0])?.textContent === ''`, WAIT_MS, SOURCE)
      await typeAtEnd(s, 'draft typed here')
      await s.waitFor(`return ${ACTIVE_TEXT} === 'draft typed here'`)
      await activateTab(s, 'one.md')
      await s.waitFor(`return ${ACTIVE_TEXT} === 'one on disk'`)
      await typeAtEnd(s, ' +one')
      await activateTab(s, 'two.md')
      await s.waitFor(`return ${ACTIVE_TEXT} === 'two on disk'`)
      await typeAtEnd(s, ' +two')
      await s.waitFor(`return ${ACTIVE_TEXT} === 'two on disk +two'`)
      // The kill comes once the page has written the snapshot of all three drafts.
      await until(() => {
        const tabs = storedSession()?.tabs.map((t) => t.content) ?? []
        return ['one on disk +one', 'two on disk +two', 'draft typed here'].every((text) => tabs.includes(text))
      })
      process.kill(appPid(), 'SIGKILL')
    } finally {
      await session.close().catch(() => {})
    }
    // Nothing was saved: the files on disk are as they were.
    assert.deepEqual([readFileSync(one, 'utf8'), readFileSync(two, 'utf8')], ['one on disk', 'two on disk'])
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${TAB_TITLES}.length === 3`)
        assert.deepEqual(await s.execute(`return ${TAB_TITLES}`), ['one.md', 'two.md', '未命名.md'])
        assert.equal(await s.execute(`return ${ACTIVE_TITLE}`), 'two.md')
        await s.waitFor(`return ${ACTIVE_TEXT} === 'two on disk +two'`)
        const dirty = await s.execute(`return [...document.querySelectorAll('[data-tab-id]')].filter((t) => t.querySelector('.tv-tab-dirty')).length`)
        assert.equal(dirty, 3)
        await activateTab(s, 'one.md')
        await s.waitFor(`return ${ACTIVE_TEXT} === 'one on disk +one'`)
        await activateTab(s, '未命名.md')
        await s.waitFor(`return ${ACTIVE_TEXT} === 'draft typed here' && ${ACTIVE_PATH} === ''`)
      },
      { keepSession: true },
    )
  })
})

describe('tab bar rename', () => {
  it('renames the file on disk from the tab menu and F2; a taken name is refused inside the dialog', async () => {
    const dir = join(work, 'rename')
    const old = join(dir, 'old.md')
    writeFile(old, 'rename me')
    writeFile(join(dir, 'taken.md'), 'already here')
    await withApp([old], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, old)
      // The right button on the tab opens its menu.
      const at = await s.execute(`const r = document.querySelector('[data-tab-id]').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`)
      await s.actions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, x: at.x, y: at.y }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }],
        },
      ])
      await s.click('.tv-tab-menu [data-tv-item="rename"]')
      await s.waitFor(`return document.querySelector('.tv-dialog-input')?.value === 'old.md'`)
      await s.clear('.tv-dialog-input')
      await s.type('.tv-dialog-input', 'taken.md' + ENTER)
      await s.waitFor(`return document.querySelector('.tv-tab-rename-error')?.textContent === '名称冲突'`)
      assert.ok(existsSync(old))
      await s.keys(ESCAPE)
      await s.waitFor(`return !document.querySelector('.tv-dialog-input')`)

      // F2 opens the same dialog for the active tab.
      await s.click('.tv-statusbar')
      await s.keys(F2)
      await s.waitFor(`return document.querySelector('.tv-dialog-input')?.value === 'old.md' && !document.querySelector('.tv-tab-rename-error')`)
      await s.clear('.tv-dialog-input')
      await s.type('.tv-dialog-input', 'new name.md' + ENTER)
      const renamed = join(dir, 'new name.md')
      await s.waitFor(`return !document.querySelector('.tv-dialog-input') && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, renamed)
      assert.deepEqual(await s.execute(`return ${TAB_TITLES}`), ['new name.md'])
      assert.equal(existsSync(old), false)
      assert.equal(readFileSync(renamed, 'utf8'), 'rename me')
      assert.equal(readFileSync(join(dir, 'taken.md'), 'utf8'), 'already here')
    })
  })
})

describe('status bar and outline', () => {
  it('counts a typed document, follows the caret, and the outline rail jumps to its heading by source line', async () => {
    const dir = join(work, 'counts')
    const file = join(dir, 'counts.md')
    // A setext heading renders as a heading the outline does not list: a jump that counted
    // rendered headings would land on it instead of on the target.
    const filler = Array.from({ length: 80 }, (_, i) => `Paragraph ${i + 1}.`).join('\n\n')
    const text = `Setext title\n============\n\n${filler}\n\n## Target\n\n${filler}\n\nlast line`
    writeFile(file, text)
    await withApp([file], async (s) => {
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('Setext title')`, WAIT_MS, SOURCE)
      const lines = text.split('\n').length
      // Counts are grouped by the web view's locale.
      await s.waitFor(`return ${status('words')} === '字数 ' + arguments[0].toLocaleString() && ${status('lines')} === arguments[1]`, WAIT_MS,
        text.length, `行 ${lines}`)
      await typeAtEnd(s, ' typed')
      await s.waitFor(`return ${status('words')} === '字数 ' + arguments[0].toLocaleString() && ${status('cursor')} === arguments[1]`, WAIT_MS,
        text.length + 6, `光标 L${lines}:C16`)
      await s.type(SOURCE, ENTER + 'x')
      await s.waitFor(`return ${status('lines')} === arguments[0] && ${status('cursor')} === arguments[1]`, WAIT_MS,
        `行 ${lines + 1}`, `光标 L${lines + 1}:C2`)

      // The default outline style floats the rail beside the document; in read it jumps to "Target".
      await s.click('[data-tv-mode="read"]')
      await s.waitFor(`return !!document.querySelector('.engine-root .read-scroll h2')`)
      const targetLine = text.split('\n').indexOf('## Target') + 1
      // The row is named by its heading; its tooltip (the page's own, kept inside the window) gives the line.
      assert.deepEqual(
        await s.execute(`const row = document.querySelector('.tv-rail .rail-row[data-idx="0"]'); return [row?.getAttribute('aria-label'), row?.dataset.tip]`),
        ['Target', `第 ${targetLine} 行`],
      )
      assert.equal(await s.execute(`return document.querySelector('.outline')`), null)
      await s.click('.tv-rail .rail-row[data-idx="0"]')
      await s.waitFor(`
        const scroller = document.querySelector('.engine-root .read-scroll')
        const h2 = scroller.querySelector('h2')
        const offset = h2.getBoundingClientRect().top - scroller.getBoundingClientRect().top
        return scroller.scrollTop > 0 && Math.abs(offset) < 40`)
    })
  })
})

describe('keys in the Markdown editor', () => {
  it('with the caret in the source, Ctrl+Shift+F beautifies and Ctrl+B and Ctrl+K each act once', async () => {
    const file = join(work, 'keys', 'keys.md')
    writeFile(file, '#   Title\n\n\n\nword')
    const LINES = `[...document.querySelectorAll('${SOURCE} .cm-line')].map((l) => l.textContent)`
    await withApp([file], async (s) => {
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('word')`, WAIT_MS, SOURCE)
      await s.click(SOURCE)
      await s.keys(CTRL, SHIFT, 'f')
      await s.waitFor(`return JSON.stringify(${LINES}) === arguments[0]`, WAIT_MS, JSON.stringify(['# Title', '', 'word', '']))
      // The editor's own bold: once, not also the main screen's.
      await s.click(SOURCE + ' .cm-line:nth-child(3)')
      await s.keys(SHIFT, HOME)
      await s.keys(CTRL, 'b')
      await s.waitFor(`return ${LINES}[2] === '**word**'`)
      // The link is the main screen's even with source focus: once.
      await s.keys(CTRL, 'k')
      await s.waitFor(`return ${LINES}[2].includes('](https://)')`)
      // A window in which a second link must not be inserted.
      await new Promise((r) => setTimeout(r, 300))
      const line = (await s.execute(`return ${LINES}`))[2]
      assert.equal(line.split('](https://)').length, 2, line)
      assert.equal(line.split('**').length, 3, line)
    })
  })
})

describe('docked outline', () => {
  it('sits right of the document in the classic style, collapses when dragged almost fully right and reopens from its edge', async () => {
    const file = join(work, 'docked', 'doc.md')
    writeFile(file, '# One\n\ntext\n\n## Two\n\nmore text\n')
    const RECT = (css) => `const r = document.querySelector('${css}')?.getBoundingClientRect(); return r && { left: r.left, right: r.right, width: r.width, top: r.top, height: r.height }`
    writeSettings({ outlineStyle: 'classic', editorMode: 'split' })
    await withApp([file], async (s) => {
      await s.waitFor(`return [...document.querySelectorAll('.outline .ol-item')].map((b) => b.textContent.trim()).join() === 'One,Two'`)
      // The editing area slides in when its tab appears; its box is measured once it has arrived.
      await s.waitFor(`return !document.querySelector('.tv-editing-area.tv-area-in')`)
      const panel = await s.execute(RECT('.outline'))
      const area = await s.execute(RECT('.tv-editing-area'))
      assert.equal(panel.width, 220)
      assert.ok(Math.abs(panel.left - area.right) <= 1, `${panel.left} vs ${area.right}`)
      assert.equal(await s.execute(`return document.querySelector('.tv-rail')`), null)
      const y = Math.round(panel.top + panel.height / 2)
      const x = Math.round(panel.left)
      await dragOnce(s, { x, y }, { x: x + 200, y })
      await s.waitFor(`return !document.querySelector('.outline') && !!document.querySelector('.outline-edge')`)
      const edge = await s.execute(RECT('.outline-edge'))
      const ex = Math.round(edge.left + edge.width / 2)
      await dragOnce(s, { x: ex, y }, { x: ex - 70, y })
      await s.waitFor(`return document.querySelector('.outline')?.getBoundingClientRect().width === 160`)
    })
  })
})
