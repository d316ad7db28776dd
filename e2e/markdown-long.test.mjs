// A long Markdown document in the split view of the real window: editable at once, the preview
// showing what is in view, following the source's scroll and showing edits; and documents of
// 1 MB and 4 MB opened, typed in, saved and shown in every view.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { STATUS_MODE, configDir, withApp, work, writeFile } from './harness.mjs'

// About 700 KB of sections that all differ, so that nothing comes from a cache.
function longDocument() {
  const sections = ['# Long document', '']
  for (let n = 1; n <= 2500; n++) {
    sections.push(
      `## Section ${n}`,
      '',
      `Paragraph ${n} with **bold**, \`code ${n}\` and a [link](https://example.com/${n}), long enough to wrap once or twice in the preview pane.`,
      '',
      `- item ${n}.1`,
      `- item ${n}.2`,
      '',
      '```js',
      `const value${n} = compute(${n}) // section ${n}`,
      '```',
      '',
    )
  }
  return sections.join('\n')
}

const SOURCE_CONTENT = `[...document.querySelectorAll('.engine-root .cm-content')].find((e) => e.offsetParent)`
const PANE = `document.querySelector('.engine-root .md-editor-preview-wrapper')`

describe('a long Markdown document in the split view', () => {
  it('is editable at once, fills the preview in, follows the source scroll and shows an edit', async () => {
    const doc = join(work, 'long', 'long.md')
    writeFile(doc, longDocument())
    await withApp([doc], async (s) => {
      await s.waitFor(
        `const cm = ${SOURCE_CONTENT}
         return cm?.getAttribute('contenteditable') === 'true' && cm.querySelector('.cm-line')?.textContent === '# Long document'`,
      )
      // The preview shows the top of the document; the pieces below wait as placeholders of
      // about their height until they scroll into view.
      const top = await s.waitFor(
        `const pane = ${PANE}
         const h1 = pane?.querySelector('.md-editor-preview > h1[data-line="1"]')
         const waiting = pane?.querySelectorAll('.md-editor-preview > .tv-deferred').length ?? 0
         return h1 && waiting > 0 && { text: h1.textContent, waiting, height: pane.scrollHeight }`,
      )
      assert.equal(top.text, 'Long document')
      assert.ok(top.height > 100000, `the preview is ${top.height} px tall`)

      // Scrolled to the middle, the source and the preview show the same part of the document.
      await s.execute(`const cm = ${SOURCE_CONTENT}; const sc = cm.closest('.cm-scroller'); sc.scrollTop = sc.scrollHeight / 2; return true`)
      const tops = await s.waitFor(
        `const cm = ${SOURCE_CONTENT}
         const sc = cm.closest('.cm-scroller')
         const pane = ${PANE}
         const top = sc.getBoundingClientRect().top
         const line = [...cm.querySelectorAll('.cm-line')].find((l) => l.getBoundingClientRect().bottom > top + 4)
         const block = [...pane.querySelectorAll('.md-editor-preview > [data-line]')]
           .find((b) => b.getBoundingClientRect().bottom > pane.getBoundingClientRect().top + 4)
         if (!line || !block || pane.scrollTop === 0) return null
         const source = Number(line.dataset.ln)
         const preview = Number(block.dataset.line)
         // The pieces in view arrive after the scroll, and the preview follows again.
         window.__tvLastSync = { source, preview }
         return Math.abs(source - preview) <= 11 && window.__tvLastSync`,
      ).catch(async (e) => {
        throw new Error(`${e.message}: last seen ${JSON.stringify(await s.execute('return window.__tvLastSync'))}`)
      })
      assert.ok(tops.source > 10000, `source scrolled to line ${tops.source}`)
      assert.ok(Math.abs(tops.source - tops.preview) <= 11, `source line ${tops.source}, preview block of line ${tops.preview}`)

      // An edit at the top (the heading mark turns into text) shows in the preview; the blocks
      // below keep their lines.
      await s.execute(`const cm = ${SOURCE_CONTENT}; cm.closest('.cm-scroller').scrollTop = 0; return true`)
      await s.waitFor(`return ${SOURCE_CONTENT}.querySelector('.cm-line')?.textContent === '# Long document'`)
      await s.execute(
        `const cm = ${SOURCE_CONTENT}
         cm.focus()
         getSelection().collapse(cm.querySelector('.cm-line').firstChild, 0)
         document.execCommand('insertText', false, 'Edited ')
         return true`,
      )
      await s.waitFor(
        `const first = ${PANE}.querySelector('.md-editor-preview > [data-line="1"]')
         return first?.tagName === 'P' && first.textContent === 'Edited # Long document'`,
      )
      // Scrolled on its own, the preview stays where it was put while the pieces there arrive:
      // they do not pull it back to the source's place at the top.
      const put = await s.execute(`const pane = ${PANE}; pane.scrollTop = Math.round(pane.scrollHeight / 3); return pane.scrollTop`)
      await s.waitFor(
        `const pane = ${PANE}
         const box = pane.getBoundingClientRect()
         const inView = [...pane.querySelectorAll('.md-editor-preview > *')].filter((b) => {
           const r = b.getBoundingClientRect()
           return r.bottom > box.top && r.top < box.bottom
         })
         return inView.length > 0 && inView.every((b) => !b.matches('.tv-deferred, .tv-pending'))`,
      )
      // A window in which the position must not be lost.
      await new Promise((resolve) => setTimeout(resolve, 300))
      const kept = await s.execute(`return ${PANE}.scrollTop`)
      assert.ok(kept > put / 2, `the preview was put at ${put} px and is at ${kept} px once its pieces arrived`)

      const seen = await s.waitFor(
        `const pane = ${PANE}
         pane.scrollTop = pane.scrollHeight
         return pane.querySelector('.md-editor-preview > h2:last-of-type')?.textContent === 'Section 2500' &&
           pane.querySelector('.md-editor-preview > h2:last-of-type').dataset.line`,
      )
      assert.equal(seen, String(3 + 2499 * 11))
    })
  })
})

