// The file tree as a screen reader sees it: the accessibility tree of the real window, read over
// AT-SPI (pyatspi) from the accessibility bus of the journey's session bus.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { PNG, configDir, until as untilHere, withApp, work, writeFile, WAIT_MS } from './harness.mjs'
import { Driver, poll } from './webdriver.mjs'

const CTRL = '\uE009'
const TAB = '\uE004'
const RIGHT = '\uE014'
const ALT = '\uE00A'
const here = new URL('.', import.meta.url).pathname

const root = join(work, 'ws-a11y')
writeFile(join(root, 'notes', 'a.md'), '# A\n')
writeFile(join(root, 'readme.md'), '# Readme\n')
// The search panel's and the previews' workspace.
const other = join(work, 'ws-a11y-find')
writeFile(join(other, 'find.md'), 'one needle\nno\nneedle two\n')
writeFile(join(other, 'cat.png'), PNG)
writeFile(join(other, 'plan.qd'), '<p>rich words</p>')

// The accessibility bus of this journey's session bus, with its socket in a folder of its own:
// without a runtime folder every bus of the user shares one socket path, and another session's
// bus that ends takes it away.
let busLauncher
let busHome
async function startAccessibilityBus() {
  busHome = mkdtempSync(join(work, 'a11y-'))
  const env = { ...process.env, XDG_RUNTIME_DIR: busHome, XDG_CACHE_HOME: busHome }
  busLauncher = spawn('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env, stdio: 'ignore' })
  const socket = () => existsSync(join(busHome, 'at-spi')) && readdirSync(join(busHome, 'at-spi')).length > 0
  await untilHere(socket)
  assert.ok(socket(), 'the accessibility bus did not start')
}

// The other journeys run with the accessibility bridge off; this one's application has it on.
let a11y
before(async () => {
  await startAccessibilityBus()
  const env = { ...process.env }
  delete env.NO_AT_BRIDGE
  a11y = await Driver.start(env)
})
after(async () => {
  await a11y?.stop()
  busLauncher?.kill()
  rmSync(join(configDir, 'settings.json'), { force: true })
  if (busHome) rmSync(busHome, { recursive: true, force: true })
})

// The accessibles of the given roles (by default the tree and its items) as AT-SPI reports them.
const seen = (roles) =>
  JSON.parse(execFileSync('/usr/bin/python3', [join(here, 'a11y_tree.py'), 'tovrin', ...(roles ? [roles] : [])], { timeout: 20000 }).toString())

// A read that fails (an object the tree named went away while it was walked) is read again.
async function until(check, timeoutMs = WAIT_MS, roles) {
  let last
  if (await poll(() => check((last = seen(roles))), timeoutMs, 300)) return last
  assert.fail(`not seen in time: ${JSON.stringify(last)}`)
}

const item = (nodes, name) => nodes.find((n) => n.role === 'tree item' && n.name === name)

describe('accessibility', () => {
  it('shows the file tree and its rows with their roles, levels and expanded state, and Tab reaches it', async () => {
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ lastWorkspace: root }))
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return !document.querySelector('.tv-booting')`)
        await s.keys(CTRL, TAB)
        await s.waitFor(`return document.querySelectorAll('.tv-filetree .row').length === 2`)

        const first = await until((n) => !!item(n, 'readme.md'))
        assert.deepEqual(
          first.map((n) => [n.role, n.name, n.level]),
          [
            ['tree', 'ws-a11y', null],
            ['tree item', 'notes', '1'],
            ['tree item', 'readme.md', '1'],
          ],
        )
        assert.deepEqual([item(first, 'notes').expandable, item(first, 'notes').expanded], [true, false])
        assert.equal(item(first, 'readme.md').expandable, false)
        assert.equal(first[0].focusable, true)

        // Tab alone, from the start of the window, reaches the tree; the focus selects its first row.
        await s.execute(`document.activeElement?.blur(); return true`)
        let reached = false
        for (let i = 0; i < 40 && !reached; i++) {
          await s.keys(TAB)
          reached = await s.execute(`return document.activeElement?.getAttribute('role') === 'tree'`)
        }
        assert.ok(reached, 'Tab never reached the tree')
        const focused = await until((n) => item(n, 'notes')?.selected === true)
        assert.ok(focused.some((n) => n.focused), JSON.stringify(focused))

        // The arrow opens the folder at once: the row is expanded and its child appears one level down.
        await s.keys(RIGHT)
        const opened = await until((n) => !!item(n, 'a.md'))
        assert.equal(item(opened, 'notes').expanded, true)
        assert.equal(item(opened, 'a.md').level, '2')
      },
      { via: a11y },
    )
  })

  const F1 = '\uE031'
  const SHIFT = '\uE008'
  const named = (nodes, role) => nodes.filter((n) => n.role === role).map((n) => n.name)

  it('reads the search panel as a named dialog whose results are a list of named items with a live count', async () => {
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ lastWorkspace: other }))
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return !document.querySelector('.tv-booting')`)
        await s.keys(CTRL, 'p')
        await s.waitFor(`return !!document.querySelector('[data-tv-search="input"]')`)
        await s.type('[data-tv-search="input"]', 'needle')
        const roles = 'dialog,entry,toggle button,push button,list box,panel,list item,status bar'
        const nodes = await until((n) => n.filter((x) => x.role === 'list item' && x.name.startsWith('第')).length === 2, WAIT_MS, roles)
        const panel = nodes.slice(nodes.findIndex((n) => n.role === 'dialog' && n.name === '在工作区中搜索'))
        assert.ok(panel.length > 0, JSON.stringify(nodes))
        assert.deepEqual(named(panel, 'toggle button'), ['区分大小写', '正则表达式', '仅 Markdown'])
        assert.deepEqual(named(panel, 'entry'), ['全局搜索文件内容…'])
        assert.ok(named(panel, 'push button').includes('关闭'))
        assert.deepEqual(named(panel, 'list box'), ['搜索结果'])
        assert.ok(named(panel, 'panel').includes('find.md'))
        assert.deepEqual(
          panel.filter((n) => n.role === 'list item').map((n) => [n.name, n.selected]),
          [
            ['第 1 行：one needle', true],
            ['第 3 行：needle two', false],
          ],
        )
        assert.ok(panel.some((n) => n.role === 'status bar' && n.live === 'polite'), JSON.stringify(panel))
      },
      { via: a11y },
    )
  })

  it('names the settings dialog’s hint buttons after what they explain, the Word dialog’s close button and a previewed picture', async () => {
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ lastWorkspace: other }))
    await withApp(
      [join(other, 'cat.png')],
      async (s) => {
        const picture = await until((n) => n.some((x) => x.role === 'image' && x.name === 'cat.png'), WAIT_MS, 'image')
        assert.ok(picture.length > 0)

        await s.keys(F1)
        await s.waitFor(`return !!document.querySelector('.tv-settings-mask')`)
        const settings = await until((n) => n.some((x) => x.role === 'dialog' && x.name === '设置'), WAIT_MS, 'dialog,push button')
        const hints = named(settings, 'push button').filter((name) => name.startsWith('查看说明'))
        assert.deepEqual(hints.slice(0, 3), ['查看说明：配色', '查看说明：预览主题', '查看说明：内容版式（编辑 / 阅读）'])
        assert.equal(new Set(hints).size, hints.length, JSON.stringify(hints))
        await s.keys(F1)
        await s.waitFor(`return !document.querySelector('.tv-settings-mask')`)

        await s.keys(CTRL, SHIFT, 'm')
        await s.waitFor(`return !!document.querySelector('.tv-wc')`)
        const word = await until((n) => n.some((x) => x.role === 'dialog' && x.name !== '设置'), WAIT_MS, 'dialog,push button')
        const dialog = word.slice(word.findIndex((x) => x.role === 'dialog'))
        assert.ok(named(dialog, 'push button').includes('关闭'), JSON.stringify(dialog))
        assert.ok(named(dialog, 'push button').includes('选择或拖入 Word 文件'), JSON.stringify(dialog))
        assert.ok(!named(word, 'push button').includes('×'), JSON.stringify(word))
      },
      { via: a11y },
    )
  })

  it('names every button of the rich-text toolbar and the editing area after the document', async () => {
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ lastWorkspace: other }))
    await withApp(
      [join(other, 'plan.qd')],
      async (s) => {
        await s.waitFor(`return !!document.querySelector('[data-slate-editor]')`)
        await s.keys(ALT, 'e')
        await s.waitFor(`return !!document.querySelector('.wang-bar:not(.wang-bar--hidden) [data-menu-key="bold"]')`)
        const nodes = await until((n) => n.some((x) => x.role === 'entry' && x.name === 'plan.qd — 富文本编辑区'), WAIT_MS, 'push button,entry')
        const buttons = nodes.filter((n) => n.role === 'push button')
        assert.ok(buttons.length >= 20, JSON.stringify(buttons))
        assert.deepEqual(buttons.filter((n) => !n.name.trim()), [])
        assert.ok(named(nodes, 'push button').includes('粗体'), JSON.stringify(buttons))
      },
      { via: a11y },
    )
  })
})
