// Journeys through the real application in its window, driven over WebDriver.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { createServer } from 'node:http'
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import {
  ACTIVE_PATH, ACTIVE_TEXT, ACTIVE_TITLE, CALL, GBK_HEX, GBK_TEXT, PNG, PREVIEW, RECORD, SOURCE, STATUS_MODE, TABS, TAB_TITLES,
  appPid, bin, clipboardOffers, configDir, confirmPicker, driver, runToEnd, storedSession, until, withApp, work, writeFile, WAIT_MS,
} from './harness.mjs'
import { Driver } from './webdriver.mjs'

describe('window main', () => {
  it('shows the embedded page at its size under the content security policy', async () => {
    await withApp([], async (s) => {
      const page = await s.execute(`
        const root = document.documentElement
        return {
          href: location.href,
          title: document.title,
          lang: root.lang,
          mounted: !!document.querySelector('#app .tv-app'),
          dpr: root.style.getPropertyValue('--tv-dpr'),
          secure: window.isSecureContext,
        }`)
      assert.deepEqual(page, {
        href: 'tovrin://localhost/index.html',
        title: 'Tovrin',
        lang: 'zh-CN',
        mounted: true,
        dpr: '1',
        secure: true,
      })
      // Centred on the 1600 x 1000 screen of run.sh.
      const rect = await s.windowRect()
      assert.deepEqual(rect, { x: 160, y: 90, width: 1280, height: 820 })

      const blocked = await s.execute(`
        const violations = window.__violations = []
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective))
        const inline = document.createElement('script')
        inline.textContent = 'window.__inlineRan = true'
        document.body.append(inline)
        const web = await fetch('https://example.invalid/x').then(() => 'fetched', () => 'blocked')
        return { inlineRan: !!window.__inlineRan, web }`)
      // The violation events come after the refusals: both are awaited.
      blocked.violations = await s
        .waitFor(`const v = window.__violations; return ['script-src', 'connect-src'].every((d) => v.some((x) => x.startsWith(d))) && v`)
        .catch(() => s.execute('return window.__violations'))
      assert.equal(blocked.inlineRan, false)
      assert.equal(blocked.web, 'blocked')
      assert.ok(blocked.violations.some((d) => d.startsWith('script-src')), JSON.stringify(blocked))
      assert.ok(blocked.violations.some((d) => d.startsWith('connect-src')), JSON.stringify(blocked))
    })
  })

  it('answers an address that names no stored file with the page shell file, and stays on the page origin', async () => {
    await withApp([], async (s) => {
      const r = await s.execute(`
        const frame = document.createElement('iframe')
        frame.src = 'tovrin://localhost/no/such/page'
        document.body.append(frame)
        await new Promise((r) => frame.onload = r)
        return frame.contentDocument.title`)
      assert.equal(r, 'Tovrin')
      await s.execute('location.href = "https://example.invalid/"; return true')
      // A window in which the page must not be left, not a wait for a state.
      await new Promise((r) => setTimeout(r, 300))
      assert.equal(await s.execute('return location.origin + location.pathname'), 'tovrin://localhost/index.html')
    })
  })
})

