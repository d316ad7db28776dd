// A long Markdown document in the split view of the real window: editable at once, the preview
// filled in behind it, following the source's scroll and showing edits.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { withApp, work, writeFile } from './harness.mjs'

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
        20000,
      )
      const blocks = await s.waitFor(
        `const pane = ${PANE}
         if (!pane || pane.querySelector('.tv-pending')) return 0
         return pane.querySelectorAll('.md-editor-preview > [data-line]').length`,
        60000,
      )
      assert.ok(blocks > 2500 * 3, `the preview holds ${blocks} blocks`)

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
         return { source: Number(line.dataset.ln), preview: Number(block.dataset.line) }`,
        5000,
      )
      assert.ok(tops.source > 10000, `source scrolled to line ${tops.source}`)
      assert.ok(Math.abs(tops.source - tops.preview) <= 11, `source line ${tops.source}, preview block of line ${tops.preview}`)

      // An edit at the top (the heading mark turns into text) shows in the preview; the blocks
      // below keep their lines.
      await s.execute(`const cm = ${SOURCE_CONTENT}; cm.closest('.cm-scroller').scrollTop = 0; return true`)
      await s.waitFor(`return ${SOURCE_CONTENT}.querySelector('.cm-line')?.textContent === '# Long document'`, 5000)
      await s.execute(
        `const cm = ${SOURCE_CONTENT}
         cm.focus()
         getSelection().collapse(cm.querySelector('.cm-line').firstChild, 0)
         document.execCommand('insertText', false, 'Edited ')
         return true`,
      )
      const seen = await s.waitFor(
        `const pane = ${PANE}
         const first = pane.querySelector('.md-editor-preview > [data-line="1"]')
         if (first?.tagName !== 'P' || first.textContent !== 'Edited # Long document') return null
         return pane.querySelector('.md-editor-preview > h2:last-of-type')?.dataset.line`,
        5000,
      )
      assert.equal(seen, String(3 + 2499 * 11))
    })
  })
})
