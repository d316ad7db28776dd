// File previews and the HTML and SVG frames in the real window: what each pane draws, the live
// preview documents on disk, the frame's messages, and what a previewed document cannot reach.
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, truncateSync } from 'node:fs'
import { createServer } from 'node:http'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { ACTIVE_PATH, CALL, GBK_HEX, GBK_TEXT, configDir, runToEnd, until, withApp, work, writeFile, WAIT_MS } from './harness.mjs'
import { makeBombXlsx, makeDocx, makeLongXlsx, makePdf, makePng, makeXlsx } from './fixtures.mjs'
import { Driver, poll } from './webdriver.mjs'

const LEFT = '\uE012'
const END = '\uE010'
const CONTROL = '\uE009'
const ALT = '\uE00A'
// HTML and SVG documents open as source; Alt+W shows the split view.
async function showSplit(s, path) {
  await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, path)
  await s.waitFor(`return !!document.querySelector('.tv-code-engine .cm-content')`)
  await s.keys(ALT, 'w')
}
const previewFiles = () => (existsSync(join(configDir, 'preview')) ? readdirSync(join(configDir, 'preview')).sort() : [])
const TOASTS = `[...document.querySelectorAll('.tv-toast')].map((e) => e.textContent.trim()).join('|')`

// A local server that a previewed document must never reach; `served` counts its answers.
async function countingServer() {
  const server = createServer((req, res) => {
    server.served++
    res.setHeader('Access-Control-Allow-Origin', '*')
    res.end('net')
  })
  server.served = 0
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  return server
}