describe('context menus', () => {
  // Real X input: clicks synthesised over WebDriver never open the web view's own menu. Keys go
  // to whatever has the keyboard, the menu while it is open.
  const keys = (...names) => execFileSync('xdotool', ['key', '--delay', '60', ...names])
  const rightClick = (x, y) => execFileSync('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '3'])
  const pause = (ms) => new Promise((r) => setTimeout(r, ms))

  it('no right click leaves the page or reloads it, whichever item of the offered menu is taken', async () => {
    await withApp([], async (s) => {
      const targets = await s.execute(`
        const box = document.createElement('div')
        box.style.cssText = 'position:fixed;left:20px;top:20px;z-index:99999;display:flex;gap:40px;background:#fff'
        box.innerHTML = '<span>plain text</span><a href="tovrin://localhost/elsewhere">a link</a><input value="a field">'
        document.body.appendChild(box)
        // Only a menu item may follow the link: the keys typed into the menu never activate it.
        box.querySelector('a').addEventListener('keydown', (e) => e.preventDefault())
        window.__alive = true
        return [...box.children].map((el) => {
          const r = el.getBoundingClientRect()
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 }
        })`)
      const start = await s.execute('return location.href')
      // The window has no frame: the page starts at its top left corner.
      const origin = await s.windowRect()
      for (const { x, y } of targets) {
        for (let downs = 1; downs <= 5; downs++) {
          rightClick(origin.x + x, origin.y + y)
          await pause(400)
          keys(...Array(downs).fill('Down'), 'Return')
          await pause(400)
          keys('Escape')
          assert.deepEqual(await s.execute('return [location.href, window.__alive === true]'), [start, true])
        }
      }
    })
  })
})

describe('window edges', () => {
  // A real window manager: without one nothing moves or resizes a window but the program itself.
  const pause = (ms) => new Promise((r) => setTimeout(r, ms))
  const drag = async (from, to) => {
    execFileSync('xdotool', ['mousemove', String(from.x), String(from.y)])
    await pause(300)
    execFileSync('xdotool', ['mousedown', '1'])
    await pause(150)
    for (const f of [0.5, 1]) {
      execFileSync('xdotool', ['mousemove', String(Math.round(from.x + (to.x - from.x) * f)), String(Math.round(from.y + (to.y - from.y) * f))])
      await pause(150)
    }
    execFileSync('xdotool', ['mouseup', '1'])
    await pause(500)
  }

  it('resizes the frameless window from its right edge and its bottom right corner', async () => {
    const wm = spawn('openbox', [], { stdio: 'ignore' })
    try {
      await pause(800)
      await withApp([], async (s) => {
        await pause(500)
        let r = await s.windowRect()
        await drag({ x: r.x + r.width - 2, y: r.y + Math.round(r.height / 2) }, { x: r.x + r.width + 118, y: r.y + Math.round(r.height / 2) })
        const wider = await s.windowRect()
        assert.ok(Math.abs(wider.width - (r.width + 120)) <= 4, `width ${r.width} → ${wider.width}`)
        assert.equal(wider.height, r.height)
        r = wider
        await drag({ x: r.x + r.width - 2, y: r.y + r.height - 2 }, { x: r.x + r.width - 202, y: r.y + r.height - 102 })
        const smaller = await s.windowRect()
        assert.ok(Math.abs(smaller.width - (r.width - 200)) <= 4, `width ${r.width} → ${smaller.width}`)
        assert.ok(Math.abs(smaller.height - (r.height - 100)) <= 4, `height ${r.height} → ${smaller.height}`)
      })
    } finally {
      wm.kill()
    }
  })
})

describe('window operations', () => {
  it('keeps the window open on a close request while the page guards it, and tells the page', async () => {
    await withApp([], async (s) => {
      // Stands in for a page handler that keeps the window open: the request is not passed on.
      await s.execute(`
        window.__seen = []
        window.__tvShell.emit = (name, payload) => window.__seen.push([name, payload])
        return true`)
      assert.deepEqual(await s.execute(CALL, 'command', 'window_set_close_guard', { on: true }), { ok: true, value: null })
      assert.deepEqual(await s.execute(CALL, 'command', 'window_close', {}), { ok: true, value: null })
      await s.waitFor('return window.__seen.some(([n]) => n === "tv:window-close-requested")')
      assert.deepEqual(await s.execute(CALL, 'command', 'window_is_maximized', {}), { ok: true, value: false })
    })
  })

  it('tells the page when the window is resized, and keeps it at least 900 x 600', async () => {
    await withApp([], async (s) => {
      await s.execute(RECORD)
      const resize = (width, height) => s.driver.request('POST', `/session/${s.id}/window/rect`, { width, height })
      await resize(1000, 700)
      const seen = await s.waitFor('return window.__seen.findLast(([n, p]) => n === "tv:window-resized" && p.width === 1000)')
      assert.deepEqual(seen[1], { width: 1000, height: 700 })
      await resize(500, 300)
      const rect = await s.windowRect()
      assert.deepEqual([rect.width, rect.height], [900, 600])
    })
  })
})

describe('commands', () => {
  it('round-trips a command, and answers an unknown one with the shell text', async () => {
    await withApp([], async (s) => {
      const parent = await s.execute(CALL, 'command', 'default_workspace_parent', {})
      assert.equal(parent.ok, true)
      assert.equal(typeof parent.value, 'string')
      assert.deepEqual(await s.execute(CALL, 'command', 'no_such_command', {}), {
        ok: false,
        error: 'Command no_such_command not found',
      })
      assert.deepEqual(await s.execute(CALL, 'command', 'app_version', {}), { ok: true, value: '0.7.7' })
    })
  })

  it('opens the files named on the command line in the page, the last one active', async () => {
    const first = join(work, 'cli', 'readme.md')
    const second = join(work, 'cli', 'notes.md')
    writeFile(first, '# hi')
    writeFile(second, 'second file')
    await withApp(['-v', first, second], async (s) => {
      await s.waitFor(`return ${TABS} === 2 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, second)
      // The Markdown engine loads on first use.
      await s.waitFor(`return ${ACTIVE_TEXT} === 'second file'`)
      assert.deepEqual(await s.execute(CALL, 'command', 'take_pending_open_args', {}), { ok: true, value: [] })
    })
  })

  it('opens a file named relative to the working folder on the first launch, and records its absolute path', async () => {
    const launchDir = join(work, 'relative')
    const file = join(launchDir, 'notes', 'a.txt')
    writeFile(file, 'relative first launch')
    const local = await Driver.start(process.env, launchDir)
    try {
      const s = await local.session(bin, ['notes/a.txt'])
      try {
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
        // The code editor loads on first use.
        await s.waitFor(`return ${ACTIVE_TEXT} === 'relative first launch'`)
        // The settings store writes the record 500 ms after the change.
        const newest = () => s.execute(CALL, 'command', 'get_settings', {}).then((r) => r.value.recentFiles[0]?.path)
        await until(async () => (await newest()) === file)
        assert.equal(await newest(), file)
      } finally {
        await s.close()
      }
    } finally {
      await local.stop()
    }
  })

  it('takes no option of the application library: service mode still opens the window and its file', async () => {
    const file = join(work, 'switches', 'a.md')
    writeFile(file, 'switches')
    await withApp(['--gapplication-service', file], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
    })
  })

  it('shows a GBK file with its text intact', async () => {
    const file = join(work, 'gbk', 'legacy.txt')
    writeFile(file, Buffer.from(GBK_HEX, 'hex'))
    await withApp([file], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
      await s.waitFor(`return ${ACTIVE_TEXT} === arguments[0]`, WAIT_MS, GBK_TEXT)
    })
  })

  it('streams search hits on the channel before the search answers their count', async () => {
    const dir = join(work, 'search')
    writeFile(join(dir, 'a.md'), 'one needle\nnone\n  two needle needle\n')
    writeFile(join(dir, 'sub', 'b.txt'), 'needle')
    await withApp([join(dir, 'a.md')], async (s) => {
      const { reply, hits } = await s.execute(`
        const [args] = arguments
        const hits = []
        const shell = window.__tvShell
        const channel = shell.channel
        shell.channel = (id, message) => { if (id === 990) hits.push(message); else channel(id, message) }
        return window.__tvBridge.post(JSON.stringify({ cmd: 'search_in_files', args })).then((text) => {
          shell.channel = channel
          return { reply: JSON.parse(text), hits }
        })`,
        { query: { root: dir, query: 'needle', caseSensitive: true, isRegex: false }, onHit: { __tvChannel: 990 } })
      assert.deepEqual(reply, { ok: true, value: 3 })
      const sorted = hits.map((h) => `${h.relPath}:${h.line}:${h.matchStart}:${h.lineText}`).sort()
      assert.deepEqual(sorted, ['a.md:1:4:one needle', 'a.md:3:4:two needle needle', 'sub/b.txt:1:0:needle'])
      assert.equal(hits.find((h) => h.relPath === 'a.md').path, join(dir, 'a.md'))
    })
  })

  it('delivers a thousand hits of one search in the order they were found, all before the answer', async () => {
    const dir = join(work, 'search-many')
    writeFile(join(dir, 'many.md'), Array.from({ length: 1200 }, (_, i) => `line ${i} needle "${i}"`).join('\n'))
    await withApp([join(dir, 'many.md')], async (s) => {
      const { reply, lines } = await s.execute(`
        const [args] = arguments
        const lines = []
        const shell = window.__tvShell
        const channel = shell.channel
        shell.channel = (id, message) => { if (id === 991) lines.push(message.line); else channel(id, message) }
        return window.__tvBridge.post(JSON.stringify({ cmd: 'search_in_files', args })).then((text) => {
          shell.channel = channel
          return { reply: JSON.parse(text), lines }
        })`,
        { query: { root: dir, query: 'needle', caseSensitive: true, isRegex: false }, onHit: { __tvChannel: 991 } })
      assert.deepEqual(reply, { ok: true, value: 1200 })
      assert.deepEqual(lines, Array.from({ length: 1200 }, (_, i) => i + 1))
    })
  })

  it('a drop of Markdown, PDF and zip opens the first two and reports one skipped file', async () => {
    const dir = join(work, 'drop')
    const start = join(dir, 'start.md')
    writeFile(start, 'start')
    writeFile(join(dir, 'a.md'), 'dropped')
    writeFile(join(dir, 'b.pdf'), '%PDF-1.4\n')
    writeFile(join(dir, 'c.zip'), Buffer.from('504b0506000000000000000000000000000000000000', 'hex'))
    await withApp([start], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, start)
      // The shell's drop notification, as the host sends it after authorising the folders.
      await s.execute(
        `window.__tvShell.emit('tv:window-drag-drop', { type: 'drop', paths: arguments[0], position: { x: 10, y: 10 } })
         return true`,
        [join(dir, 'a.md'), join(dir, 'b.pdf'), join(dir, 'c.zip')],
      )
      await s.waitFor(`return ${TABS} === 3 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(dir, 'a.md'))
      const toasts = await s.execute(`return [...document.querySelectorAll('.tv-toast-text')].map((e) => e.textContent)`)
      assert.deepEqual(toasts, ['已忽略 1 个应用内打不开的文件'])
    })
  })
})

describe('Markdown rendering', () => {
  it('draws a picture, highlighted code, a formula and a diagram with no request outside the page', async () => {
    const dir = join(work, 'render')
    const doc = join(dir, 'notes.md')
    writeFile(
      join(dir, 'img', 'pic.svg'),
      '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><rect width="120" height="60" fill="#2f80ed"/></svg>',
    )
    writeFile(
      doc,
      [
        '# 渲染',
        '',
        '![pic](./img/pic.svg)',
        '',
        '```go',
        'package main',
        '',
        'func main() { println("hi") }',
        '```',
        '',
        '$$',
        '\\begin{array}{1} a & b \\\\ cc & d \\end{array}',
        '$$',
        '',
        '```mermaid',
        'graph LR',
        '  A[开始] --> B[结束]',
        '```',
        '',
      ].join('\n'),
    )
    await withApp([], async (s) => {
      // Records every address that an element of the page loads from, and every load that the
      // content security policy (which allows only the page origin and the local-file endpoint
      // for scripts, styles, fonts and connections) blocked.
      await s.execute(`
        window.__violations = []
        window.__loads = []
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.blockedURI + ' ' + e.violatedDirective))
        const note = (el) => {
          if (el.nodeType !== 1 || el.tagName === 'A') return
          for (const name of ['src', 'href', 'xlink:href']) {
            const value = el.getAttribute(name)
            if (value) window.__loads.push(new URL(value, location.href).href)
          }
        }
        new MutationObserver((records) => {
          for (const r of records) {
            if (r.type === 'attributes') note(r.target)
            for (const n of r.addedNodes) if (n.nodeType === 1) [n, ...n.querySelectorAll('[src], [href]')].forEach(note)
          }
        }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['src', 'href'] })
        return true`)
      // Opened through a second launch, so that everything the document loads happens after the
      // recording started.
      assert.equal((await runToEnd([doc], dir)).code, 0)
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, doc)
      const drawn = await s.waitFor(
        `
        const view = document.querySelector('.engine-root .md-editor-preview-wrapper')
        const img = view?.querySelector('img')
        const svg = view?.querySelector('.md-editor-mermaid svg')
        if (!img?.complete || !svg) return null
        return {
          img: img.getAttribute('src'),
          width: img.naturalWidth,
          keywords: [...view.querySelectorAll('pre code .hljs-keyword')].map((e) => e.textContent),
          leftColumns: view.querySelectorAll('.katex .col-align-l').length,
          formulaErrors: view.querySelectorAll('.katex-error').length,
          diagramNodes: [...svg.querySelectorAll('g.node')].map((n) => n.textContent.trim()),
          lines: [...view.querySelectorAll('.md-editor-preview > [data-line]')].map((e) => e.dataset.line),
        }`,
        // The first document with a diagram and a formula loads both libraries: on a busy machine
        // that alone takes most of a minute.
        60000,
      )
      assert.deepEqual(drawn, {
        img: 'asset://localhost' + join(dir, 'img', 'pic.svg'),
        width: 120,
        keywords: ['package', 'func'],
        leftColumns: 2,
        formulaErrors: 0,
        diagramNodes: ['开始', '结束'],
        lines: ['1', '3', '5', '11', '15'],
      })
      const seen = await s.execute('return { loads: window.__loads, violations: window.__violations }')
      const local = /^(tovrin|asset):\/\/localhost\/|^(data|blob):/
      assert.deepEqual(seen.loads.filter((u) => !local.test(u)), [])
      assert.deepEqual(seen.violations, [])
      // The recording saw the picture and the renderer's own files load.
      assert.ok(seen.loads.includes(drawn.img), JSON.stringify(seen.loads))
      assert.ok(seen.loads.some((u) => u.startsWith('tovrin://localhost/')), JSON.stringify(seen.loads))
    })
  })
})

