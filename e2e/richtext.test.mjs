// Rich-text (qd) documents in the real window: opening clean, typing, Ctrl+S, pictures pasted
// beside the document, find ranges, links in editing and reading, and untitled documents.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { createServer } from 'node:http'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { ACTIVE_TITLE, PNG, clipboardOffers, configDir, until, withApp, work, writeFile, WAIT_MS } from './harness.mjs'

const AREA = '.wang-engine-root [data-slate-editor]'
const DIRTY = `!!document.querySelector('.tv-tab--active .tv-tab-dirty')`
const TOASTS = `document.querySelector('.tv-toasts')?.textContent ?? ''`
const ALT = '\uE00A'
const END = '\uE010'
const CONTROL = '\uE009'

const opened = (s, text) =>
  s.waitFor(`return !!document.querySelector(arguments[0])?.textContent.includes(arguments[1])`, WAIT_MS, AREA, text)

// Pastes a picture file at the caret as WebKit hands a paste over: the paste event, then the
// input event that carries the data (a made-up input event cannot carry it, so it is set on it).
const PASTE_PICTURE = `
  const [css, b64, name] = arguments
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))
  const data = new DataTransfer()
  data.items.add(new File([bytes], name, { type: 'image/png' }))
  const area = document.querySelector(css)
  area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
  const input = new InputEvent('beforeinput', { inputType: 'insertFromPaste', bubbles: true, cancelable: true })
  Object.defineProperty(input, 'dataTransfer', { value: data })
  area.dispatchEvent(input)
  return true`

// Clicks the first link of the editor whose text is `text`, as the user would.
async function clickLink(s, text) {
  const rect = await s.execute(
    `const a = [...document.querySelectorAll(arguments[0] + ' a')].find((e) => e.textContent === arguments[1])
     const r = a.getBoundingClientRect(); return { x: Math.round(r.left + 4), y: Math.round(r.top + r.height / 2) }`,
    AREA,
    text,
  )
  await s.actions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, x: rect.x, y: rect.y }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
    },
  ])
}

const settle = (ms) => new Promise((r) => setTimeout(r, ms))

