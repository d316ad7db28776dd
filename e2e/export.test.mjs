// Exports from the File menu in the real window, rendered by the real headless browser: what
// lands on disk holds the document's text, its local picture and no script.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { pathToFileURL } from 'node:url'
import { ACTIVE_PATH, configDir, confirmPicker, PREVIEW, typePickerName, WAIT_MS, withApp, work, writeFile } from './harness.mjs'
import { rgbPng } from './png.mjs'
import { poll } from './webdriver.mjs'

// A PNG of w x h pixels of noise, so that it does not compress away inside the PDF.
function noisePng(w, h) {
  let seed = 7
  return rgbPng(w, h, () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24)
}

// What python-docx reads in a Word file, a line each: the headings with their styles, the table
// cells, then what `more` prints (with the document as `d`).
function probeDocx(file, more) {
  const script = `import docx, sys
d = docx.Document(sys.argv[1])
print([(p.style.name, p.text) for p in d.paragraphs if p.style.name.startswith('Heading')])
print([[c.text for c in r.cells] for t in d.tables for r in t.rows])
${more}`
  return execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }).split('\n')
}

const pngSize = (bytes) => ({ width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) })

const DOC = `# 导出标题 Export Heading

中文段落与 English text.

| 名称 | Value |
| --- | --- |
| 甲 | 1 |

\`\`\`js
const answer = 42
\`\`\`

$$E = mc^2$$

\`\`\`mermaid
graph LR
  A --> B
\`\`\`

![pic](./img/pic.png)

${Array.from({ length: 80 }, (_, i) => `段落 ${i + 1}`).join('\n\n')}
`

const TOAST_TEXT = `(document.querySelector('.tv-toasts')?.textContent ?? '')`

// Records every element holding a stylesheet that leaves the page's document from now on (each
// such removal restyles the whole page), by its id or tag name.
const WATCH_PAGE_STYLES = `window.__tvStyleChanges = []
  const styled = (n) => n.nodeType === 1 && (n.localName === 'style' || !!n.querySelector('style'))
  window.__tvStyleWatch = new MutationObserver((records) => {
    for (const r of records) for (const n of r.removedNodes) if (styled(n)) window.__tvStyleChanges.push(n.id || n.localName)
  })
  window.__tvStyleWatch.observe(document, { childList: true, subtree: true })
  return true`

const TOASTS = `return ${TOAST_TEXT}`

// File menu → the entry → the picker's confirm (its default name in the document's folder,
// or `name` typed in).
async function exportFromMenu(s, label, name) {
  await s.click('[data-tv-action="file-menu"]')
  await s.waitFor(
    `return [...document.querySelectorAll('.tv-menu-item')].some((b) => b.textContent.trim() === arguments[0] && !b.disabled)`,
    WAIT_MS,
    label,
  )
  await s.execute(`[...document.querySelectorAll('.tv-menu-item')].find((b) => b.textContent.trim() === arguments[0]).click()`, label)
  await s.waitFor(`return !!document.querySelector('[data-tv-action="picker-confirm"]')`)
  if (name) {
    await typePickerName(s, name)
  }
  await confirmPicker(s)
  // The flag clears when the export ends: the entries are enabled again.
  await s.waitFor(`return /已导出|导出失败/.test(${TOAST_TEXT})`, 90000)
  const text = await s.execute(TOASTS)
  assert.doesNotMatch(text, /导出失败/)
  // The next export's toast must be its own.
  await s.execute(`document.querySelectorAll('.tv-toasts .tv-toast, .tv-toasts > *').forEach((e) => e.remove())`)
  return text
}

function chromiumDom(file) {
  const profile = mkdtempSync(join(tmpdir(), 'tv-e2e-chromium-'))
  try {
    return execFileSync(
      '/usr/bin/chromium',
      ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', `--user-data-dir=${profile}`, '--dump-dom', pathToFileURL(file).href],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 60000 },
    )
  } finally {
    rmSync(profile, { recursive: true, force: true })
  }
}