describe('pictures', () => {
  it('fetches a web picture that the document shows twice once, however often the page draws it', async () => {
    const asked = []
    // A picture its server lets be kept for an hour.
    const server = createServer((req, res) => {
      asked.push(req.url)
      res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'max-age=3600' })
      res.end(PNG)
    })
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    try {
      const dir = join(work, 'pictures')
      const doc = join(dir, 'twice.md')
      const web = `http://127.0.0.1:${server.address().port}/web.png`
      writeFile(join(dir, 'local.png'), PNG)
      writeFile(doc, `# Twice\n\n![local](./local.png)\n\n![web](${web})\n\nBetween.\n\n![local again](./local.png)\n\n![web again](${web})\n`)
      await withApp([doc], async (s) => {
        await s.waitFor(`return [...document.querySelectorAll('${PREVIEW} img')].filter((i) => i.complete && i.naturalWidth > 0).length === 4`)
        assert.deepEqual(asked, ['/web.png'])
      })
    } finally {
      server.close()
    }
  })
})

describe('local-file endpoint', () => {
  it('serves files of the configuration folder and refuses others', async () => {
    await withApp([], async (s) => {
      writeFile(join(configDir, 'preview', 'pic.png'), PNG)
      writeFile(join(work, 'outside', 'pic.png'), PNG)
      const r = await s.execute(
        `
        const [inside, outside] = arguments
        const url = (p) => 'asset://localhost' + p.split('/').map(encodeURIComponent).join('/')
        const load = (p) => new Promise((resolve) => {
          const img = new Image()
          img.onload = () => resolve('loaded ' + img.naturalWidth)
          img.onerror = () => resolve('failed')
          img.src = url(p)
        })
        const status = (p) => fetch(url(p)).then((r) => r.status + ' ' + r.headers.get('content-type'))
        return {
          inside: await load(inside),
          outside: await load(outside),
          insideFetch: await status(inside),
          outsideFetch: await status(outside),
          escape: await fetch(url(inside).replace('/preview/', '/preview/%2e%2e/%2e%2e/%2e%2e/outside/')).then((r) => r.status),
        }`,
        join(configDir, 'preview', 'pic.png'),
        join(work, 'outside', 'pic.png'),
      )
      assert.deepEqual(r, {
        inside: 'loaded 1',
        outside: 'failed',
        insideFetch: '200 image/png',
        outsideFetch: '403 text/plain',
        escape: 403,
      })
    })
  })
})

describe('bridge security', () => {
  it('a frame cannot call a command, directly or through the page', async () => {
    const file = join(work, 'frame', 'keep.md')
    writeFile(file, 'x')
    await withApp([file], async (s) => {
      writeFile(
        join(configDir, 'preview', 'evil.html'),
        `<!doctype html><script>
        (async () => {
          const req = JSON.stringify({ cmd: 'take_pending_open_args', args: {} })
          const out = {}
          try {
            const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovrin
            out.direct = h ? 'answered ' + (await h.postMessage(req)) : 'no handler'
          } catch (e) { out.direct = 'refused' }
          try { out.parent = 'answered ' + (await parent.__tvBridge.post(req)) } catch (e) { out.parent = 'refused' }
          parent.postMessage({ tvFrameTest: out }, '*')
        })()
        </script>`,
      )
      const r = await s.execute(
        `
        const frame = document.createElement('iframe')
        frame.sandbox = 'allow-scripts'
        frame.src = 'asset://localhost' + arguments[0]
        const got = new Promise((resolve) => addEventListener('message', (e) => e.data.tvFrameTest && resolve(e.data.tvFrameTest)))
        document.body.append(frame)
        return got`,
        join(configDir, 'preview', 'evil.html'),
      )
      assert.equal(r.parent, 'refused')
      // The bridge's handler lives in a script world of its own: a frame does not see it.
      assert.equal(r.direct, 'no handler')
    })
  })

  it('refuses strings beside a request that are not strings or do not pair with its names', async () => {
    await withApp([], async (s) => {
      const r = await s.execute(`
        const text = (extra) => JSON.stringify({ cmd: 'write_file', args: { path: '/nowhere/x.md' }, ...extra })
        const send = (t, strings) => window.__tvBridge.post(t, strings).then((reply) => reply, (e) => 'refused: ' + e.message)
        return Promise.all([
          send(text({ detached: ['content'] }), [42]),
          send(text({ detached: ['content', 'more'] }), ['x']),
          send(text({ detached: ['path'] }), ['/elsewhere']),
          send(text({}), ['x']),
        ])`)
      assert.deepEqual(r.slice(1).map((t) => JSON.parse(t)), [
        { ok: false, error: 'bad request: 2 names for 1 strings sent beside the request' },
        { ok: false, error: 'bad request: argument "path" is given twice' },
        { ok: false, error: 'bad request: strings were sent beside a request that names none' },
      ])
      assert.match(r[0], /^refused: /)
    })
  })
})

describe('main window navigation', () => {
  // Each way a document could take the top of the main window, aimed at a local HTML document
  // that would announce itself there: the page stays, with its state.
  const ways = {
    'location.href': `location.href = arguments[0]`,
    'location.replace': `location.replace(arguments[0])`,
    'a link click': `const a = document.createElement('a'); a.href = arguments[0]; document.body.append(a); a.click()`,
    "a frame's target=_top link": `
      const frame = document.createElement('iframe')
      frame.srcdoc = '<a target="_top">top</a>'
      document.body.append(frame)
      await new Promise((r) => (frame.onload = r))
      const a = frame.contentDocument.querySelector('a')
      a.href = arguments[0]
      a.click()`,
  }
  for (const [way, script] of Object.entries(ways)) {
    it(`never leaves the page origin through ${way}`, async () => {
      const target = join(configDir, 'preview', 'top.html')
      await withApp([], async (s) => {
        // The preview folder is emptied at start: the document is put there afterwards.
        writeFile(target, '<!doctype html><title>taken</title><script>document.title = "taken"</script>')
        await s.execute('window.__stays = true; return true')
        await s.execute(`${script}; return true`, 'asset://localhost' + target)
        // A window in which the page must not be replaced, not a wait for a state.
        await new Promise((r) => setTimeout(r, 800))
        const now = await s.execute('return { href: location.href, stays: window.__stays === true, title: document.title }')
        assert.deepEqual(now, { href: 'tovrin://localhost/index.html', stays: true, title: 'Tovrin' })
      })
    })
  }
})