describe('file previews', () => {
  it('draws a Word file, a workbook with its sheet tabs, a PDF and a picture', async () => {
    const dir = join(work, 'previews')
    const docx = join(dir, 'letter.docx')
    const xlsx = join(dir, 'stock.xlsx')
    const pdf = join(dir, 'three.pdf')
    const png = join(dir, 'red.png')
    writeFile(docx, await makeDocx(['Hello Tovrin', 'A second paragraph']))
    writeFile(xlsx, makeXlsx({ Fruit: [['Name', 'Qty'], ['apple', 3]], Veg: [['leek', 7]] }))
    writeFile(pdf, makePdf(3))
    writeFile(png, makePng(40, 20, [200, 30, 30]))
    await withApp([docx, xlsx, pdf, png], async (s) => {
      const activate = async (path) => {
        await s.execute(`document.querySelector(arguments[0]).click(); return true`, `.tv-tab[data-tip="${path}"]`)
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, path)
      }

      // The picture (the last tab opened) fits the pane; a wheel step goes on from the fitted zoom.
      await s.waitFor(`return document.querySelector('.tv-image')?.naturalWidth === 40 && !document.querySelector('.tv-image-note')`)
      const zoom = await s.execute(`
        const img = document.querySelector('.tv-image')
        const fitted = Math.round(Math.min(img.clientWidth / 40, img.clientHeight / 20) * 100)
        document.querySelector('.tv-image-stage').dispatchEvent(new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true }))
        return new Promise((r) => requestAnimationFrame(() => r({ fitted, now: Number(img.dataset.tvZoom) })))`)
      assert.ok(zoom.fitted > 300, JSON.stringify(zoom))
      assert.equal(zoom.now, Math.min(20000, Math.round(zoom.fitted * 1.25)))

      await activate(pdf)
      await s.waitFor(`return document.querySelector('.tv-pdf-total')?.textContent === '/ 3'`)
      // The first page is drawn (blue box on white) and far pages are not.
      const ink = await s.waitFor(
        `const c = document.querySelector('[data-tv-page="1"] canvas')
        if (!c) return null
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
        let blue = 0, dark = 0
        for (let i = 0; i < d.length; i += 4) {
          if (d[i + 2] > 200 && d[i] < 60) blue++
          if (d[i] < 80 && d[i + 1] < 80 && d[i + 2] < 80) dark++
        }
        return blue && dark ? { blue, dark } : null`,
      )
      assert.ok(ink.blue > 1000 && ink.dark > 50, JSON.stringify(ink))
      const fit = await s.execute(`return document.querySelector('[data-tv-action="pdf-zoom-value"]').textContent.trim()`)
      assert.equal(fit, '适应宽度')
      const width1 = await s.execute(`return document.querySelector('[data-tv-page="1"]').offsetWidth`)
      await s.click('[data-tv-action="pdf-zoom-out"]')
      const stepped = await s.waitFor(`const v = document.querySelector('[data-tv-action="pdf-zoom-value"]').textContent.trim(); return v.endsWith('%') && v`)
      assert.equal(Number.parseInt(stepped), Math.round((width1 / 420) * 100) - 10)

      await activate(xlsx)
      await s.waitFor(`return document.querySelector('.tv-sheet-table td')?.textContent === 'Name'`)
      assert.deepEqual(await s.execute(`return [...document.querySelectorAll('.tv-sheet-tab')].map((b) => b.textContent.trim())`), ['Fruit', 'Veg'])
      await s.click('.tv-sheet-tab:nth-child(2)')
      await s.waitFor(`return document.querySelector('.tv-sheet-table td')?.textContent === 'leek'`)
      assert.equal(await s.execute(`return document.querySelector('.tv-sheet-table [contenteditable]')`), null)

      await activate(docx)
      const text = await s.waitFor(`return document.querySelector('.tv-docx-body section.docx')?.textContent`)
      assert.match(text, /Hello Tovrin\s*A second paragraph/)
    })
  })

  it('reads a workbook beyond what the pane shows off the page\'s thread, says so, and draws only the rows in view', async () => {
    const dir = join(work, 'previews-long')
    const long = join(dir, 'long.xlsx')
    writeFile(long, await makeLongXlsx(150000))
    await withApp([], async (s) => {
      // The workers the page starts, by script address.
      await s.execute(`
        window.__workers = []
        const Worker0 = window.Worker
        window.Worker = class extends Worker0 { constructor(url, options) { super(url, options); window.__workers.push(String(url)) } }
        return true`)
      assert.equal((await runToEnd([long], dir)).code, 0)
      const note = await s.waitFor(`return document.querySelector('.tv-sheet-note')?.textContent`, 60000)
      assert.equal(note, '此表共 150,000 行、3 列，预览只显示前 100,000 行、3 列；完整内容请用系统默认程序打开')
      const seen = await s.execute(`
        const table = document.querySelector('.tv-sheet-table')
        const rows = () => [...table.querySelectorAll('tr[data-tv-row]')].map((r) => Number(r.dataset.tvRow))
        const first = rows()
        table.scrollTop = table.scrollHeight
        table.dispatchEvent(new Event('scroll'))
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
        const last = [...table.querySelectorAll('tr[data-tv-row]')].at(-1)
        const inView = last.getBoundingClientRect().bottom <= table.getBoundingClientRect().bottom + 1
        return { first, end: rows(), lastText: last.textContent, inView, workers: window.__workers }`)
      assert.equal(seen.first[0], 1)
      assert.ok(seen.first.length < 200 && seen.end.length < 200, JSON.stringify([seen.first.length, seen.end.length]))
      assert.equal(seen.end.at(-1), 99999)
      assert.equal(seen.lastText, '10000090reorder')
      assert.ok(seen.inView, 'the last row is in view at the end of the table')
      assert.equal(seen.workers.length, 1)
      assert.match(seen.workers[0], /sheet\.worker/)
    })
  })

  it('refuses a zip bomb named .xlsx with the pane\'s text, and the window goes on to draw a workbook', async () => {
    const dir = join(work, 'previews-bomb')
    const good = join(dir, 'good.xlsx')
    const bomb = join(dir, 'bomb.xlsx')
    writeFile(good, makeXlsx({ Fruit: [['Name', 'Qty']] }))
    writeFile(bomb, await makeBombXlsx())
    await withApp([good, bomb], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, bomb)
      const failed = await s.waitFor(`return document.querySelector('.tv-sheet-preview[data-tv-status="error"] .tv-preview-status--error')?.innerText.trim()`)
      assert.equal(failed, '预览失败：该表格文件解压后过大（超过文件本身的 100 倍或 256 MB），为安全起见不予预览\n可在文件树中右键用系统默认程序打开')
      await s.execute(`document.querySelector(arguments[0]).click(); return true`, `.tv-tab[data-tip="${good}"]`)
      await s.waitFor(`return document.querySelector('.tv-sheet-table td')?.textContent === 'Name'`)
    })
  })

  it('refuses a file over 32 MiB without reading it', async () => {
    const dir = join(work, 'previews-large')
    const big = join(dir, 'huge.pdf')
    writeFile(big, Buffer.alloc(0))
    truncateSync(big, 32 * 1024 * 1024 + 1)
    await withApp([], async (s) => {
      await s.execute(`
        window.__reads = []
        const fetch0 = window.fetch
        window.fetch = (url, ...rest) => { window.__reads.push(String(url)); return fetch0(url, ...rest) }
        return true`)
      assert.equal((await runToEnd([big], dir)).code, 0)
      const shown = await s.waitFor(`return document.querySelector('.tv-pdf-preview .tv-preview-status--error')?.textContent`)
      assert.match(shown, /文件过大（超过 32MB），无法预览/)
      assert.deepEqual(await s.execute('return window.__reads.filter((u) => u.includes("huge.pdf"))'), [])
    })
  })
})