describe('exports from the page', () => {
  const dir = join(work, 'export-journey')
  const doc = join(dir, 'report.md')
  const picture = noisePng(200, 100)
  writeFile(doc, DOC)
  writeFile(join(dir, 'img', 'pic.png'), picture)

  it('exports PDF, HTML, one long picture and a Word file of a document with a local picture', async () => {
    let expectedWidth = 0
    await withApp([doc], async (s) => {
      await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, doc)
      await s.waitFor(`return [...document.querySelectorAll('.md-editor-preview img')].some((i) => i.complete && i.naturalWidth === 200)`)
      await exportFromMenu(s, '导出 PDF')
      await exportFromMenu(s, '导出 HTML')
      expectedWidth = await s.execute(`
        const el = [...document.querySelectorAll('.md-editor-preview')].find((e) => e.offsetParent && !e.closest('.tv-export-host'))
        const st = getComputedStyle(el)
        return Math.min(1600, Math.max(420, Math.round(el.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight)) || 940)) + 64`)
      await exportFromMenu(s, '导出长图')
      await exportFromMenu(s, '导出 Word')
    })

    const pdf = join(dir, 'report.pdf')
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' })
    assert.match(text, /导出标题 Export Heading/)
    assert.match(text, /const answer = 42/)
    // Every page is printed, not the first screen only.
    assert.match(text, /段落 80/)
    assert.ok(Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]) >= 2)
    const images = execFileSync('pdfimages', ['-list', pdf], { encoding: 'utf8' })
    assert.match(images, /^\s*\d+\s+\d+\s+image\s+200\s+100\s/m, images)

    const html = readFileSync(join(dir, 'report.html'), 'utf8')
    assert.doesNotMatch(html, /<script/i)
    assert.match(html, /src="img\/pic\.png"/)
    const dom = chromiumDom(join(dir, 'report.html'))
    assert.match(dom, /导出标题 Export Heading/)
    assert.doesNotMatch(dom, /<script/i)

    const shot = readFileSync(join(dir, 'report.png'))
    // Below 5,999 px the capture runs at scale 2.
    assert.equal(pngSize(shot).width, expectedWidth * 2)

    const probe = probeDocx(join(dir, 'report.docx'), 'print(len(d.inline_shapes))')
    assert.equal(probe[0], "[('Heading 1', '导出标题 Export Heading')]")
    assert.equal(probe[1], "[['名称', 'Value'], ['甲', '1']]")
    assert.ok(Number(probe[2]) >= 1, probe[2])
  })

  it('the community builder writes the Markdown source to Word: heading, table, picture, diagram, maths, highlighted code', async () => {
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ wordExportEngine: 'community' }))
    let toast = ''
    let again = ''
    let styleChanges = null
    try {
      await withApp([doc], async (s) => {
        await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, doc)
        toast = await exportFromMenu(s, '导出 Word', 'community.docx')
        // The export preview has settled in the first export: the second one only builds, and
        // its diagram is drawn without a stylesheet joining or leaving the page.
        await s.execute(WATCH_PAGE_STYLES)
        again = await exportFromMenu(s, '导出 Word', 'again.docx')
        styleChanges = await s.execute('return window.__tvStyleChanges')
      })
    } finally {
      rmSync(join(configDir, 'settings.json'), { force: true })
    }
    assert.match(toast, /已导出：.*community\.docx/)
    assert.doesNotMatch(toast, /降级|失败/)
    assert.match(again, /已导出：.*\/again\.docx/)
    assert.deepEqual(styleChanges, [])
    assert.equal(probeDocx(join(dir, 'again.docx'), 'print(len(d.inline_shapes))')[2], '2')
    const probe = probeDocx(
      join(dir, 'community.docx'),
      `print(sorted((s.width.emu // 9525, s.height.emu // 9525) for s in d.inline_shapes))
body = d.element.body.xml
print('oMath' in body, 'D73A49' in body)`,
    )
    assert.equal(probe[0], "[('Heading 1', '导出标题 Export Heading')]")
    assert.equal(probe[1], "[['名称', 'Value'], ['甲', '1']]")
    // The 200 x 100 picture at its size, and the diagram rendered to a picture of its own.
    const shapes = JSON.parse(probe[2].replace(/\(/g, '[').replace(/\)/g, ']'))
    assert.equal(shapes.length, 2, probe[2])
    assert.ok(shapes.some(([w, h]) => w === 200 && h === 100), probe[2])
    // The formula as Word maths; the code's keyword in its highlight colour.
    assert.equal(probe[3], 'True True')
  })

  it('in the dark theme, HTML, PDF and Word look like the light preview; an empty note is refused; a short note\'s picture ends below it', async () => {
    const look = join(dir, 'look')
    const note = join(look, 'note.md')
    writeFile(note, '# Look\n\n- [x] done task\n- [ ] open task\n\n| K | V |\n| --- | --- |\n| a | 1 |\n\n```python\ndef f(x):\n    return x\n```\n\n$$E = mc^2$$\n\n```mermaid\ngraph TD\n  A[Start] --> B[End]\n```\n')
    const empty = join(look, 'empty.md')
    writeFile(empty, '\n')
    const short = join(look, 'short.md')
    writeFile(short, '# Short\n\nOne line.\n')
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ theme: 'dark', themeMode: 'dark' }))
    let refused = ''
    try {
      await withApp([short], async (s) => {
        await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, short)
        await exportFromMenu(s, '导出长图')
      })
      await withApp([empty], async (s) => {
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, empty)
        await s.click('[data-tv-action="file-menu"]')
        await s.waitFor(`return [...document.querySelectorAll('.tv-menu-item')].some((b) => b.textContent.trim() === '导出 PDF' && !b.disabled)`)
        await s.execute(`[...document.querySelectorAll('.tv-menu-item')].find((b) => b.textContent.trim() === '导出 PDF').click()`)
        await s.waitFor(`return !!document.querySelector('[data-tv-action="picker-confirm"]')`)
        await confirmPicker(s)
        refused = await s.waitFor(`return /没有可导出的内容/.test(${TOAST_TEXT}) && ${TOAST_TEXT}`)
      })
      await withApp([note], async (s) => {
        await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, note)
        await s.waitFor(`return !!document.querySelector('.md-editor-preview .md-editor-mermaid svg')`)
        await exportFromMenu(s, '导出 HTML')
        await exportFromMenu(s, '导出 PDF')
        await exportFromMenu(s, '导出 Word')
      })
    } finally {
      rmSync(join(configDir, 'settings.json'), { force: true })
    }
    assert.match(refused, /没有可导出的内容/)
    assert.throws(() => statSync(join(look, 'empty.pdf')))
    // The short note's picture is its text and the page margin (at scale 2), not a window-tall page.
    assert.ok(pngSize(readFileSync(join(look, 'short.png'))).height < 2 * 320, `${pngSize(readFileSync(join(look, 'short.png'))).height}`)

    // The HTML page as a browser shows it: printed to text, the formula is there once, the
    // diagram is drawn (its labels are text, not its source) and no control of the preview shows.
    const html = join(look, 'note.html')
    const profile = mkdtempSync(join(tmpdir(), 'tv-e2e-chromium-'))
    try {
      execFileSync('/usr/bin/chromium', ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`, '--no-pdf-header-footer', `--print-to-pdf=${join(look, 'html.pdf')}`, pathToFileURL(html).href], { stdio: 'ignore', timeout: 60000 })
    } finally {
      rmSync(profile, { recursive: true, force: true })
    }
    const shown = execFileSync('pdftotext', ['-layout', join(look, 'html.pdf'), '-'], { encoding: 'utf8' })
    assert.equal((shown.match(/E\s*=\s*mc/g) ?? []).length, 1, shown)
    assert.match(shown, /Start/)
    assert.doesNotMatch(shown, /graph TD|-->|复制代码|python/)
    const page = readFileSync(html, 'utf8')
    assert.match(page, /\.hljs-keyword[^{]*\{ color: #D73A49;/)

    // The PDF: no controls, the line number apart from its code.
    const text = execFileSync('pdftotext', ['-layout', join(look, 'note.pdf'), '-'], { encoding: 'utf8' })
    assert.doesNotMatch(text, /复制代码|python/)
    assert.match(text, /1\s+def f\(x\):/)

    const probe = probeDocx(join(look, 'note.docx'), `print([p.text for p in d.paragraphs if 'task' in p.text])
print(sorted({str(r.font.color.rgb) for p in d.paragraphs for r in p.runs if r.text.strip() == 'def'}))`)
    assert.equal(probe[2], "['☒ done task', '☐ open task']")
    assert.equal(probe[3], "['D73A49']")
  })

  it('a PDF wraps English words whole at line ends and Chinese text between characters, and keeps prices beside a formula as text', async () => {
    const words = ['internationalization', 'characteristically', 'incomprehensibilities', 'and', 'another', 'counterrevolutionaries', 'electroencephalograph']
    const english = Array.from({ length: 60 }, (_, i) => words[(i * 5) % words.length]).join(' ')
    const chinese = '汉字排版在行末按字符换行而不会溢出页面'.repeat(8)
    const file = join(dir, 'words', 'words.md')
    writeFile(file, `# Wrapping\n\n${english}\n\n${chinese}\n\nIt costs $5 and $10 today, and $a^2$ is a formula.\n`)
    await withApp([file], async (s) => {
      await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, 15000, file)
      await exportFromMenu(s, '导出 PDF')
    })
    const text = execFileSync('pdftotext', [join(dir, 'words', 'words.pdf'), '-'], { encoding: 'utf8' })
    const lines = text.split('\n').filter((l) => l.trim())
    const englishLines = lines.filter((l) => /^[a-z ]+$/.test(l.trim()))
    assert.ok(englishLines.length > 2, text)
    // A word broken at a line end would leave its halves as tokens of their own.
    const broken = englishLines.flatMap((l) => l.trim().split(/\s+/)).filter((w) => !words.includes(w))
    assert.deepEqual(broken, [], text)
    // The formula is drawn (its exponent set apart), the prices are text.
    assert.ok(lines.includes('It costs $5 and $10 today, and a2 is a formula.'), text)
    const chineseLines = lines.filter((l) => /[\u4e00-\u9fff]/.test(l) && !/Wrapping/.test(l))
    assert.ok(chineseLines.length > 1, text)
    assert.equal(chineseLines.join('').replace(/\s+/g, ''), chinese)
  })

  it('the built-in Word builder counts each list from its own first number and keeps footnotes as Word footnotes', async () => {
    const file = join(dir, 'lists', 'lists.md')
    writeFile(file, '# Lists\n\n1. one\n2. two\n\nBetween.\n\n1. again\n\nThen.\n\n3. three\n4. four\n\nNoted[^1] twice[^2], and $a^2$.\n\n[^1]: First note.\n[^2]: Second note.\n')
    await withApp([file], async (s) => {
      await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, 15000, file)
      await exportFromMenu(s, '导出 Word')
    })
    // pandoc reads Word's numbering and notes as Word does.
    const gfm = execFileSync('pandoc', ['-f', 'docx', '-t', 'gfm', join(dir, 'lists', 'lists.docx')], { encoding: 'utf8' })
    const items = [...gfm.matchAll(/^(\d+)\.\s+(\S.*)$/gm)].map((m) => `${m[1]} ${m[2]}`)
    assert.deepEqual(items, ['1 one', '2 two', '1 again', '3 three', '4 four'], gfm)
    assert.match(gfm, /Noted\[\^1\] twice\[\^2\]/, gfm)
    assert.match(gfm, /^\[\^1\]: First note\.$/m, gfm)
    assert.match(gfm, /^\[\^2\]: Second note\.$/m, gfm)
    assert.doesNotMatch(gfm, /↩/, gfm)
  })

  it('a PDF grows by the picture it carries', async () => {
    const withPicture = join(dir, 'grows', 'pictured', 'report.md')
    writeFile(withPicture, DOC)
    writeFile(join(dir, 'grows', 'pictured', 'img', 'pic.png'), picture)
    const bare = join(dir, 'grows', 'bare', 'report.md')
    writeFile(bare, DOC.replace('![pic](./img/pic.png)\n', ''))
    for (const file of [withPicture, bare])
      await withApp([file], async (s) => {
        await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, file)
        if (file === withPicture)
          await s.waitFor(`return [...document.querySelectorAll('.md-editor-preview img')].some((i) => i.complete && i.naturalWidth === 200)`)
        await exportFromMenu(s, '导出 PDF')
      })
    const grown = statSync(join(dir, 'grows', 'pictured', 'report.pdf')).size - statSync(join(dir, 'grows', 'bare', 'report.pdf')).size
    assert.ok(grown > picture.length * 0.9, `grew ${grown} for a picture of ${picture.length} bytes`)
  })

  it('a diagram far below the first screen is drawn in idle time once the page has settled, and the HTML export draws every diagram and formula', async () => {
    const far = join(dir, 'far', 'far.md')
    const diagram = (label) => ['```mermaid', 'graph LR', `  ${label}A --> ${label}B`, '```', ''].join('\n')
    const filler = Array.from({ length: 150 }, (_, i) => `Paragraph ${i + 1}.`).join('\n\n')
    writeFile(far, `# Far\n\n${diagram('Top')}\n${filler}\n\nArea $a^2$ at the end.\n\n${diagram('Far')}`)
    const SHOWN = `[...document.querySelectorAll('${PREVIEW} .md-editor-mermaid')].map((d) => (d.querySelector('svg') ? 'drawn ' : 'waiting ') + d.textContent.match(/(Top|Far)A/)?.[1])`
    await withApp([far], async (s) => {
      await s.driver.request('POST', `/session/${s.id}/timeouts`, { script: 120000 })
      await s.waitFor(`return (${SHOWN}).includes('drawn Top')`)
      // Held back while the document comes up, the far one is drawn without a scroll once it has settled.
      await s.waitFor(`return (${SHOWN}).includes('drawn Far')`)
      assert.equal(await s.execute(`return document.querySelector('.engine-root .md-editor-preview-wrapper').scrollTop`), 0)
      await exportFromMenu(s, '导出 HTML')
    })
    const html = readFileSync(join(dir, 'far', 'far.html'), 'utf8')
    const diagrams = [...html.matchAll(/<svg[^>]*aria-roledescription="flowchart[^"]*"[\s\S]*?<\/svg>/g)].map((m) => m[0])
    assert.equal(diagrams.length, 2, html.slice(0, 400))
    assert.ok(diagrams[1].includes('FarA') && diagrams[1].includes('FarB'))
    assert.match(html, /class="katex"/)
    assert.doesNotMatch(html, /\$a\^2\$/)
  })

  it('a held diagram once drawn is kept in the cache folder, and a diagram of another source beside it', async () => {
    const kept = join(process.env.XDG_CACHE_HOME, 'tovrin', 'diagrams')
    rmSync(kept, { recursive: true, force: true })
    const keptCount = () => {
      try {
        return readdirSync(kept, { withFileTypes: true }).filter((e) => e.isFile()).length
      } catch {
        return 0
      }
    }
    const file = join(dir, 'kept', 'kept.md')
    const diagram = (label) => ['```mermaid', 'graph LR', `  ${label}A --> ${label}B`, '```', ''].join('\n')
    const filler = Array.from({ length: 150 }, (_, i) => `Paragraph ${i + 1}.`).join('\n\n')
    const DRAWN = `return [...document.querySelectorAll('${PREVIEW} .md-editor-mermaid > svg')].map((svg) => svg.textContent.match(/(One|Two)A/)?.[1]).sort().join(' ')`
    for (const [labels, count] of [[['One'], 1], [['One', 'Two'], 2]]) {
      writeFile(file, `# Kept\n\n${filler}\n\n${labels.map(diagram).join('\n')}`)
      await withApp([file], async (s) => {
        await s.waitFor(`${DRAWN} === arguments[0]`, WAIT_MS, labels.join(' '))
        // A drawing is kept once it is made, without waiting for it.
        assert.ok(await poll(() => keptCount() === count), `kept ${keptCount()} drawings, not ${count}`)
      })
    }
  })

  it('a file named like markup exports to HTML with its name as text', async () => {
    const odd = join(dir, 'odd', '<img src=x onerror=alert(1)>&amp;.md')
    writeFile(odd, '# odd\n')
    await withApp([odd], async (s) => {
      await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, odd)
      // The name itself is refused by the picker's name rules: the page goes to a plain name.
      await exportFromMenu(s, '导出 HTML', 'odd.html')
    })
    const html = readFileSync(join(dir, 'odd', 'odd.html'), 'utf8')
    assert.ok(html.includes('<title>&lt;img src=x onerror=alert(1)&gt;&amp;amp;.md</title>'), html.slice(0, 400))
    const dom = chromiumDom(join(dir, 'odd', 'odd.html'))
    assert.doesNotMatch(dom, /<img/i)
  })

  it('exports the SVG preview as a PNG at the shown zoom, padded with white, sized by its CSS size', async () => {
    // 75pt x 37.5pt is 100 x 50 CSS pixels, whatever its viewBox.
    const pictures = {
      'box.svg': '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect width="100" height="50" fill="#135"/></svg>\n',
      'points.svg': '<svg xmlns="http://www.w3.org/2000/svg" width="75pt" height="37.5pt" viewBox="0 0 20 10"><rect width="20" height="10" fill="#135"/></svg>\n',
    }
    for (const [name, text] of Object.entries(pictures)) {
      const svg = join(dir, 'art', name)
      writeFile(svg, text)
      let zoom = 0
      await withApp([svg], async (s) => {
        await s.waitFor(`return ${ACTIVE_PATH} === arguments[0]`, WAIT_MS, svg)
        await s.waitFor(`return !!document.querySelector('.tv-code-engine .cm-content')`)
        await s.keys('\uE00A', 'w')
        zoom = Number(await s.waitFor(`return document.querySelector('.tv-svg-frame iframe')?.dataset.tvZoom`))
        await s.execute(
          `const el = document.querySelector('[data-tv-svg-cover]') ?? document.querySelector('.tv-svg-frame'); const r = el.getBoundingClientRect()
           const x = r.left + r.width / 2, y = r.top + r.height / 2
           el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 }))
           return true`,
        )
        await s.waitFor(`return [...document.querySelectorAll('.tv-editor-menu .tv-menu-item')].some((e) => e.textContent.includes('导出为图片') && !e.disabled)`)
        await s.execute(`[...document.querySelectorAll('.tv-editor-menu .tv-menu-item')].find((e) => e.textContent.includes('导出为图片')).click()`)
        await s.waitFor(`return !!document.querySelector('[data-tv-action="picker-confirm"]')`)
        await confirmPicker(s)
        await s.waitFor(`return ${TOAST_TEXT}.includes('已导出')`)
      })
      // Device pixel ratio 1: twice the zoom; the picture is all ink, so the PNG is it plus 2 px of white each side.
      const f = (Math.max(5, zoom) / 100) * 2
      const png = join(dir, 'art', name.replace(/\.svg$/, '.png'))
      assert.deepEqual(pngSize(readFileSync(png)), { width: Math.round(100 * f) + 4, height: Math.round(50 * f) + 4 }, name)
    }
  })
})
