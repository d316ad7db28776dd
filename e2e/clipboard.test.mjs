// Copy as formatted text and copy image in the real window, read back from the X clipboard the
// way another program would (xclip).
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { PNG, SOURCE, withApp, work, writeFile, WAIT_MS } from './harness.mjs'

const TOASTS = `document.querySelector('.tv-toasts')?.textContent ?? ''`
// A 1 x 1 lossless WebP picture.
const WEBP = Buffer.from('UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==', 'base64')
const PNG_SIGNATURE = '89504e470d0a1a0a'

const clipboard = (target) => execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', target], { timeout: 5000 })
const targets = () => clipboard('TARGETS').toString().split('\n').filter(Boolean)

// Opens the editor menu at the middle of `css` as a right click does.
async function openMenu(s, css) {
  await s.execute(
    `const el = document.querySelector(arguments[0]); const r = el.getBoundingClientRect()
     const x = r.left + Math.min(40, r.width / 2), y = r.top + Math.min(20, r.height / 2)
     document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 }))
     return true`,
    css,
  )
  await s.waitFor(`return !!document.querySelector('.tv-editor-menu')`)
}

const ITEM = (label) => `[...document.querySelectorAll('.tv-editor-menu .tv-menu-item')].find((e) => e.textContent.includes(${JSON.stringify(label)}))`

// Moves the pointer onto a sub-menu's row so that it opens, then clicks the entry inside it.
async function chooseFromSub(s, group, label) {
  const rect = await s.execute(`const r = ${ITEM(group)}.getBoundingClientRect(); return { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) }`)
  await s.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, x: rect.x, y: rect.y }] }])
  await s.waitFor(`return !!document.querySelector('.tv-menu-sub')`)
  await s.click(`.tv-menu-sub .tv-menu-item:nth-child(${await s.execute(`return [...document.querySelectorAll('.tv-menu-sub .tv-menu-item')].findIndex((e) => e.textContent.includes(arguments[0])) + 1`, label)})`)
}

describe('clipboard', () => {
  it('copy for Zhihu puts HTML and its plain text on the clipboard', async () => {
    const file = join(work, 'clip', 'post.md')
    writeFile(file, '# Title\n\nHello **bold** text.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return !!document.querySelector(arguments[0])?.textContent.includes('Hello')`, WAIT_MS, SOURCE)
      await openMenu(s, SOURCE)
      await chooseFromSub(s, '复制', '复制为知乎')
      await s.waitFor(`return (${TOASTS}).includes('已复制为知乎格式')`)
      const offered = targets()
      assert.ok(offered.includes('text/html') && offered.includes('UTF8_STRING'), offered.join(' '))
      assert.equal(clipboard('UTF8_STRING').toString(), 'Title\n\nHello bold text.\n\n- one\n- two\n\na | b\n1 | 2')
      const html = clipboard('text/html').toString()
      // Headings one level down, the list and the table with its header row in the body.
      for (const part of ['<h2', '>Title</h2>', '<li', 'data-draft-type="table"', '<th']) assert.ok(html.includes(part), `${part} in ${html}`)
    })
  })

  it('copy for WeChat offers the same Chinese text on every text target', async () => {
    const file = join(work, 'clip', 'zh.md')
    writeFile(file, '# 标题\n\n第一页的正文，含“引号”与 emoji 😀。\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return !!document.querySelector(arguments[0])?.textContent.includes('第一页')`, WAIT_MS, SOURCE)
      await openMenu(s, SOURCE)
      await chooseFromSub(s, '复制', '复制为公众号')
      await s.waitFor(`return (${TOASTS}).includes('已复制为公众号格式')`)
      const text = '标题\n\n第一页的正文，含“引号”与 emoji 😀。'
      // The targets read as UTF-8 or as no charset at all (STRING is Latin-1, COMPOUND_TEXT ISO 2022).
      const textTargets = targets().filter((t) => /^(text\/plain|UTF8_STRING$)/.test(t))
      assert.ok(textTargets.includes('text/plain') && textTargets.includes('UTF8_STRING'), textTargets.join(' '))
      for (const target of textTargets) assert.equal(clipboard(target).toString(), text, target)
      assert.ok(clipboard('text/html').toString().includes('第一页的正文'))
    })
  })

  it('copy image puts a PNG on the clipboard: a WebP converted, a PNG as the same picture', async () => {
    const dir = join(work, 'clip-img')
    writeFile(join(dir, 'tiny.webp'), WEBP)
    writeFile(join(dir, 'tiny.png'), PNG)
    for (const [name, check] of [
      ['tiny.webp', (bytes) => assert.equal(bytes.subarray(0, 8).toString('hex'), PNG_SIGNATURE)],
      // The page hands the file's bytes over unchanged; GTK's clipboard offers the picture encoded
      // again (adding an sRGB chunk), so the same 1×1 PNG comes back, not the same bytes.
      ['tiny.png', (bytes) => assert.deepEqual([bytes.subarray(0, 8).toString('hex'), bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [PNG_SIGNATURE, 1, 1])],
    ]) {
      await withApp([join(dir, name)], async (s) => {
        const pane = '[data-tv-preview="image"]'
        await s.waitFor(`const img = document.querySelector(arguments[0] + ' img'); return !!img?.complete && img.naturalWidth > 0`, WAIT_MS, pane)
        await openMenu(s, `${pane} img`)
        await s.click(`.tv-editor-menu .tv-menu-item:nth-child(${await s.execute(`return [...document.querySelector('.tv-editor-menu').children].indexOf(${ITEM('复制图片')}) + 1`)})`)
        await s.waitFor(`return (${TOASTS}).includes('图片已复制到剪贴板')`)
        assert.ok(targets().includes('image/png'))
        check(clipboard('image/png'))
      })
    }
  })
})