// Sections of about 400 bytes up to `bytes`, each one different.
function sizedDocument(bytes) {
  const parts = ['# Big document', '']
  for (let n = 1, size = 0; size < bytes; n++) {
    const section = [
      `## Part ${n}`,
      '',
      `Text of part ${n} with **bold**, $x_${n}^2$ and \`code\`, and a [link](https://example.com/${n}).`,
      '',
      `| a | b |\n|---|---|\n| ${n} | ${n * 2} |`,
      '',
      '```python',
      `def part_${n}(): return ${n}`,
      '```',
      '',
    ].join('\n')
    parts.push(section)
    size += section.length + 1
  }
  return parts.join('\n')
}

describe('large Markdown documents', () => {
  for (const [name, bytes] of [['1 MB', 1_000_000], ['4 MB', 4_000_000]]) {
    it(`opens, types, saves and switches views in a ${name} document`, async () => {
      // Each run starts in the split view, whatever view the journey before it left stored.
      writeFile(join(configDir, 'settings.json'), JSON.stringify({ editorMode: 'split' }))
      const doc = join(work, 'large', `${bytes}.md`)
      const text = sizedDocument(bytes)
      writeFile(doc, text)
      await withApp([doc], async (s) => {
        await s.waitFor(
          `const cm = ${SOURCE_CONTENT}
           return cm?.getAttribute('contenteditable') === 'true' && cm.querySelector('.cm-line')?.textContent === '# Big document'`,
          60000,
        )
        await s.waitFor(`return ${PANE}?.querySelector('.md-editor-preview > h1')?.textContent === 'Big document'`)
        await s.execute(
          `const cm = ${SOURCE_CONTENT}
           cm.focus()
           const line = cm.querySelector('.cm-line')
           getSelection().collapse(line, line.childNodes.length)
           document.execCommand('insertText', false, ' typed')
           return true`,
        )
        await s.waitFor(`return ${PANE}.querySelector('.md-editor-preview > h1')?.textContent === 'Big document typed'`)
        await s.ctrlKey('s')
        await s.waitFor(`return !document.querySelector('.tv-tab--active .tv-tab-dirty')`)
        const saved = await new Promise((resolve) => {
          const poll = (left) => {
            const disk = readFileSync(doc, 'utf8')
            if (disk.startsWith('# Big document typed') || left === 0) resolve(disk)
            else setTimeout(() => poll(left - 1), 200)
          }
          poll(100)
        })
        assert.equal(saved, text.replace('# Big document', '# Big document typed'))

        await s.keys('\uE00A', 'r')
        await s.waitFor(`return ${STATUS_MODE} === '阅读'`)
        await s.waitFor(
          `return document.querySelector('.engine-root .read-scroll .md-editor-preview > h1')?.textContent === 'Big document typed'`,
        )
        await s.keys('\uE00A', 'e')
        await s.waitFor(`return ${STATUS_MODE} === '仅编辑'`)
        await s.waitFor(`return ${SOURCE_CONTENT}?.querySelector('.cm-line')?.textContent === '# Big document typed'`)
        // Back to the split view, the mode that new documents open in.
        await s.keys('\uE00A', 'w')
        await s.waitFor(`return ${STATUS_MODE} === '分栏'`)
      })
    })
  }
})
