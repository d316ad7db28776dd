// The keyboard alone, with real X key presses (xdotool): the settings pickers, the file tree's
// keys after a click on a file, the keys through view changes, the caret of a new document and
// the pickers' name field.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { rmSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, describe, it } from 'node:test'
import { ACTIVE_PATH, ACTIVE_TEXT, CALL, configDir, withApp, work, writeFile, WAIT_MS } from './harness.mjs'
import { makePng } from './fixtures.mjs'
import { poll } from './webdriver.mjs'

const keys = (...names) => execFileSync('xdotool', ['key', '--delay', '80', ...names])
const type = (text) => execFileSync('xdotool', ['type', '--delay', '60', text])
const settingsFile = join(configDir, 'settings.json')
const F1 = '\uE031'
afterEach(() => rmSync(settingsFile, { force: true }))

// A setting as the host stores it, once it holds what `ok` accepts.
async function storedUntil(s, field, ok) {
  let value
  await poll(async () => ok((value = (await s.execute(CALL, 'command', 'get_settings', {})).value?.[field])), WAIT_MS, 200)
  if (!ok(value)) assert.fail(`${field} is ${JSON.stringify(value)}`)
  return value
}

describe('keyboard', () => {
  it('the settings selects and the font picker work by keys: Space opens, arrows move, Return chooses, typing filters', async () => {
    writeFile(settingsFile, JSON.stringify({ themeMode: 'dark' }))
    await withApp([], async (s) => {
      await s.waitFor(`return !document.querySelector('.tv-booting')`)
      await s.keys(F1)
      await s.waitFor(`return !!document.querySelector('.tv-settings-mask')`)
      const focusTrigger = (field) =>
        s.execute(`document.querySelector('[data-tv-field="' + arguments[0] + '"] .tv-pl-trigger').focus(); return true`, field)

      // "Follow system" is the first entry of the mode list.
      await focusTrigger('themeMode')
      keys('space')
      await s.waitFor(`return document.activeElement?.matches('.tv-ss-popup')`)
      keys('Home', 'Return')
      await s.waitFor(`return !document.querySelector('.tv-ss-popup')`)
      await storedUntil(s, 'themeMode', (v) => v === 'system')

      // The interface language: Down from Chinese is English.
      await focusTrigger('language')
      keys('space', 'Down', 'Return')
      await s.waitFor(`return document.documentElement.lang === 'en-US'`)
      assert.equal(await s.execute(`return document.activeElement?.closest('[data-tv-field]')?.dataset.tvField`), 'language')

      // The font picker's search field takes the typing.
      await focusTrigger('font')
      keys('space')
      await s.waitFor(`return document.activeElement?.matches('.tv-ff-search')`)
      type('dejavu')
      await s.waitFor(`return document.querySelector('.tv-ff-search')?.value === 'dejavu'`)
      await s.waitFor(`return document.querySelector('.tv-pl-option--hl')?.textContent.trim().startsWith('DejaVu')`)
      keys('Return')
      await storedUntil(s, 'fontFamily', (v) => v.includes('DejaVu'))
      await storedUntil(s, 'language', (v) => v === 'en-US')
    })
  })

  it('Right on a folder of the tree opens it and stays on it; the sibling key steps only from the document', async () => {
    const root = join(work, 'ws-keys')
    writeFile(join(root, 'folder', 'inner.md'), '# inner\n')
    writeFile(join(root, 'a.md'), '# A\n')
    writeFile(join(root, 'b.md'), '# B\n')
    writeFile(settingsFile, JSON.stringify({ lastWorkspace: root, editorMode: 'read' }))
    await withApp([join(root, 'a.md')], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'a.md'))
      if (!(await s.execute(`return !!document.querySelector('.tv-filetree')`))) await s.keys('\uE009', '\uE004')
      await s.waitFor(`return [...document.querySelectorAll('.tv-filetree .row')].some((r) => r.textContent.includes('folder'))`)
      await s.execute(`document.querySelector('.tv-filetree [role="tree"]').focus(); return true`)
      keys('Up')
      await s.waitFor(`return document.activeElement?.closest('[role="tree"]') && document.querySelector('.tv-filetree [aria-selected="true"]')?.textContent.includes('folder')`)
      keys('Right')
      await s.waitFor(`return [...document.querySelectorAll('.tv-filetree .row')].some((r) => r.textContent.includes('inner.md'))`)
      assert.equal(await s.execute(`return ${ACTIVE_PATH}`), join(root, 'a.md'))

      // From the document the same key steps to the next file.
      await s.execute(`document.querySelector('.read-scroll')?.focus(); return true`)
      keys('Right')
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'b.md'))
    })
  })

  it('after a click on a file the tree keeps the keys, in the reading view, the source view and a preview', async () => {
    const root = join(work, 'ws-click')
    writeFile(join(root, 'folder', 'inner.md'), '# inner\n')
    writeFile(join(root, 'a.md'), '# A\n')
    writeFile(join(root, 'b.md'), '# B\n')
    writeFile(join(root, 'c.html'), '<p>C</p>\n')
    writeFile(join(root, 'd.png'), makePng(20, 10, [0, 0, 200]))
    writeFile(settingsFile, JSON.stringify({ lastWorkspace: root, editorMode: 'read' }))
    await withApp([join(root, 'a.md')], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'a.md'))
      if (!(await s.execute(`return !!document.querySelector('.tv-filetree')`))) await s.keys('\uE009', '\uE004')
      const selected = `return document.querySelector('.tv-filetree [aria-selected="true"]')?.dataset.path`
      // Each file, what shows once it is open, and the row above it.
      const cases = [
        ['b.md', `.read-scroll h1`, 'a.md'],
        ['c.html', `.tv-code-engine .cm-content`, 'b.md'],
        ['d.png', `.tv-preview-host img`, 'c.html'],
      ]
      for (const [name, shown, above] of cases) {
        await s.click(`.tv-filetree .row[data-path="${join(root, name)}"]`)
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0] && !!document.querySelector(arguments[1])`, WAIT_MS, join(root, name), shown)
        keys('Up')
        const moved = await poll(async () => {
          const path = await s.execute(selected)
          return path !== join(root, name) && path
        })
        assert.equal(moved, join(root, above), `Up after a click on ${name}`)
        assert.deepEqual(await s.execute(`return [${ACTIVE_PATH}, !!document.activeElement?.closest('.tv-filetree')]`), [join(root, name), true], name)
      }
      // Up to the folder, and Right opens it instead of stepping to another document.
      keys('Up', 'Up', 'Up')
      await s.waitFor(`${selected}?.endsWith('/folder')`)
      keys('Right')
      await s.waitFor(`return !!document.querySelector('.tv-filetree .row[data-path$="inner.md"]')`)
      assert.equal(await s.execute(`return ${ACTIVE_PATH}`), join(root, 'd.png'))
    })
  })

  it('after Alt+R then Alt+E the editor has the keys, and the reading view has them between', async () => {
    const file = join(work, 'modes.md')
    writeFile(file, '# Modes\n')
    writeFile(settingsFile, JSON.stringify({ editorMode: 'edit' }))
    await withApp([file], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
      await s.click('.engine-root .cm-content')
      const editorFocused = `return !!document.activeElement?.closest('.engine-root .cm-content')`
      await s.waitFor(editorFocused)
      keys('alt+r')
      await s.waitFor(`return document.activeElement?.matches('.read-scroll')`)
      keys('alt+e')
      await s.waitFor(editorFocused)
      keys('ctrl+End')
      type('typed')
      await s.waitFor(`return (${ACTIVE_TEXT}).includes('Modestyped')`)
    })
  })

  it('the first Ctrl+N of a session keeps the keys typed at once', async () => {
    await withApp([], async (s) => {
      await s.waitFor(`return !document.querySelector('.tv-booting')`)
      // One xdotool run: the typing follows the key at once.
      execFileSync('xdotool', ['key', 'ctrl+n', 'type', '--delay', '40', 'typed at once'])
      const text = await poll(async () => {
        const shown = await s.execute(`return ${ACTIVE_TEXT} ?? ''`)
        return shown.endsWith('once') && shown
      })
      assert.equal(text, 'typed at once')
      // The caret is in the new document's editor.
      assert.equal(await s.execute(`return !!document.activeElement?.closest('.tv-engine-host .cm-content')`), true)
    })
  })

  it('the keys typed as the Open File picker opens replace its path field', async () => {
    const folder = join(work, 'keys')
    writeFile(join(folder, 'opened.md'), '# Opened\n')
    await withApp([], async (s) => {
      await s.waitFor(`return !document.querySelector('.tv-booting')`)
      keys('ctrl+o')
      type(folder)
      await s.waitFor(`return document.querySelector('.fp-path')?.value === arguments[0]`, WAIT_MS, folder)
      keys('Return')
      await s.waitFor(`return [...document.querySelectorAll('.fp-row')].some((r) => r.textContent.includes('opened.md'))`)
    })
  })
})
