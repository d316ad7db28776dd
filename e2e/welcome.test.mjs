// The welcome screens in the real window: the desk with the last document, the workspace's
// figures and new documents from its tiles and from Ctrl+N; the classic screen in a small window;
// and the floating mascot with its bubble over an open document.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, rmSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, describe, it } from 'node:test'
import { ACTIVE_TEXT, TABS, configDir, withApp, work, writeFile, WAIT_MS } from './harness.mjs'

const settingsFile = join(configDir, 'settings.json')
const root = join(work, 'desk-ws')
const last = join(root, 'notes', 'plan.md')
writeFile(last, '# 季度计划\n\n第一步整理资料。第二步写提纲。\n')
writeFile(join(root, 'notes', 'b.md'), '# B\n')
writeFile(join(root, 'src', 'app.py'), 'print(1)\n')
writeFile(join(root, 'logo.png'), 'png')

function presetSettings(extra = {}) {
  writeFile(
    settingsFile,
    JSON.stringify({
      lastWorkspace: root,
      recentWorkspaces: [root],
      recentFiles: [{ path: last, openedAtMs: Date.now() - 5 * 60_000 }],
      ...extra,
    }),
  )
}

const resize = (s, width, height) => s.driver.request('POST', `/session/${s.id}/window/rect`, { width, height })
const LAYOUT = `return document.querySelector('[data-tv-welcome]')?.dataset.tvWelcome`
const text = (css) => `return document.querySelector('${css}')?.textContent.replace(/\\s+/g, ' ').trim() ?? ''`
const today = new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: 'numeric', day: 'numeric' }).format(new Date())

afterEach(() => rmSync(settingsFile, { force: true }))

describe('welcome', () => {
  it('the desk continues the last document, counts the workspace and creates from tiles and Ctrl+N', async () => {
    presetSettings()
    await withApp([], async (s) => {
      await resize(s, 1400, 900)
      await s.waitFor(`${LAYOUT} === 'desk'`)
      // The last document's excerpt and heading come from the file itself.
      await s.waitFor(`return document.querySelector('[data-tv-excerpt]')?.textContent.includes('第一步整理资料')`)
      assert.equal(await s.execute(text('.paper-title')), '季度计划')
      assert.equal(await s.execute(text('[data-tv-continue]')), '继续写作')
      // Four files: two Markdown, one code, one other.
      await s.waitFor(`return document.querySelector('[data-tv-ws-figures]')?.textContent.includes('4')`)
      assert.match(await s.execute(text('[data-tv-ws-figures]')), /^4 个文件 · /)
      assert.deepEqual(
        await s.execute(`return [...document.querySelectorAll('.ws-legend li')].map((e) => e.textContent.trim())`),
        ['Markdown 2', '代码 1', '其他 1'],
      )
      assert.equal(await s.execute(text('[data-tv-streak]')), '连续 1 天有改动')

      // The template tile offers the note and the plan; the note carries today's date.
      await s.click('[data-tv-tile="tpl"]')
      await s.waitFor(`return document.querySelectorAll('.tv-menu [data-tv-item]').length === 2`)
      assert.deepEqual(
        await s.execute(`return [...document.querySelectorAll('.tv-menu [data-tv-item]')].map((e) => e.textContent.trim())`),
        ['笔记模板', '方案骨架'],
      )
      await s.click('.tv-menu [data-tv-item="note"]')
      await s.waitFor(`return ${TABS} === 1`)
      await s.waitFor(`return (${ACTIVE_TEXT})?.includes(arguments[0])`, WAIT_MS, `日期：${today}`)
      assert.ok((await s.execute(`return ${ACTIVE_TEXT}`)).startsWith('# 笔记标题'))

      // Ctrl+N: a second document, from the blank template.
      await s.ctrlKey('n')
      await s.waitFor(`return ${TABS} === 2`)
      await s.waitFor(`return [...document.querySelectorAll('.tv-toast')].some((e) => e.textContent.includes('已按「空白文档」新建'))`)
    })
  })

  it('a small window shows the classic screen with every template and the recent file', async () => {
    presetSettings()
    await withApp([], async (s) => {
      await resize(s, 900, 600)
      await s.waitFor(`${LAYOUT} === 'classic'`)
      assert.deepEqual(
        await s.execute(`return [...document.querySelectorAll('[data-tv-template]')].map((e) => e.textContent.trim())`),
        ['空白文档', '笔记模板', '方案骨架'],
      )
      assert.equal(await s.execute(text('.tv-welcome-recent-name')), 'plan.md')
      await s.click('.tv-welcome-recent-row')
      await s.waitFor(`return (${ACTIVE_TEXT})?.includes('第一步整理资料')`)
    })
  })

  it('the floating cat over an open document answers a click with its bubble', async () => {
    presetSettings()
    await withApp([last], async (s) => {
      await resize(s, 1280, 800)
      await s.waitFor(`return !!document.querySelector('.desk-pet.is-float .pet-dock.is-in')`)
      // The cat reacts 620 ms after its entrance.
      await new Promise((r) => setTimeout(r, 800))
      await s.click('.desk-pet.is-float .pet-hit')
      await s.waitFor(`return document.querySelector('[data-tv-pet-bubble]')?.textContent.trim().length > 0`)
      const shot = join(work, 'pet-float.png')
      execFileSync('import', ['-window', 'root', shot])
      assert.ok(existsSync(shot) && statSync(shot).size > 10_000)
      // The bubble and the cat are drawn: the cat's corner is not a flat colour.
      const box = await s.execute(`
        const r = document.querySelector('[data-tv-pet-bubble]').getBoundingClientRect()
        const c = document.querySelector('.pet-hit').getBoundingClientRect()
        return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(c.right - r.left), h: Math.round(c.bottom - r.top) }`)
      // The undecorated window's page starts at the window's own corner on the screen.
      const win = await s.windowRect()
      const crop = `${box.w}x${box.h}+${win.x + box.x}+${win.y + box.y}`
      const colours = execFileSync('convert', [shot, '-crop', crop, '-unique-colors', 'txt:-'])
        .toString()
        .split('\n').length
      assert.ok(colours > 50, `only ${colours} colours where the cat and its bubble should be`)
    })
  })
})
