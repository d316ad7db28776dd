// The workspace journey: a real folder opened through the picker, worked on from the file tree
// (create, rename an open file, drag into a folder, delete to the trash, filter, sort), and the
// workspace back after a restart.
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { ACTIVE_PATH, ACTIVE_TEXT, CALL, configDir, confirmPicker, until, WAIT_MS, withApp, work, writeFile } from './harness.mjs'

// The trash of this run: GIO puts trashed files under the data home of the application.
const dataHome = join(work, 'data-workspace')
process.env.XDG_DATA_HOME = dataHome

const root = join(work, 'ws-journey')
writeFile(join(root, 'notes', 'a.md'), '# A\n')
writeFile(join(root, 'notes', 'b.md'), '# B\n')
writeFile(join(root, 'sub', 'x.txt'), 'x\n')
writeFile(join(root, 'readme.md'), '# Readme\n')

const CTRL = '\uE009'
const SHIFT = '\uE008'
const ENTER = '\uE007'
const DELETE = '\uE017'
const ESCAPE = '\uE00C'
const F2 = '\uE032'

const ROW_LIST = `[...document.querySelectorAll('.tv-filetree .row .name')].map((e) => e.textContent)`
const ROW_NAMES = `return ${ROW_LIST}`
// The names of the rows directly under the root.
const TOP_ROWS = `return [...document.querySelectorAll('.tv-filetree .row')]
  .filter((e) => e.dataset.path.slice(0, e.dataset.path.lastIndexOf('/')) === arguments[0])
  .map((e) => e.querySelector('.name').textContent).join()`
const ROW_CENTER = `
  const row = [...document.querySelectorAll('.tv-filetree .row')].find((e) => e.dataset.path === arguments[0])
  if (!row) return null
  const r = row.getBoundingClientRect()
  return { x: Math.round(r.left + 40), y: Math.round(r.top + r.height / 2) }`
const DIALOG_OPEN = `return !!document.querySelector('.tv-dialog-input')`

function click(s, at) {
  return s.actions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, x: at.x, y: at.y },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ])
}

// The context menu of the point: a right button pressed through WebDriver stays held for WebKit
// afterwards (later presses arrive as chords without pointerdown), so the menu's event is sent
// from the page at that point instead.
function contextMenuAt(s, at) {
  return s.execute(
    `const [x, y] = arguments
     document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 }))`,
    at.x,
    at.y,
  )
}

async function rowAt(s, path) {
  return s.waitFor(ROW_CENTER, WAIT_MS, path)
}

async function menuEntry(s, label) {
  await s.waitFor(`return [...document.querySelectorAll('.tree-menu .tv-menu-item')].some((e) => e.textContent.includes(arguments[0]))`, WAIT_MS, label)
  await s.execute(
    `[...document.querySelectorAll('.tree-menu .tv-menu-item')].find((e) => e.textContent.includes(arguments[0])).click()`,
    label,
  )
}

// Replaces the prefilled name of the open dialog and confirms with Enter.
async function answerDialog(s, name) {
  await s.waitFor(DIALOG_OPEN)
  await s.clear('.tv-dialog-input')
  await s.type('.tv-dialog-input', name + ENTER)
  await s.waitFor(`return !document.querySelector('.tv-dialog-mask')`)
}