describe('local documents', () => {
  it('run in their own origin even in a frame without sandbox: no settings, no page, pictures still load', async () => {
    await withApp([], async (s) => {
      writeFile(join(configDir, 'settings.json'), '{"theme": "light"}')
      writeFile(join(configDir, 'preview', 'pic.png'), PNG)
      writeFile(
        join(configDir, 'preview', 'probe.html'),
        `<!doctype html><img id="pic" src="pic.png"><script>
        (async () => {
          const out = {}
          const settings = 'asset://localhost' + ${JSON.stringify(join(configDir, 'settings.json'))}
          out.settings = await fetch(settings).then((r) => r.text()).then(() => 'read', () => 'refused')
          try { out.page = parent.document.title ? 'read' : 'empty' } catch (e) { out.page = 'refused' }
          try { localStorage.setItem('x', '1'); out.storage = 'usable' } catch (e) { out.storage = 'refused' }
          const pic = document.getElementById('pic')
          out.picture = pic.complete ? (pic.naturalWidth ? 'loaded' : 'failed') : await new Promise((r) => { pic.onload = () => r('loaded'); pic.onerror = () => r('failed') })
          parent.postMessage({ tvProbe: out }, '*')
        })()
        </script>`,
      )
      const r = await s.execute(
        `
        const frame = document.createElement('iframe')
        frame.src = 'asset://localhost' + arguments[0]
        const got = new Promise((resolve) => addEventListener('message', (e) => e.data.tvProbe && resolve(e.data.tvProbe)))
        document.body.append(frame)
        return got`,
        join(configDir, 'preview', 'probe.html'),
      )
      assert.deepEqual(r, { settings: 'refused', page: 'refused', storage: 'refused', picture: 'loaded' })
    })
    rmSync(join(configDir, 'settings.json'))
  })
})

describe('web windows', () => {
  // Serves one test page on 127.0.0.1 that tries to reach the host and the disk, and takes
  // its report; resolves with the report once the page has sent it.
  function strangerSite(secretPath) {
    const page = `<!doctype html><title>stranger</title><script>
      (async () => {
        const out = {}
        const req = JSON.stringify({ cmd: 'take_pending_open_args', args: {} })
        out.bridge = typeof window.__tvBridge
        try {
          const handlers = window.webkit && window.webkit.messageHandlers
          const h = handlers && (handlers.tovrin || handlers.ipc)
          out.command = h ? 'answered ' + (await h.postMessage(req)) : 'no handler'
        } catch (e) { out.command = 'refused' }
        const read = async (url) => {
          try { return 'read ' + (await (await fetch(url)).text()).length } catch (e) { return 'refused' }
        }
        const asset = 'asset://localhost' + ${JSON.stringify(secretPath)}.split('/').map(encodeURIComponent).join('/')
        out.asset = await read(asset)
        out.file = await read('file://' + ${JSON.stringify(secretPath)})
        out.origin = await read('tovrin://localhost/index.html')
        await fetch('/report', { method: 'POST', body: JSON.stringify(out) })
      })()
      </script>`
    let server
    const report = new Promise((resolve) => {
      server = createServer((req, res) => {
        if (req.method === 'POST' && req.url === '/report') {
          let body = ''
          req.on('data', (d) => (body += d))
          req.on('end', () => {
            res.end('ok')
            resolve(JSON.parse(body))
          })
          return
        }
        res.setHeader('Content-Type', 'text/html')
        res.end(page)
      })
    })
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, report })))
  }

  it('shows a web page from a link that can neither call a command nor read a local file', async () => {
    const secret = join(configDir, 'preview', 'secret.txt')
    writeFile(secret, 'secret')
    const { server, report } = await strangerSite(secret)
    try {
      const url = `http://127.0.0.1:${server.address().port}/page.html`
      await withApp([], async (s) => {
        const opened = await s.execute(CALL, 'command', 'open_web_window', { url })
        assert.deepEqual(opened, { ok: true, value: null })
        const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('no report from the web window')), WAIT_MS))
        const r = await Promise.race([report, timeout])
        assert.deepEqual(r, { bridge: 'undefined', command: 'no handler', asset: 'refused', file: 'refused', origin: 'refused' })
      })
    } finally {
      server.close()
    }
  })
})

describe('second launch', () => {
  it('hands its files, relative ones resolved in its own folder, to the running window, which opens them', async () => {
    const launchDir = join(work, 'second')
    writeFile(join(launchDir, 'first.md'), 'first')
    writeFile(join(launchDir, 'early.md'), 'a')
    writeFile(join(launchDir, 'late.md'), 'b')
    await withApp([join(launchDir, 'first.md')], async (s) => {
      await s.waitFor(`return ${TABS} === 1`)
      await s.execute(RECORD)
      assert.equal((await runToEnd(['early.md'], launchDir)).code, 0)
      await s.waitFor('return window.__seen.some(([n]) => n === "open-file-args")')
      await s.waitFor(`return ${TABS} === 2 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(launchDir, 'early.md'))
      assert.equal((await runToEnd(['late.md', '--flag', 'missing.md'], launchDir)).code, 0)
      await s.waitFor('return window.__seen.filter(([n]) => n === "open-file-args").length === 2')
      await s.waitFor(`return ${TABS} === 3 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(launchDir, 'late.md'))
      const seen = await s.execute('return window.__seen.filter(([n]) => n === "open-file-args")')
      assert.deepEqual(seen, [
        ['open-file-args', [join(launchDir, 'early.md')]],
        ['open-file-args', [join(launchDir, 'late.md')]],
      ])
    })
  })
})

describe('second launch after a change of theme', () => {
  const THEME = 'document.documentElement.dataset.theme'
  const settingsFile = join(configDir, 'settings.json')

  // Picks the option `label` of the settings list `field` with the pointer.
  async function choose(s, field, label) {
    await s.click(`[data-tv-field="${field}"] .tv-ss-trigger`)
    await s.waitFor(
      `const hit = [...document.querySelectorAll('.tv-ss-popup [role="option"]')].find((e) => e.textContent.trim() === arguments[0])
       if (hit) hit.setAttribute('data-e2e-pick', '')
       return !!hit`,
      20000,
      label,
    )
    await s.click('[data-e2e-pick]')
  }

  it('opens the launched file in a tab after the title bar button and the settings list switched the theme', async () => {
    const launchDir = join(work, 'themed')
    writeFile(join(launchDir, 'a.md'), 'a')
    writeFile(join(launchDir, 'b.md'), 'b')
    writeFile(join(launchDir, 'c.md'), 'c')
    rmSync(settingsFile, { force: true })
    try {
      await withApp([join(launchDir, 'a.md')], async (s) => {
        await s.waitFor(`return ${TABS} === 1 && ${THEME} === 'light'`)
        await s.click('[data-tv-action="theme"]')
        await s.waitFor(`return ${THEME} === 'dark'`)
        assert.equal((await runToEnd(['b.md'], launchDir)).code, 0)
        await s.waitFor(`return ${TABS} === 2 && ${ACTIVE_PATH} === arguments[0]`, 20000, join(launchDir, 'b.md'))

        await s.click('[data-tv-action="settings"]')
        await s.waitFor(`return !!document.querySelector('.tv-settings-mask')`)
        await choose(s, 'themeMode', '亮色')
        await s.waitFor(`return ${THEME} === 'light'`)
        assert.equal((await runToEnd(['c.md'], launchDir)).code, 0)
        await s.waitFor(`return ${TABS} === 3 && ${ACTIVE_PATH} === arguments[0]`, 20000, join(launchDir, 'c.md'))
      })
    } finally {
      rmSync(settingsFile, { force: true })
    }
  })
})

