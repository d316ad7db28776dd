// What floats over the bottom-right corner of the editor: the toasts, the back-to-top button and
// the floating mascot keep clear of each other at every window size the mascot shows in.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { after, describe, it } from 'node:test'
import { rmSync } from 'node:fs'
import { configDir, withApp, work, writeFile } from './harness.mjs'

const long = join(work, 'floats', 'long.md')
writeFile(long, Array.from({ length: 300 }, (_, i) => `Paragraph ${i + 1} of a long document.\n`).join('\n'))
after(() => rmSync(join(configDir, 'settings.json'), { force: true }))

const resize = (s, width, height) => s.driver.request('POST', `/session/${s.id}/window/rect`, { width, height })

// The boxes of the shown toasts, the back-to-top button and the floating mascot's cat.
const BOXES = `
  const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom } }
  const shown = (el) => el && el.getClientRects().length > 0 && getComputedStyle(el).opacity !== '0'
  const out = [...document.querySelectorAll('.tv-toast')].filter(shown).map((el, i) => ({ name: 'toast ' + i, ...box(el) }))
  const top = [...document.querySelectorAll('.tv-backtop.on')].find(shown)
  if (top) out.push({ name: 'back to top', ...box(top) })
  const cat = document.querySelector('.desk-pet.is-float .pet-dock')
  if (shown(cat)) out.push({ name: 'mascot', ...box(cat) })
  return out`

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom

describe('floating controls', () => {
  it('toasts, the back-to-top button and the mascot never overlap, with the mascot and without', async () => {
    for (const petEnabled of [true, false]) {
      writeFile(join(configDir, 'settings.json'), JSON.stringify({ editorMode: 'read', backTopMode: 'always', petEnabled }))
      await withApp([long], async (s) => {
        await s.waitFor(`return !!document.querySelector('.read-scroll .md-editor-preview')`)
        for (const [width, height] of [
          [1500, 950],
          [1200, 760],
          // The window's smallest size.
          [900, 600],
        ]) {
          await resize(s, width, height)
          await s.waitFor(`return Math.abs(innerWidth - ${width}) < 40`)
          await s.execute(`const el = document.querySelector('.read-scroll'); el.scrollTop = el.scrollHeight / 2; el.dispatchEvent(new Event('scroll')); return true`)
          await s.waitFor(`return !!document.querySelector('.tv-backtop.on')`)
          // The toast that saving shows.
          await s.keys('\uE009', 's')
          await s.waitFor(`return document.querySelectorAll('.tv-toast').length >= 1`)
          const want = petEnabled ? ['back to top', 'mascot', 'toast 0'] : ['back to top', 'toast 0']
          const boxes = await s.waitFor(
            `const b = (() => {${BOXES}})(); return ${JSON.stringify(want)}.every((n) => b.some((x) => x.name === n)) && b`,
          )
          for (let i = 0; i < boxes.length; i++)
            for (let j = i + 1; j < boxes.length; j++)
              assert.ok(!overlaps(boxes[i], boxes[j]), `${width}×${height}: ${JSON.stringify(boxes[i])} overlaps ${JSON.stringify(boxes[j])}`)
          await s.execute(`document.querySelectorAll('.tv-toast').forEach((t) => t.click()); return true`)
          await s.waitFor(`return document.querySelectorAll('.tv-toast').length === 0`)
        }
      })
    }
  })
})