describe('workspace', () => {
  it('opens a folder, creates, renames, moves, deletes, filters and sorts from the tree, and comes back', async () => {
    await withApp([], async (s) => {
      await s.keys(CTRL, SHIFT, 'O')
      await s.waitFor(`return document.querySelector('.fp-title')?.textContent === '打开工作区'`)
      await s.clear('.fp-path')
      await s.type('.fp-path', root + ENTER)
      await s.waitFor(`return document.querySelector('.fp-current')?.textContent.includes(arguments[0])`, WAIT_MS, root)
      await confirmPicker(s)
      await s.waitFor(`return document.querySelectorAll('.tv-filetree .row').length === 3`)
      assert.deepEqual(await s.execute(ROW_NAMES), ['notes', 'sub', 'readme.md'])
      assert.equal(await s.execute(`return document.querySelector('.ft-root-name').textContent`), 'ws-journey')

      // New file and new folder from the context menu of the empty area (the root).
      const body = await s.execute(`const r = document.querySelector('.tv-filetree .tree').getBoundingClientRect(); return { x: Math.round(r.left + 60), y: Math.round(r.bottom - 40) }`)
      await contextMenuAt(s, body)
      await menuEntry(s, '新建文件夹')
      await answerDialog(s, 'box')
      await contextMenuAt(s, body)
      await menuEntry(s, '新建文件')
      await s.waitFor(`return document.querySelector('.tv-dialog-input')?.value === '新建文档.md'`)
      await answerDialog(s, 'new.md')
      assert.ok(existsSync(join(root, 'box')))
      assert.ok(existsSync(join(root, 'new.md')))
      // A new file opens for editing.
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'new.md'))
      await s.waitFor(`return (${ROW_LIST}).join() === 'box,notes,sub,new.md,readme.md'`)

      // Rename the file open in the active tab: the tab follows.
      await click(s, await rowAt(s, join(root, 'readme.md')))
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'readme.md'))
      await s.keys(F2)
      await s.waitFor(`return document.querySelector('.tv-dialog-input')?.value === 'readme.md'`)
      await answerDialog(s, 'guide.md')
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(root, 'guide.md'))
      assert.ok(existsSync(join(root, 'guide.md')) && !existsSync(join(root, 'readme.md')))
      assert.equal(await s.execute(`return document.querySelector('.tv-tab--active .tv-tab-title').textContent`), 'guide.md')

      // Drag new.md onto the folder box: it moves on disk.
      const from = await rowAt(s, join(root, 'new.md'))
      const to = await rowAt(s, join(root, 'box'))
      await s.drag(from, to)
      await rowAt(s, join(root, 'box', 'new.md'))
      // Clicks in the 300 ms after a drop belong to the drop and are swallowed.
      await new Promise((r) => setTimeout(r, 400))
      assert.ok(existsSync(join(root, 'box', 'new.md')) && !existsSync(join(root, 'new.md')))

      // Delete guide.md: it goes to the trash of this run's data home.
      await click(s, await rowAt(s, join(root, 'guide.md')))
      await s.keys(DELETE)
      await s.waitFor(`return document.querySelector('.tv-dialog-message')?.textContent === '「guide.md」将移到回收站，确定删除？'`)
      await s.click('.tv-dialog .tv-btn--danger')
      await s.waitFor(`return !(${ROW_LIST}).includes('guide.md')`)
      assert.ok(!existsSync(join(root, 'guide.md')))
      assert.equal(readFileSync(join(dataHome, 'Trash', 'files', 'guide.md'), 'utf8'), '# Readme\n')

      // Filter: a file's folder comes along, opened.
      await click(s, body)
      await s.keys(SHIFT, 'F')
      await s.waitFor(`return document.activeElement?.classList.contains('ft-filter-input')`)
      await s.type('.ft-filter-input', 'x.t')
      await s.waitFor(`return (${ROW_LIST}).join() === 'sub,x.txt'`)
      await s.keys(ESCAPE)
      await s.waitFor(`return !document.querySelector('.ft-filter')`)

      // Sort by name, descending: folders still first.
      await s.click('[data-ft-tool="sort"]')
      await s.click('.ft-sort-menu [data-sort="name-desc"]')
      await s.waitFor(`${TOP_ROWS} === 'sub,notes,box'`, WAIT_MS, root)

      // The settings reach the disk before the window goes.
      const settingsFile = join(configDir, 'settings.json')
      await until(() => {
        const text = existsSync(settingsFile) ? readFileSync(settingsFile, 'utf8') : ''
        return text.includes('"name-desc"') && text.includes(root)
      })
      const saved = JSON.parse(readFileSync(settingsFile, 'utf8'))
      assert.equal(saved.lastWorkspace, root)
      assert.deepEqual(saved.recentWorkspaces, [root])
      assert.equal(saved.fileTreeSort, 'name-desc')
    })

    // After a restart the workspace is back: the sidebar starts hidden, and the welcome screen's
    // rail shows the workspace's tree, sorted as it was left.
    await withApp([], async (s) => {
      await s.waitFor(`return document.querySelectorAll('.desk-rail .tv-filetree .row').length > 0`)
      assert.equal(await s.execute(`return !!document.querySelector('.tv-sidebar')`), false)
      assert.equal(await s.execute(`return document.querySelector('.desk-rail .ft-root-name').textContent`), 'ws-journey')
      assert.equal(await s.execute(TOP_ROWS.replaceAll('.tv-filetree', '.desk-rail .tv-filetree'), root), 'sub,notes,box')
    })
  })

  // On Linux a name is bytes: a file whose name is not UTF-8 shows with a replacement
  // character, opens from the tree and goes to the trash like any other.
  it('opens and deletes a file whose name is not UTF-8', async () => {
    const odd = join(work, 'ws-bytes')
    writeFile(join(odd, 'ok.md'), 'fine\n')
    const bad = Buffer.concat([Buffer.from(odd + '/bad'), Buffer.from([0xff]), Buffer.from('.md')])
    writeFileSync(bad, 'bytes in the name\n')
    await withApp([], async (s) => {
      await s.keys(CTRL, SHIFT, 'O')
      await s.waitFor(`return document.querySelector('.fp-title')?.textContent === '打开工作区'`)
      await s.clear('.fp-path')
      await s.type('.fp-path', odd + ENTER)
      await s.waitFor(`return document.querySelector('.fp-current')?.textContent.includes(arguments[0])`, WAIT_MS, odd)
      await confirmPicker(s)
      await s.waitFor(`return document.querySelectorAll('.tv-filetree .row').length === 2`)
      assert.deepEqual((await s.execute(ROW_NAMES)).sort(), ['bad\uFFFD.md', 'ok.md'])
      const path = await s.execute(`return [...document.querySelectorAll('.tv-filetree .row')].find((e) => e.dataset.path.includes('bad')).dataset.path`)
      await click(s, await rowAt(s, path))
      await s.waitFor(`return ${ACTIVE_TEXT} === 'bytes in the name'`)
      assert.equal(await s.execute(`return document.querySelector('.tv-tab--active .tv-tab-title').textContent`), 'bad\uFFFD.md')
      const deleted = await s.execute(CALL, 'command', 'delete_entry', { path })
      assert.equal(deleted.ok, true, JSON.stringify(deleted))
      assert.equal(existsSync(bad), false)
      assert.deepEqual(readdirSync(odd), ['ok.md'])
    })
  })
})