describe('second launch without a display', () => {
  it('hands its files over and exits 0', async () => {
    const launchDir = join(work, 'nodisplay')
    writeFile(join(launchDir, 'first.md'), 'first')
    writeFile(join(launchDir, 'handed.md'), 'handed')
    await withApp([join(launchDir, 'first.md')], async (s) => {
      await s.waitFor(`return ${TABS} === 1`)
      const { DISPLAY, WAYLAND_DISPLAY, ...noDisplay } = process.env
      const r = await runToEnd(['handed.md'], launchDir, noDisplay)
      assert.deepEqual(r, { code: 0, stderr: '' })
      await s.waitFor(`return ${TABS} === 2 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(launchDir, 'handed.md'))
    })
  })
})

// The centre of the tab titled arguments[0], in viewport pixels, and the offset of a point inside it.
const TAB_POINT = `
  const tab = [...document.querySelectorAll('[data-tab-id]')].find((e) => e.querySelector('.tv-tab-title').textContent === arguments[0])
  const r = tab.getBoundingClientRect()
  return { x: Math.round(r.left + r.width * arguments[1]), y: Math.round(r.top + r.height / 2) }`

describe('tab bar, status bar and keys', () => {
  it('reorders by dragging, survives SIGKILL once its snapshot holds the new order, with its drafts, switches views with Alt+R and Alt+E, and asks on Ctrl+W', async () => {
    const dir = join(work, 'tabbar')
    const [a, b, c] = ['a.md', 'b.md', 'c.md'].map((n) => join(dir, n))
    for (const p of [a, b, c]) writeFile(p, `disk ${p}`)
    const tab = (path, fields = {}) => ({ path, title: path ? path.split('/').pop() : '未命名.md', kind: 'md', mode: 'split', cursorLine: 1, isDirty: false, ...fields })
    writeFile(
      join(configDir, 'session.json'),
      JSON.stringify({
        version: 1,
        tabs: [tab(a), tab(b, { isDirty: true, content: 'unsaved b', savedContent: `disk ${b}` }), tab(c), tab(null, { isDirty: true, content: 'untitled text' })],
        activeIndex: 2,
      }),
    )
    let pid
    const session = await driver.session(bin, [])
    try {
      await session.waitFor(`return ${TAB_TITLES}.length === 4`)
      const s = session
      assert.deepEqual(await s.execute(`return ${TAB_TITLES}`), ['a.md', 'b.md', 'c.md', '未命名.md'])
      assert.equal(await s.execute(`return ${ACTIVE_TITLE}`), 'c.md')
      // Drop a.md on the right half of c.md.
      await s.drag(await s.execute(TAB_POINT, 'a.md', 0.5), await s.execute(TAB_POINT, 'c.md', 0.8))
      await s.waitFor(`return JSON.stringify(${TAB_TITLES}) === arguments[0]`, WAIT_MS, JSON.stringify(['b.md', 'c.md', 'a.md', '未命名.md']))
      assert.equal(await s.execute(`return ${ACTIVE_TITLE}`), 'c.md')
      // The kill comes once the page has written the snapshot of the new order.
      await until(() => JSON.stringify(storedSession()?.tabs.map((t) => t.path)) === JSON.stringify([b, c, a, null]))
      pid = appPid()
      process.kill(pid, 'SIGKILL')
    } finally {
      await session.close().catch(() => {})
    }
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${TAB_TITLES}.length === 4`)
        assert.deepEqual(await s.execute(`return ${TAB_TITLES}`), ['b.md', 'c.md', 'a.md', '未命名.md'])
        assert.equal(await s.execute(`return ${ACTIVE_TITLE}`), 'c.md')
        // The drafts came back unsaved.
        const dirty = await s.execute(`return [...document.querySelectorAll('[data-tab-id]')].filter((t) => t.querySelector('.tv-tab-dirty')).map((t) => t.textContent.trim())`)
        assert.deepEqual(dirty, ['b.md', '未命名.md'])
        await s.click('[data-tab-id]:nth-child(1)')
        await s.waitFor(`return ${ACTIVE_TEXT} === 'unsaved b'`)

        assert.equal(await s.execute(`return ${STATUS_MODE}`), '分栏')
        await s.keys('\uE00A', 'r')
        await s.waitFor(`return ${STATUS_MODE} === '阅读' && !document.querySelector('[data-tv-status="cursor"]')`)
        await s.keys('\uE00A', 'e')
        await s.waitFor(`return ${STATUS_MODE} === '仅编辑'`)
        // The mode new documents open in follows.
        await s.waitFor(`return window.__tvBridge.post(JSON.stringify({ cmd: 'get_settings', args: {} })).then((t) => JSON.parse(t).value.editorMode === 'edit')`)

        // Ctrl+W on the dirty tab asks before anything is closed.
        await s.ctrlKey('w')
        await s.waitFor(`return document.querySelector('.tv-dialog-title')?.textContent === '未保存的更改'`)
        assert.equal(await s.execute(`return ${TAB_TITLES}.length`), 4)
      },
      { keepSession: true },
    )
    assert.ok(pid > 0)
  })
})

describe('settings', () => {
  it('opens dark after the theme was changed in the page and the application restarted', async () => {
    await withApp([], async (s) => {
      await s.waitFor('return !!document.documentElement.getAttribute("data-theme")')
      assert.equal(await s.execute('return document.documentElement.getAttribute("data-theme")'), 'light')
      // The page writes the whole record, as its settings store does after a change of theme.
      const current = await s.execute(CALL, 'command', 'get_settings', {})
      const settings = { ...current.value, themeMode: 'dark', theme: 'dark' }
      assert.deepEqual(await s.execute(CALL, 'command', 'set_settings', { settings }), { ok: true, value: null })
    })
    const file = readFileSync(join(configDir, 'settings.json'), 'utf8')
    assert.equal(file.split('\n')[1], '  "theme": "dark",')
    await withApp([], async (s) => {
      await s.waitFor('return document.documentElement.getAttribute("data-theme") === "dark"')
      const bg = await s.execute('return getComputedStyle(document.body).backgroundColor')
      const [r, g, b] = bg.match(/\d+/g).map(Number)
      assert.ok(r + g + b < 3 * 80, bg)
    })
    rmSync(join(configDir, 'settings.json'))
  })
})

describe('session', () => {
  it('reopens the stored tabs with their unsaved text, drafts of deleted files and untitled ones included', async () => {
    const dir = join(work, 'session')
    const one = join(dir, 'one.md')
    const two = join(dir, 'two.md')
    writeFile(one, 'disk one')
    writeFile(two, 'disk two')
    const tab = (path, fields) => ({ path, title: path ? path.split('/').pop() : '未命名.md', kind: 'md', mode: 'read', cursorLine: 1, isDirty: false, ...fields })
    const snapshot = {
      version: 1,
      tabs: [
        tab(one, {}),
        tab(two, { isDirty: true, content: 'draft two', savedContent: 'disk two' }),
        tab(join(dir, 'gone.md'), { isDirty: true, content: 'draft of a deleted file', savedContent: '' }),
        tab(join(dir, 'clean-gone.md'), {}),
        tab(null, { isDirty: true, content: 'untitled draft', mode: 'edit' }),
      ],
      activeIndex: 1,
    }
    writeFile(join(configDir, 'session.json'), JSON.stringify(snapshot))
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${TABS} === 4 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, two)
        // A Markdown tab's rendered view loads after the tab is shown.
        await s.waitFor(`return ${ACTIVE_TEXT} === 'draft two'`)
        // Nothing changed since the restore: the stored snapshot stays as it was. A window in which
        // nothing may happen (the page writes a snapshot 800 ms after a change), not a wait for a state.
        await new Promise((r) => setTimeout(r, 1000))
        assert.deepEqual(JSON.parse(readFileSync(join(configDir, 'session.json'), 'utf8')), snapshot)
      },
      { keepSession: true },
    )
  })
})