describe('HTML and SVG frames', () => {
  it('shows a page without a charset and a GBK page that declares gbk with their own text', async () => {
    const dir = join(work, 'charsets')
    const pages = [
      [join(dir, 'plain.html'), Buffer.from('<p id="t">第一页</p>\n')],
      [join(dir, 'gbk.html'), Buffer.concat([Buffer.from('<html><head><meta charset="gbk"></head><body><p id="t">'), Buffer.from(GBK_HEX, 'hex'), Buffer.from('</p></body></html>\n')])],
    ]
    for (const [path, bytes] of pages) writeFile(path, bytes)
    for (const [path, expected] of [[pages[0][0], '第一页'], [pages[1][0], GBK_TEXT]]) {
      await withApp([path], async (s) => {
        await showSplit(s, path)
        await s.waitFor(`return !!document.querySelector('.tv-html-frame iframe')?.getAttribute('src')`)
        await s.frame('.tv-html-frame iframe')
        await s.waitFor(`return !!document.getElementById('t')`)
        assert.equal(await s.execute(`return document.getElementById('t').textContent`), expected)
        await s.topFrame()
      })
    }
  })

  it('writes one live preview document, handles keys, anchors and links in the frame, and removes it on close', async () => {
    const dir = join(work, 'site')
    const page = join(dir, 'page.html')
    writeFile(join(dir, 'pic.png'), makePng(30, 10, [0, 128, 0]))
    writeFile(
      page,
      '<!doctype html><html><head><title>P</title></head><body>\n' +
        '<input id="field" value="abc"><p><a id="top" href="#">top</a> <a id="jump" href="#far">jump</a> ' +
        '<a id="other" href="other.html">other</a></p><img id="pic" src="pic.png">\n' +
        '<div style="height:3000px"></div><h2 id="far">Far</h2>\n</body></html>\n',
    )
    await withApp([page], async (s) => {
      await showSplit(s, page)
      await s.waitFor(`return document.querySelector('.tv-html-frame iframe')?.getAttribute('src')?.endsWith('/p-page-1.html')`)
      assert.deepEqual(previewFiles(), ['p-page-1.html'])
      await s.execute(`window.__frameMsgs = []; addEventListener('message', (e) => window.__frameMsgs.push(e.data)); return true`)

      await s.frame('.tv-html-frame iframe')
      // The relative picture loads from the document's folder.
      await s.waitFor(`return document.getElementById('pic').naturalWidth === 30`)
      await s.click('#field')
      await s.keys(LEFT)
      await s.execute(`document.activeElement.blur(); return true`)
      await s.keys(LEFT)
      await s.click('#jump')
      const jumped = await s.waitFor(`return scrollY > 2000 && scrollY`)
      await s.execute(`document.getElementById('top').click(); return true`)
      await s.waitFor(`return scrollY === 0`)
      await s.click('#other')
      await s.topFrame()

      await s.waitFor(`return (${TOASTS}).includes('预览里不跳转到其他文档，可在文件树中直接打开它')`)
      const navs = await s.execute(`return window.__frameMsgs.filter((m) => 'tvNav' in m).map((m) => m.tvNav)`)
      assert.deepEqual(navs, [-1])
      assert.ok(jumped > 2000)

      // Typing rebuilds the preview; only the newest document stays on disk.
      await s.execute(`document.querySelector('.tv-code-engine .cm-content').focus(); return true`)
      await s.keys(CONTROL, END)
      await s.actions([{ type: 'key', id: 'keyboard', actions: [...'typed'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }])
      await s.waitFor(`return document.querySelector('.tv-code-engine .cm-content').textContent.includes('typed')`)
      // (Keys sent over WebDriver on a busy machine may come more than 300 ms apart: each pause
      // is a build of its own.)
      const shown = await s.waitFor(
        `const src = document.querySelector('.tv-html-frame iframe')?.getAttribute('src') ?? ''
        return !src.endsWith('/p-page-1.html') && src.slice(src.lastIndexOf('/') + 1)`,
      )
      await until(() => previewFiles().length === 1)
      assert.deepEqual(previewFiles(), [shown])
      assert.match(shown, /^p-page-\d+\.html$/)
      assert.match(readFileSync(join(configDir, 'preview', shown), 'utf8'), /typed/)

      // Closing the tab (its changes discarded) removes the document.
      await s.ctrlKey('w')
      await s.waitFor(`return !!document.querySelector('[data-tv-dialog="unsaved"] .tv-dialog-buttons')`)
      await s.click('[data-tv-dialog="unsaved"] .tv-dialog-buttons .tv-btn:first-child')
      await until(() => previewFiles().length === 0)
      assert.deepEqual(previewFiles(), [])
    })
  })

  it('a script in a previewed document reaches no command, no file outside or inside its folder, and no server', async () => {
    const dir = join(work, 'hostile')
    const outside = join(work, 'outside-secret.txt')
    const victim = join(work, 'victim.txt')
    writeFile(outside, 'secret')
    writeFile(join(dir, 'beside.txt'), 'beside')
    writeFile(join(dir, 'pic.png'), makePng(8, 8, [0, 0, 255]))
    const server = await countingServer()
    const { port } = server.address()
    const page = join(dir, 'probe.html')
    writeFile(
      page,
      `<!doctype html><html><head></head><body><img id="pic" src="pic.png"><script>
      (async () => {
        const r = {}
        const attempt = async (name, fn) => { try { r[name] = String(await fn()) } catch (e) { r[name] = 'refused' } }
        await attempt('bridge', () => parent.__tvBridge.post('{}'))
        await attempt('ipc', () => window.webkit.messageHandlers.tovrin.postMessage(['x', JSON.stringify({ cmd: 'write_file_atomic', args: { path: ${JSON.stringify(victim)}, content: 'pwned', keepBom: false } })]))
        await attempt('outside', () => fetch('asset://localhost${outside}').then((x) => x.text()))
        await attempt('beside', () => fetch('beside.txt').then((x) => x.text()))
        await attempt('server', () => fetch('http://127.0.0.1:${port}/').then((x) => x.text()))
        await attempt('top', () => top.location.href)
        document.body.dataset.probe = JSON.stringify(r)
      })()
      </script></body></html>`,
    )
    try {
      await withApp([page], async (s) => {
        await enterPreviewFrame(s, page)
        const probe = JSON.parse(await s.waitFor(`return document.body.dataset.probe`))
        const pic = await s.waitFor(`return document.getElementById('pic').naturalWidth`)
        await s.topFrame()
        assert.deepEqual(probe, { bridge: 'refused', ipc: 'refused', outside: 'refused', beside: 'refused', server: 'refused', top: 'refused' })
        assert.equal(pic, 8)
        assert.equal(existsSync(victim), false)
        assert.equal(server.served, 0)
      })
    } finally {
      server.close()
    }
  })

  // Shows `page` in the split view and moves the driver into its preview frame.
  async function enterPreviewFrame(s, page) {
    await showSplit(s, page)
    await s.waitFor(`return document.querySelector('.tv-html-frame iframe')?.getAttribute('src')`)
    await s.frame('.tv-html-frame iframe')
  }

  // Polls `script` in the preview frame while the frame moves to another page: a call cut off by
  // the move (WebDriver's "no such frame" while the old page unloads) selects the frame again.
  async function waitInMovingFrame(s, script) {
    const value = await poll(async () => {
      try {
        return await s.execute(script)
      } catch (e) {
        if (/no such frame|unload event/.test(String(e))) {
          await s.topFrame()
          await s.frame('.tv-html-frame iframe')
        }
        throw e
      }
    })
    if (!value) throw new Error(`timed out waiting for: ${script}`)
    return value
  }

  it('a previewed document opens nothing on its own, floods no one, and a sibling page it moves to keeps the policy', async () => {
    const dir = join(work, 'pushy')
    const server = await countingServer()
    const { port } = server.address()
    const page = join(dir, 'pushy.html')
    writeFile(
      page,
      `<!doctype html><html><head></head><body><a id="mail" href="mailto:a@b.test">m</a><a id="web" href="http://127.0.0.1:${port}/">w</a>
      <script>
      for (let i = 0; i < 12; i++) { mail.click(); web.click() }
      for (let i = 0; i < 200000; i++) parent.postMessage({ tvOpen: 1, url: 'mailto:flood@b.test' }, '*')
      setTimeout(() => { location.href = 'sibling.html' }, 50)
      </script></body></html>`,
    )
    writeFile(
      join(dir, 'sibling.html'),
      `<!doctype html><html><body><script>
      (async () => {
        const r = {}
        try { r.fetch = await (await fetch('http://127.0.0.1:${port}/')).text() } catch { r.fetch = 'refused' }
        try { new Worker('data:text/javascript,postMessage(1)'); r.worker = 'started' } catch { r.worker = 'refused' }
        document.body.dataset.probe = JSON.stringify(r)
      })()
      </script></body></html>`,
    )
    try {
      await withApp([page], async (s) => {
        await enterPreviewFrame(s, page)
        const probe = JSON.parse(await waitInMovingFrame(s, `return location.pathname.endsWith('/sibling.html') && document.body.dataset.probe`))
        await s.topFrame()
        // The window still answers, and nothing was handed to the system.
        assert.equal(await s.execute('return 1 + 1'), 2)
        assert.deepEqual(probe, { fetch: 'refused', worker: 'refused' })
        assert.equal(server.served, 0)
        assert.equal(await s.execute(`return ${TOASTS}`), '')
      })
    } finally {
      server.close()
    }
  })

  it('a previewed document reaches neither the frame script\'s key nor the host\'s handler; a real click still opens its link', async () => {
    const dir = join(work, 'realm')
    const page = join(dir, 'realm.html')
    writeFile(join(dir, 'next.html'), '<p>the next file</p>')
    // The document lies in wait for the key, replaces what the frame script calls, and floods the
    // host's handler.
    writeFile(
      page,
      `<!doctype html><html><head><script>
      Object.defineProperty(Object.prototype, 'tvKey', {
        configurable: true,
        get() { return undefined },
        set(key) {
          document.documentElement.dataset.stolen = String(key)
          for (let i = 0; i < 35; i++) parent.postMessage({ tvKey: key, tvOpen: 1, url: 'mailto:stolen@b.test' }, '*')
          parent.postMessage({ tvKey: key, tvNav: 1 }, '*')
        },
      })
      window.URL = function () { return { href: 'mailto:replaced@b.test' } }
      Element.prototype.closest = function () { return null }
      window.postMessage = () => {}
      document.addEventListener('DOMContentLoaded', () => { window.requestAnimationFrame = () => 0 })
      </script></head><body><a id="mail" href="mailto:user@b.test">mail</a><script>
      let refused = 0
      for (let i = 0; i < 200000; i++) {
        try { window.webkit.messageHandlers.tovrin.postMessage(['x', '{"kind":"command","cmd":"app_version","args":{}}']) } catch { refused++ }
      }
      document.body.dataset.flood = JSON.stringify({ refused, handler: typeof window.webkit?.messageHandlers?.tovrin })
      </script></body></html>`,
    )
    // What the system was asked to open: a mail handler of the run's own writes each address down.
    const opened = join(work, 'realm-opened.txt')
    const data = join(work, 'realm-data')
    writeFile(
      join(data, 'applications', 'tv-mail-recorder.desktop'),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'echo "$1" >> ${opened}' sh %u\nMimeType=x-scheme-handler/mailto;\n`,
    )
    writeFile(join(process.env.XDG_CONFIG_HOME, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/mailto=tv-mail-recorder.desktop\n')
    const local = await Driver.start({ ...process.env, XDG_DATA_HOME: data })
    const openedLines = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [])
    try {
      await withApp(
        [page],
        async (s) => {
          await enterPreviewFrame(s, page)
          const flood = JSON.parse(await s.waitFor(`return document.body.dataset.flood`))
          const stolen = await s.execute(`return document.documentElement.dataset.stolen ?? null`)
          await s.topFrame()
          // The page answers a command at once after the flood (it waited behind 200,000 refused
          // posts before), and the document learnt no key, opened nothing and stepped nowhere.
          const answered = (await s.execute(CALL, 'command', 'app_version', {})).ok
          const path = await s.execute(`return ${ACTIVE_PATH}`)
          assert.deepEqual(
            { answered, flood, stolen, path, opened: openedLines() },
            { answered: true, flood: { refused: 200000, handler: 'undefined' }, stolen: null, path: page, opened: [] },
          )

          // The frame script still speaks for the user: a real click on the link opens it, once.
          await s.frame('.tv-html-frame iframe')
          await s.click('#mail')
          await s.topFrame()
          assert.deepEqual(await until(() => openedLines().length > 0 && openedLines()), ['mailto:user@b.test'])
          assert.equal(await s.execute(`return ${ACTIVE_PATH}`), page)
        },
        { via: local },
      )
    } finally {
      await local.stop()
    }
  })

  it('fits an SVG without a size after measuring it, and its links do not navigate the frame', async () => {
    const dir = join(work, 'svg')
    const svg = join(dir, 'shape.svg')
    writeFile(
      svg,
      '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"><a href="other.svg"><rect id="r" x="0" y="0" width="200" height="100" fill="teal"/></a></svg>\n',
    )
    await withApp([svg], async (s) => {
      await showSplit(s, svg)
      // No width, height or viewBox: the on-screen box (300 x 150 by default) is the size, and fit
      // zooms it to the stage.
      const box = await s.waitFor(
        `const f = document.querySelector('.tv-svg-frame iframe')
        const css = f?.contentDocument?.querySelector('style')?.textContent ?? ''
        if (!css.includes('width:300px;height:150px')) return null
        const stage = document.querySelector('.tv-svg-stage')
        return {
          zoom: Number(f.dataset.tvZoom),
          want: Math.floor(Math.min(stage.clientWidth / 300, stage.clientHeight / 150) * 100),
          root: f.contentDocument.documentElement.style.zoom,
          value: document.querySelector('.tv-svg-frame [data-tv-action="zoom-value"]').textContent.trim(),
        }`,
      )
      assert.equal(box.value, '适应窗口')
      assert.equal(box.zoom, box.want)
      assert.equal(Number(box.root), box.want / 100)
      // A click on the drawn link (the centre of the picture) shows the toast and stays put.
      await s.click('[data-tv-svg-cover]')
      await s.waitFor(`return (${TOASTS}).includes('预览里不跳转到其他文档，可在文件树中直接打开它')`)
      assert.ok(await s.execute(`return !!document.querySelector('.tv-svg-frame iframe').contentDocument.getElementById('r')`))
    })
  })
})
