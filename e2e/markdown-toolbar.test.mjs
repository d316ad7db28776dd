// The Markdown toolbar's table grid under a real pointer (xdotool): its tooltip stays above the
// button, off the grid, and the grid closes once a size was picked.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { configDir, SOURCE, withApp, work, writeFile, WAIT_MS } from './harness.mjs'

const settle = (ms) => new Promise((r) => setTimeout(r, ms))

// Where the window's page starts on the X screen.
function windowOrigin() {
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Tovrin']).toString().trim().split('\n')[0]
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString()
  return { x: Number(/X=(\d+)/.exec(geometry)[1]), y: Number(/Y=(\d+)/.exec(geometry)[1]) }
}

const centerOf = (element) =>
  `const e = ${element}; const r = e.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`
const TABLE_BUTTON = `[...document.querySelectorAll('.md-editor-toolbar-item')].find((e) => (e.dataset.tip ?? e.title).startsWith('表格'))`
const GRID = `document.querySelector('.md-editor-table-shape').closest('.md-editor-dropdown')`
const GRID_OPEN = `!${GRID}.classList.contains('md-editor-dropdown-hidden')`

describe('Markdown toolbar', () => {
  it('shows the table grid tooltip above the button and closes the grid after inserting', async () => {
    // The toolbar is the editing views': start in the split view, whatever view the journey
    // before left stored.
    writeFile(join(configDir, 'settings.json'), JSON.stringify({ editorMode: 'split' }))
    const file = join(work, 'md-toolbar', 'a.md')
    writeFile(file, '# T\n\ntext\n')
    await withApp([file], async (s) => {
      await s.waitFor(`return document.querySelector(arguments[0])?.textContent.includes('text')`, WAIT_MS, SOURCE)
      const origin = windowOrigin()
      const pointAt = (p) => execFileSync('xdotool', ['mousemove', String(origin.x + p.x), String(origin.y + p.y)])

      pointAt(await s.execute(centerOf(TABLE_BUTTON)))
      await s.waitFor(`return ${GRID_OPEN} && document.querySelector('.tv-float-tip--on')?.textContent.startsWith('表格')`)
      const [tipBox, gridBox] = await s.execute(
        `const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom } }
         return [box(document.querySelector('.tv-float-tip--on')), box(${GRID})]`,
      )
      assert.ok(tipBox.bottom <= gridBox.top, `tip ${JSON.stringify(tipBox)} over grid ${JSON.stringify(gridBox)}`)

      // Into the grid through its first row, onto the third cell of the second row, and a click.
      const cell = await s.execute(centerOf(`document.querySelectorAll('.md-editor-table-shape-row')[1].querySelectorAll('.md-editor-table-shape-col')[2]`))
      pointAt({ x: cell.x, y: cell.y - 14 })
      await settle(200)
      pointAt(cell)
      await settle(300)
      execFileSync('xdotool', ['click', '1'])
      await s.waitFor(`return document.querySelector(arguments[0]).textContent.includes('| - | - | - |')`, WAIT_MS, SOURCE)
      await s.waitFor(`return !(${GRID_OPEN})`)
    })
  })
})