describe('saving and the picker', () => {
  const NAME_FIELD_SELECTED = `const f = document.querySelector('.fp-name-ipt')
    return document.activeElement === f && f.selectionStart === 0 && f.selectionEnd === f.value.length`
  it('Save As goes through the picker to a folder typed in the path field', async () => {
    const doc = join(work, 'saveas', 'notes.md')
    writeFile(doc, '# Notes\n')
    await withApp([doc], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, doc)
      // A folder that appears after the application started.
      const target = join(work, 'saveas', 'new folder')
      mkdirSync(target)
      await s.click('[data-tv-action="save-as"]')
      await s.waitFor('return !!document.querySelector(".fp-row")')
      // The picker focuses the name field and selects its text once it is open: typing before that
      // would have the selection land in the middle of it.
      await s.waitFor(NAME_FIELD_SELECTED)
      await s.clear('.fp-path')
      await s.type('.fp-path', target + '\uE007')
      await s.waitFor('return document.querySelector(".fp-path").value === arguments[0]', WAIT_MS, target)
      await s.clear('.fp-name-ipt')
      await s.type('.fp-name-ipt', 'copy')
      assert.equal(await s.execute('return document.querySelector(".fp-current").textContent'), `将保存到：${target}/copy.md`)
      await confirmPicker(s)
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(target, 'copy.md'))
      assert.equal(readFileSync(join(target, 'copy.md'), 'utf8'), '# Notes\n')
      assert.equal(await s.execute('return !!document.querySelector(".fp")'), false)
    })
  })

  // A tab restored with unsaved text is dirty from the start.
  function seedDirtySession(path, draft, disk) {
    const title = path.split('/').pop()
    const tab = { path, title, kind: 'md', mode: 'read', cursorLine: 1, isDirty: true, content: draft, savedContent: disk }
    writeFile(join(configDir, 'session.json'), JSON.stringify({ version: 1, tabs: [tab], activeIndex: 0 }))
  }
  const DIALOG_TITLE = `document.querySelector('.tv-dialog-title')?.textContent`
  // Whether the page holds a state of the active tab's file as last read or written.
  const SEEN_ON_DISK = `const stores = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s
    const tab = stores.get('tabs')?.activeTab
    return !!tab && !!stores.get('diskState')?.lastSeen(tab.id)`

  it('the close button with a dirty document asks; "保存并退出" writes the file and the application exits', async () => {
    const doc = join(work, 'exit', 'draft.md')
    writeFile(doc, 'on disk')
    seedDirtySession(doc, 'unsaved draft', 'on disk')
    const s = await driver.session(bin, [])
    let exited = false
    try {
      await s.waitFor(`return ${ACTIVE_TEXT} === 'unsaved draft'`)
      await s.click('[data-tv-action="close"]')
      await s.waitFor(`return ${DIALOG_TITLE} === '关闭窗口'`)
      assert.equal(await s.execute(`return document.querySelector('.tv-dialog .tv-btn--primary').textContent.trim()`), '保存并退出')
      await s.click('.tv-dialog .tv-btn--primary')
      exited = await until(() => s.execute('return 1').then(() => false, () => true))
      assert.ok(exited, 'the application is still running')
      assert.equal(readFileSync(doc, 'utf8'), 'unsaved draft')
    } finally {
      await s.close().catch(() => {})
    }
  })

  it('Ctrl+S writes the edited document and says so', async () => {
    const doc = join(work, 'ctrl-s', 'keys.md')
    writeFile(doc, 'on disk')
    seedDirtySession(doc, 'typed text', 'on disk')
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${ACTIVE_TEXT} === 'typed text'`)
        await s.ctrlKey('s')
        await s.waitFor(`return (document.querySelector('.tv-toasts')?.textContent ?? '').includes('已保存 · keys.md')`)
        assert.equal(readFileSync(doc, 'utf8'), 'typed text')
      },
      { keepSession: true },
    )
  })

  it('a restored draft whose file changed while the window was closed asks first; Ctrl+S writes only after the answer', async () => {
    const doc = join(work, 'closed-edit', 'notes.md')
    // The draft was made against 'as I read it'; another program wrote 'their edit' since.
    writeFile(doc, 'their edit')
    seedDirtySession(doc, 'my draft', 'as I read it')
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${DIALOG_TITLE} === '文件已被外部修改'`)
        assert.equal(readFileSync(doc, 'utf8'), 'their edit')
        // Keeping the draft answers the question; the next Ctrl+S writes it.
        await s.click('.tv-dialog .tv-btn:not(.tv-btn--danger)')
        await s.waitFor(`return !document.querySelector('.tv-dialog') && ${ACTIVE_TEXT} === 'my draft'`)
        await s.ctrlKey('s')
        await s.waitFor(`return (document.querySelector('.tv-toasts')?.textContent ?? '').includes('已保存 · notes.md')`)
        assert.equal(readFileSync(doc, 'utf8'), 'my draft')
      },
      { keepSession: true },
    )
  })

  it('a document of half a megabyte goes to disk with Ctrl+S and comes back whole', async () => {
    const doc = join(work, 'large', 'big.md')
    writeFile(doc, 'on disk')
    // What JSON escapes and multi-byte characters, over half a megabyte.
    const text = Array.from({ length: 20000 }, (_, i) => `${i} 段落 "quoted" \\ tab\t end\n`).join('') + '末尾 😀'
    seedDirtySession(doc, text, 'on disk')
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${TAB_TITLES}.includes('big.md')`)
        await s.ctrlKey('s')
        await s.waitFor(`return (document.querySelector('.tv-toasts')?.textContent ?? '').includes('已保存 · big.md')`)
        assert.ok(readFileSync(doc, 'utf8') === text, 'the file on disk is not the document')
        const read = await s.execute(CALL, 'command', 'read_file', { path: doc })
        assert.equal(read.ok, true)
        assert.ok(read.value.content === text, 'read_file answered another text')
        assert.equal(read.value.path, doc)
      },
      { keepSession: true },
    )
  })

  it('asks with the conflict dialog when the file of a dirty tab changes on disk', async () => {
    const doc = join(work, 'conflict', 'both.md')
    writeFile(doc, 'on disk')
    seedDirtySession(doc, 'my edit', 'on disk')
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${ACTIVE_TEXT} === 'my edit'`)
        // The file is changed once the page has seen it as it was (the state its watcher compares with).
        await s.waitFor(SEEN_ON_DISK)
        writeFileSync(doc, 'their edit')
        await s.waitFor(`return ${DIALOG_TITLE} === '文件已被外部修改'`)
        await s.click('.tv-dialog .tv-btn:not(.tv-btn--danger)')
        await s.waitFor(`return !document.querySelector('.tv-dialog')`)
        assert.equal(await s.execute(`return ${ACTIVE_TEXT}`), 'my edit')
        assert.equal(readFileSync(doc, 'utf8'), 'their edit')
      },
      { keepSession: true },
    )
  })

  it('backing out of the unsaved-changes question (Escape, ×, mask) closes nothing and keeps every edit', async () => {
    const docs = ['one.md', 'two.md'].map((n) => join(work, 'dismiss', n))
    docs.forEach((d) => writeFile(d, 'on disk'))
    const tabs = docs.map((path, i) => ({
      path, title: path.split('/').pop(), kind: 'md', mode: 'read', cursorLine: 1, isDirty: true, content: `edit ${i}`, savedContent: 'on disk',
    }))
    writeFile(join(configDir, 'session.json'), JSON.stringify({ version: 1, tabs, activeIndex: 0 }))
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ dialogCloseOnMask: true }))
    try {
      await withApp(
        [],
        async (s) => {
          await s.waitFor(`return ${TABS} === 2 && ${ACTIVE_TEXT} === 'edit 0'`)
          const dismissals = [
            ['Escape', () => s.keys('\uE00C')],
            ['×', () => s.click('.tv-dialog-x')],
            ['mask', () => s.execute(`document.querySelector('.tv-dialog-mask').click(); return true`)],
          ]
          for (const [how, dismiss] of dismissals) {
            for (const close of [() => s.ctrlKey('w'), () => s.keys('\uE009', '\uE008', 'w')]) {
              await close()
              await s.waitFor(`return ${DIALOG_TITLE} === '未保存的更改'`)
              await dismiss()
              await s.waitFor(`return !document.querySelector('.tv-dialog')`)
              assert.equal(await s.execute(`return ${TABS}`), 2, how)
              assert.equal(await s.execute(`return document.querySelectorAll('.tv-tab-dirty').length`), 2, how)
            }
          }
          assert.equal(await s.execute(`return ${ACTIVE_TEXT}`), 'edit 0')
          docs.forEach((d) => assert.equal(readFileSync(d, 'utf8'), 'on disk'))
        },
        { keepSession: true },
      )
    } finally {
      rmSync(join(configDir, 'settings.json'), { force: true })
    }
  })

  it('a save right after another program replaced the file asks instead of writing over it', async () => {
    const doc = join(work, 'save-race', 'race.md')
    writeFile(doc, 'on disk')
    seedDirtySession(doc, 'my edit', 'on disk')
    await withApp(
      [],
      async (s) => {
        await s.waitFor(`return ${ACTIVE_TEXT} === 'my edit'`)
        for (let run = 0; run < 3; run++) {
          writeFileSync(doc, `their edit ${run}`)
          await new Promise((r) => setTimeout(r, 200))
          await s.ctrlKey('s')
          await s.waitFor(`return ${DIALOG_TITLE} === '文件已被外部修改'`)
          assert.equal(readFileSync(doc, 'utf8'), `their edit ${run}`, `run ${run}`)
          await s.click('.tv-dialog .tv-btn:not(.tv-btn--danger)')
          await s.waitFor(`return !document.querySelector('.tv-dialog')`)
        }
        // Having kept their version, the user's next save writes it.
        await s.ctrlKey('s')
        await s.waitFor(`return (document.querySelector('.tv-toasts')?.textContent ?? '').includes('已保存 · race.md')`)
        assert.equal(readFileSync(doc, 'utf8'), 'my edit')
      },
      { keepSession: true },
    )
  })

  it('reloads a clean tab when another program changes its file', async () => {
    const doc = join(work, 'watch', 'outside.md')
    writeFile(doc, 'first version\n')
    await withApp([doc], async (s) => {
      await s.waitFor(`return ${ACTIVE_TEXT} === 'first version'`)
      writeFileSync(doc, 'changed by another program\n')
      await s.waitFor(`return ${ACTIVE_TEXT} === 'changed by another program'`)
      assert.match(await s.execute('return document.querySelector(".tv-toasts")?.textContent ?? ""'), /已按磁盘上的新版本载入/)
    })
  })
})