describe('rich-text engine', () => {
  it('opens clean, typing marks dirty, a pasted picture is stored beside the file and Ctrl+S writes once', async () => {
    const dir = join(work, 'rt-doc')
    const file = join(dir, 'doc.qd')
    writeFile(file, '<h1>Title</h1><p>Hello <strong>bo</strong>ld world</p>')
    await withApp([file], async (s) => {
      await opened(s, 'Hello')
      // The engine's own loading never counts as an edit (a window in which nothing may happen).
      await settle(800)
      assert.equal(await s.execute(`return ${DIRTY}`), false)

      await s.click(`${AREA} p`)
      await s.keys(CONTROL, END)
      await s.type(AREA, '!')
      await s.waitFor(`return ${DIRTY}`)

      await s.execute(PASTE_PICTURE, AREA, PNG.toString('base64'), 'shot.png')
      const src = await s.waitFor(
        `const img = document.querySelector(arguments[0] + ' img'); return img && img.getAttribute('src')`,
        WAIT_MS,
        AREA,
      )
      assert.match(src, new RegExp(`^asset://localhost${dir}/assets/img-[0-9a-f]{32}\\.png$`))

      await s.ctrlKey('s')
      await until(() => readFileSync(file, 'utf8').includes('./assets/img-'))
      const saved = readFileSync(file, 'utf8')
      assert.match(saved, /<img src="\.\/assets\/img-[0-9a-f]{32}\.png"/)
      assert.ok(saved.includes('world!'), saved)
      assert.ok(!saved.includes('asset://'), saved)
      const [picture] = readdirSync(join(dir, 'assets'))
      assert.deepEqual(readFileSync(join(dir, 'assets', picture)), PNG)
      await s.waitFor(`return !${DIRTY} && (${TOASTS}).includes('已保存')`)
      // One save: the same toast twice would carry a count (a window in which no second may come).
      await settle(500)
      assert.ok(!(await s.execute(`return ${TOASTS}`)).includes('×'))

      // Find draws ranges over the text, one across the bold and the plain part, and leaves the DOM alone.
      assert.equal(await s.execute(`return typeof CSS.highlights`), 'object')
      const TEXT_AND_MARKS = `const el = document.querySelector(arguments[0]); return [el.textContent, el.querySelectorAll('mark').length]`
      const before = await s.execute(TEXT_AND_MARKS, AREA)
      await s.ctrlKey('f')
      await s.type('[data-tv-search-panel] [data-tv-search="input"]', 'bold')
      await s.waitFor(`return CSS.highlights.get('tv-find')?.size === 1`)
      assert.equal(await s.execute(`return [...CSS.highlights.get('tv-find-cur')][0].toString()`), 'bold')
      assert.deepEqual(await s.execute(TEXT_AND_MARKS, AREA), before)
    })
  })

  it('follows no link while editing and opens a web link from reading through the main screen', async () => {
    const hits = []
    const server = createServer((req, res) => {
      hits.push(req.url)
      res.end('<title>page</title>ok')
    })
    await new Promise((r) => server.listen(0, '127.0.0.1', r))
    const url = `http://127.0.0.1:${server.address().port}/linked`
    const file = join(work, 'rt-links', 'links.qd')
    writeFile(file, `<p>See <a href="${url}" target="_blank">the page</a> and <a href="#far">below</a>.</p>`)
    try {
      await withApp([file], async (s) => {
        await opened(s, 'See')
        await clickLink(s, 'the page')
        // A window in which no request may reach the server.
        await settle(1500)
        assert.deepEqual(hits, [])

        await s.keys(ALT, 'r')
        await s.waitFor(`return document.querySelector('.wang-engine-root')?.classList.contains('mode-read')`)
        assert.equal(await s.execute(`return document.querySelector(arguments[0]).getAttribute('contenteditable')`, AREA), 'false')
        await clickLink(s, 'the page')
        await until(() => hits.length > 0)
        assert.deepEqual(hits.slice(0, 1), ['/linked'])
        // A link the application does not open says so.
        await s.execute(`document.querySelector(arguments[0] + ' a[href="#far"]').setAttribute('href', 'ftp://x'); return true`, AREA)
        await clickLink(s, 'below')
        await s.waitFor(`return (${TOASTS}).includes('应用内不跳转该链接：ftp://x')`)
      })
    } finally {
      server.close()
    }
  })

  it('stores a pasted picture whose name has no extension typed by its own bytes', async () => {
    const dir = join(work, 'rt-noext')
    const file = join(dir, 'doc.qd')
    writeFile(file, '<p>Hello world</p>')
    await withApp([file], async (s) => {
      await opened(s, 'Hello')
      await s.click(`${AREA} p`)
      await s.keys(CONTROL, END)
      await s.type(AREA, '!')
      // As the clipboard hands many pictures over: a made-up name without an extension.
      await s.execute(PASTE_PICTURE, AREA, PNG.toString('base64'), 'image')
      const src = await s.waitFor(
        `const img = document.querySelector(arguments[0] + ' img'); return img && img.getAttribute('src')`,
        WAIT_MS,
        AREA,
      )
      assert.match(src, new RegExp(`^asset://localhost${dir}/assets/img-[0-9a-f]{32}\\.png$`))
      assert.deepEqual(readdirSync(join(dir, 'assets')).map((name) => readFileSync(join(dir, 'assets', name))), [PNG])
    })
  })

  it('pastes a picture another program put on the clipboard beside the document', async () => {
    const dir = join(work, 'rt-paste')
    rmSync(dir, { recursive: true, force: true })
    const file = join(dir, 'doc.qd')
    writeFile(file, '<p>Hello world</p>')
    writeFile(join(work, 'rt-clip.png'), PNG)
    // xclip serves the picture, in the foreground, until it is stopped.
    const clip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'image/png', '-i', join(work, 'rt-clip.png')], { stdio: 'ignore' })
    try {
      await until(() => clipboardOffers('image/png'))
      await withApp([file], async (s) => {
        await opened(s, 'Hello')
        await s.click(`${AREA} p`)
        // Real keys: WebKitGTK's own paste event, which carries nothing for another program's picture.
        execFileSync('xdotool', ['key', '--delay', '80', 'ctrl+End', 'ctrl+v'])
        const src = await s.waitFor(
          `const img = document.querySelector(arguments[0] + ' img'); return img && img.getAttribute('src')`,
          WAIT_MS,
          AREA,
        )
        assert.match(src, new RegExp(`^asset://localhost${dir}/assets/img-[0-9a-f]{32}\\.png$`))
        await s.waitFor(`return ${DIRTY}`)
        // GTK hands the picture over decoded and encodes it again: the same 1×1 PNG, not the same bytes.
        const [picture] = readdirSync(join(dir, 'assets'))
        const stored = readFileSync(join(dir, 'assets', picture))
        assert.deepEqual([stored.subarray(0, 8), stored.readUInt32BE(16), stored.readUInt32BE(20)], [PNG.subarray(0, 8), 1, 1])
        assert.equal(await s.execute(`return document.querySelectorAll(arguments[0] + ' img').length`, AREA), 1)
      })
    } finally {
      clip.kill()
    }
  })

  it('refuses a picture in an untitled document and asks to save first', async () => {
    await withApp([], async (s) => {
      await s.waitFor(`return !!document.querySelector('[data-tv-action="file-menu"]')`)
      await s.click('[data-tv-action="file-menu"]')
      await s.click('[data-tv-kernel="qd"]')
      await s.waitFor(`return ${ACTIVE_TITLE} === '未命名.qd' && !!document.querySelector(arguments[0] + ' p')`, WAIT_MS, AREA)
      await s.click(`${AREA} p`)
      await s.execute(PASTE_PICTURE, AREA, PNG.toString('base64'), 'shot.png')
      await s.waitFor(`return (${TOASTS}).includes('请先保存文档（Ctrl+S），再粘贴/插入图片')`)
      assert.equal(await s.execute(`return document.querySelectorAll(arguments[0] + ' img').length`, AREA), 0)
    })
  })
  it('opens documents in shapes the editor does not take with every word, and the next tab still works', async () => {
    const dir = join(work, 'rt-shapes')
    writeFile(join(dir, 'assets', 'pic.png'), PNG)
    // Paragraphs inside an inline element failed the editor; blocks and a picture in a cell
    // failed it after the first paint; a nested item was dropped.
    const odd = join(dir, 'odd.qd')
    writeFile(
      odd,
      '<p>第一段 <a href="#sec">跳到第二节</a></p><span><p>行内之一</p><p>行内之二</p></span>' +
        '<table><tr><td>名称</td><td><blockquote>引用</blockquote><ul><li>格内列表</li></ul><img src="./assets/pic.png"></td></tr></table>' +
        '<ul><li>外层<ul><li>内层条目</li></ul></li></ul>' +
        Array.from({ length: 40 }, (_, i) => `<p>填充段落 ${i}</p>`).join('') +
        '<h2 id="sec">第二节</h2>' +
        Array.from({ length: 40 }, (_, i) => `<p>后续段落 ${i}</p>`).join('') +
        '<p>结尾</p>',
    )
    const next = join(dir, 'next.qd')
    // A table that comes first failed the editor's first caret.
    writeFile(next, '<table><tr><td>表格开头</td></tr></table><p>下一个文档</p>')
    const log = join(configDir, 'logs', 'renderer.log')
    rmSync(log, { force: true })
    await withApp([next, odd], async (s) => {
      await s.waitFor(`return ${ACTIVE_TITLE} === 'odd.qd'`)
      await opened(s, '结尾')
      const text = await s.execute(`return document.querySelector(arguments[0]).textContent`, AREA)
      for (const word of ['行内之一', '行内之二', '引用', '格内列表', '内层条目', '第二节'])
        assert.ok(text.includes(word), `${word} missing from ${text}`)
      await s.waitFor(`return !!document.querySelector(arguments[0] + ' td img')?.complete`, WAIT_MS, AREA)
      // A window in which no page error may be logged.
      await settle(800)
      assert.equal(existsSync(log) ? readFileSync(log, 'utf8') : '', '')
      assert.doesNotMatch(await s.execute(`return ${TOASTS}`), /界面出现错误/)

      // The anchor link scrolls its heading into view, in reading.
      await s.keys(ALT, 'r')
      await s.waitFor(`return document.querySelector('.wang-engine-root')?.classList.contains('mode-read')`)
      const top = `const h = [...document.querySelectorAll(arguments[0] + ' h2')].find((e) => e.textContent.includes('第二节'))
        const box = document.querySelector('.wang-engine-root .w-e-scroll').getBoundingClientRect()
        return Math.round(h.getBoundingClientRect().top - box.top)`
      assert.ok((await s.execute(top, AREA)) > 600)
      await clickLink(s, '跳到第二节')
      await s.waitFor(`const t = (() => { ${top} })(); return t >= 0 && t < 80`, WAIT_MS, AREA)

      // Pasted HTML is brought into the editor's shapes too: the nested item stays.
      await s.keys(ALT, 'e')
      await s.waitFor(`return document.querySelector('.wang-engine-root')?.classList.contains('mode-edit')`)
      await s.click(`${AREA} h2`)
      // A real paste: xclip serves the HTML, in the foreground, until it is stopped.
      writeFile(join(dir, 'paste.html'), '<ul><li>贴入外层<ul><li>贴入内层</li></ul></li></ul>')
      const clip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/html', '-i', join(dir, 'paste.html')], { stdio: 'ignore' })
      try {
        await until(() => clipboardOffers('text/html'))
        execFileSync('xdotool', ['key', '--delay', '80', 'ctrl+End', 'ctrl+v'])
        await s.waitFor(`const t = document.querySelector(arguments[0]).textContent; return t.includes('贴入外层') && t.includes('贴入内层')`, WAIT_MS, AREA)
      } finally {
        clip.kill()
      }

      await s.click('.tv-tab:not(.tv-tab--active)')
      await opened(s, '下一个文档')
    })
    assert.equal(existsSync(log) ? readFileSync(log, 'utf8') : '', '')
  })
})