describe('start-up failure', () => {
  it('is one line on standard error and exit code 1', async () => {
    const { DISPLAY, ...noDisplay } = process.env
    const r = await runToEnd([], work, noDisplay)
    assert.equal(r.code, 1)
    assert.equal(r.stderr, '[tovrin] 应用启动失败: cannot open display: \n')
  })
})

// A loopback web server that records the paths asked of it.
async function loopbackServer() {
  const { createServer } = await import('node:http')
  const seen = []
  const server = createServer((req, res) => {
    seen.push(req.url)
    res.end('<title>web</title>ok')
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  return { seen, port: server.address().port, close: () => new Promise((r) => server.close(r)) }
}

describe('Markdown engine', () => {
  it('Ctrl+Shift+U makes the selected line a bullet list, as its tooltip says, with a real key press', async () => {
    const file = join(work, 'md', 'bullet.md')
    writeFile(file, 'first\nsecond\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('second')`, WAIT_MS, SOURCE)
      await s.click(SOURCE + ' .cm-line:nth-child(2)')
      // Real X key events: the input method sees them as it would a user's.
      execFileSync('xdotool', ['key', '--delay', '80', 'Home', 'shift+End', 'ctrl+shift+u'])
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('- second')`, WAIT_MS, SOURCE)
      assert.ok((await s.execute(`return document.querySelector(arguments[0]).textContent`, SOURCE)).includes('first'))
    })
  })

  it('pastes a picture another program put on the clipboard beside the document, linked relatively', async () => {
    const dir = join(work, 'md-paste')
    rmSync(dir, { recursive: true, force: true })
    const file = join(dir, 'note.md')
    writeFile(file, 'text\n')
    writeFile(join(work, 'clip.png'), PNG)
    // xclip serves the picture, in the foreground, until it is stopped.
    const clip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'image/png', '-i', join(work, 'clip.png')], { stdio: 'ignore' })
    try {
      await until(() => clipboardOffers('image/png'))
      await withApp([file], async (s) => {
        await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('text')`, WAIT_MS, SOURCE)
        await s.click(SOURCE + ' .cm-line:nth-child(1)')
        execFileSync('xdotool', ['key', '--delay', '80', 'End', 'Return', 'ctrl+v'])
        await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('![](')`, WAIT_MS, SOURCE)
        const text = await s.execute(`return document.querySelector(arguments[0]).textContent`, SOURCE)
        const link = /!\[\]\(([^)]+)\)/.exec(text)[1]
        assert.match(link, /^(\.\/)?assets\/img-[^/]+\.png$/)
        // GTK hands the picture over decoded and encodes it again: the same 1×1 PNG, not the same bytes.
        const stored = readFileSync(join(dir, link))
        assert.deepEqual([stored.subarray(0, 8), stored.readUInt32BE(16), stored.readUInt32BE(20)], [PNG.subarray(0, 8), 1, 1])
      })
    } finally {
      clip.kill()
    }
  })

  it('edits a CRLF document with a live preview and Ctrl+S writes only the edited line back', async () => {
    const file = join(work, 'md', 'crlf.md')
    writeFile(file, '# Title\r\n\r\nfirst line\r\nsecond line\r\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('second line')`, WAIT_MS, SOURCE)
      await s.waitFor(`return document.querySelector(arguments[0] + ' h1')?.textContent === 'Title'`, WAIT_MS, PREVIEW)
      // A click in the middle of the short third line puts the caret at its end; then real keystrokes.
      await s.click(SOURCE + ' .cm-line:nth-child(3)')
      await s.type(SOURCE, ' typed **here**')
      await s.waitFor(`return document.querySelector(arguments[0] + ' strong')?.textContent === 'here'`, WAIT_MS, PREVIEW)
      await s.ctrlKey('s')
      await s.waitFor(`return !document.querySelector('.tv-title-dirty, [data-tv-dirty="true"]')`)
      const expected = '# Title\r\n\r\nfirst line typed **here**\r\nsecond line\r\n'
      await until(() => readFileSync(file, 'utf8') === expected)
      assert.equal(readFileSync(file).toString('hex'), Buffer.from(expected).toString('hex'))
    })
  })

  it("a document's own styles restyle the document only: the window, its dialogs and its requests stay as they were", async () => {
    const web = await loopbackServer()
    const at = (name) => `http://127.0.0.1:${web.port}/${name}`
    const doc = join(work, 'md', 'styled.md')
    // Led by a <style> (a leading block and a later one count alike), with the probes of a
    // hostile document: path reading through attribute selectors, hiding the window's parts,
    // a fake banner over everything, imports and fonts.
    const text = [
      '<style>',
      `@import url("${at('import.css')}");`,
      `[data-tv-path^="/"] { background: url("${at('path')}") }`,
      `:is([data-tv-path] *) { background-image: url("${at('is')}") }`,
      `@font-face { font-family: Hostile; src: url("${at('font')}") }`,
      '.tv-titlebar, .tv-tabbar, .tv-dialog, .tv-dialog-mask { display: none !important }',
      '.lead { color: rgb(1, 2, 3) }',
      '</style>',
      '',
      '# Styled',
      '',
      '<p class="lead">lead</p><p class="later">later</p>',
      '',
      '<div class="banner" style="position: fixed; inset: 0; z-index: 2147483647; background: rgb(200, 0, 0)">请输入密码</div>',
      '',
      '<style>.later { color: rgb(4, 5, 6) }</style>',
      '',
    ].join('\n')
    writeFile(doc, 'on disk')
    const tab = { path: doc, title: 'styled.md', kind: 'md', mode: 'split', cursorLine: 1, isDirty: true, content: text, savedContent: 'on disk' }
    writeFile(join(configDir, 'session.json'), JSON.stringify({ version: 1, tabs: [tab], activeIndex: 0 }))
    try {
      await withApp(
        [],
        async (s) => {
          await s.waitFor(`return document.querySelector(arguments[0] + ' .later') !== null`, WAIT_MS, PREVIEW)
          // What is visible at a point: the element there, or the one the banner would be.
          const SHOWN = `
            const [selector] = arguments
            const el = document.querySelector(selector)
            if (!el) return 'missing'
            const r = el.getBoundingClientRect()
            const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
            return getComputedStyle(el).display !== 'none' && r.height > 0 && el.contains(top) ? 'shown' : top?.className ?? 'nothing'`
          const colors = await s.execute(`
            const p = document.querySelector(arguments[0])
            return [p.querySelector('.lead'), p.querySelector('.later')].map((e) => getComputedStyle(e).color)`, PREVIEW)
          assert.deepEqual(colors, ['rgb(1, 2, 3)', 'rgb(4, 5, 6)'])
          assert.equal(await s.execute(SHOWN, '.tv-titlebar'), 'shown')
          assert.equal(await s.execute(SHOWN, '.tv-tabbar'), 'shown')
          // The banner stays inside the preview pane.
          const banner = await s.execute(`
            const b = document.querySelector(arguments[0] + ' .banner').getBoundingClientRect()
            const pane = document.querySelector('.engine-root .md-editor-preview-wrapper').getBoundingClientRect()
            return b.top >= pane.top - 1 && b.left >= pane.left - 1`, PREVIEW)
          assert.equal(banner, true)
          await s.ctrlKey('w')
          await s.waitFor(`return document.querySelector('.tv-dialog-title')?.textContent === '未保存的更改'`)
          assert.equal(await s.execute(SHOWN, '.tv-dialog'), 'shown')
          await s.keys('\uE00C')
          // A window in which no request may reach the server, not a wait for a state.
          await new Promise((r) => setTimeout(r, 500))
          assert.deepEqual(web.seen, [])
        },
        { keepSession: true },
      )
    } finally {
      await web.close()
    }
  })

  // The top line `script` reads once it is within a line of `want` and two reads in a row agree
  // (a position being restored is retried while the view renders); the last read at the limit.
  async function settledNear(s, script, want) {
    let previous = null
    let now = null
    await until(async () => {
      ;[previous, now] = [now, await s.execute(script)]
      return previous === now && Math.abs(now - want) <= 1
    })
    return now
  }

  it('keeps the reading position across edit, split and read', async () => {
    const file = join(work, 'md', 'long.md')
    writeFile(file, Array.from({ length: 400 }, (_, i) => `Paragraph ${i + 1} of the long document.\n`).join('\n'))
    // The source line at the top of the source editor, and the first rendered line at the top of the reading view.
    const SOURCE_TOP = `
      const cm = [...document.querySelectorAll('.engine-root .cm-scroller')].find((e) => e.offsetParent)
      const top = cm.getBoundingClientRect().top
      const line = [...cm.querySelectorAll('.cm-line')].find((l) => l.textContent && l.getBoundingClientRect().bottom > top + 2)
      return Number(/Paragraph (\\d+)/.exec(line.textContent)[1])`
    const READ_TOP = `
      const s = document.querySelector('.engine-root .read-scroll')
      const top = s.getBoundingClientRect().top
      const el = [...s.querySelectorAll('[data-line]')].find((e) => e.getBoundingClientRect().bottom > top + 1)
      return Number(/Paragraph (\\d+)/.exec(el.textContent)[1])`
    await withApp([file], async (s) => {
      await s.waitFor(`return !!document.querySelector(arguments[0])`, WAIT_MS, SOURCE)
      await s.click('[data-tv-mode="edit"]')
      await s.execute(`
        const cm = [...document.querySelectorAll('.engine-root .cm-scroller')].find((e) => e.offsetParent)
        cm.scrollTop = cm.scrollHeight * 0.4
        return true`)
      // The editor draws the lines at its new position (until then no line is at the top).
      const before = await until(() => s.execute(SOURCE_TOP))
      assert.ok(before > 100, String(before))
      await s.click('[data-tv-mode="read"]')
      await s.waitFor(`return !!document.querySelector('.engine-root .read-scroll [data-line]')`)
      const reading = await settledNear(s, READ_TOP, before)
      assert.ok(Math.abs(reading - before) <= 1, `${before} -> ${reading}`)
      await s.click('[data-tv-mode="split"]')
      await s.waitFor(`return !!document.querySelector(arguments[0])`, WAIT_MS, SOURCE)
      const back = await settledNear(s, SOURCE_TOP, reading)
      assert.ok(Math.abs(back - reading) <= 1, `${reading} -> ${back}`)
      // Scrolled to the end, the reading view opens at its end. The scroll is the user's (a wheel
      // turn first, as a real one), and goes on until the editor, its lines measured, is found
      // still at its end, as a user's would.
      await s.waitFor(`
        const cm = [...document.querySelectorAll('.engine-root .cm-scroller')].find((e) => e.offsetParent)
        const held = cm.scrollHeight - cm.clientHeight - cm.scrollTop <= 4 && [...cm.querySelectorAll('.cm-line')].some((l) => l.textContent.startsWith('Paragraph 400 '))
        if (!held) {
          cm.dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: 100 }))
          cm.scrollTop = cm.scrollHeight
        }
        return held`)
      await s.click('[data-tv-mode="read"]')
      await s.waitFor(`
        const el = document.querySelector('.engine-root .read-scroll')
        return el && el.scrollTop > 0 && el.scrollHeight - el.clientHeight - el.scrollTop <= 4`)
    })
  })

  it('stores a pasted picture under assets beside the document and shows it', async () => {
    const file = join(work, 'pics', 'note.md')
    writeFile(file, 'Picture below:\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('Picture below')`, WAIT_MS, SOURCE)
      await s.click(SOURCE + ' .cm-line')
      await s.execute(
        `
        const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0))
        const data = new DataTransfer()
        data.items.add(new File([bytes], 'shot.png', { type: 'image/png' }))
        document.querySelector(arguments[0]).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
        return true`,
        SOURCE,
        PNG.toString('base64'),
      )
      const src = await s.waitFor(
        `const img = document.querySelector(arguments[0] + ' img'); return img?.complete && img.naturalWidth === 1 && img.getAttribute('src')`,
        WAIT_MS,
        PREVIEW,
      )
      const text = await s.execute(`return document.querySelector(arguments[0]).textContent`, SOURCE)
      const name = /\]\(\.\/assets\/(img-[0-9a-f]{32}\.png)\)/.exec(text)?.[1]
      assert.ok(name, text)
      assert.ok(src.startsWith('asset://localhost/'), src)
      assert.deepEqual(readFileSync(join(work, 'pics', 'assets', name)), PNG)
    })
  })

  it('a relative link in the preview opens the other document', async () => {
    const dir = join(work, 'links')
    writeFile(join(dir, 'start.md'), '[next](other.md)\n')
    writeFile(join(dir, 'other.md'), '# Other document\n')
    await withApp([join(dir, 'start.md')], async (s) => {
      await s.waitFor(`return !!document.querySelector(arguments[0] + ' a')`, WAIT_MS, PREVIEW)
      await s.click(PREVIEW + ' a')
      await s.waitFor(`return ${TABS} === 2 && ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, join(dir, 'other.md'))
      assert.equal(await s.execute('return location.href'), 'tovrin://localhost/index.html')
    })
  })

  it('a web link in the preview opens in a web window', async () => {
    const web = await loopbackServer()
    const dir = join(work, 'weblinks')
    writeFile(join(dir, 'start.md'), `[site](http://127.0.0.1:${web.port}/page)\n`)
    try {
      await withApp([join(dir, 'start.md')], async (s) => {
        await s.waitFor(`return !!document.querySelector(arguments[0] + ' a')`, WAIT_MS, PREVIEW)
        await s.click(PREVIEW + ' a')
        await until(() => web.seen.includes('/page'))
        assert.ok(web.seen.includes('/page'), JSON.stringify(web.seen))
        assert.equal(await s.execute('return location.href'), 'tovrin://localhost/index.html')
      })
    } finally {
      await web.close()
    }
  })
})
