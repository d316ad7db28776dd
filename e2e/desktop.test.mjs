// The Linux desktop around the window: "Follow system" follows the colour scheme of the desktop's
// settings portal and its changes; the font chosen in the settings reaches the Markdown source
// and its preview; diagrams follow the window's dark theme while they are drawn light.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { rmSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterEach, describe, it } from 'node:test'
import { configDir, withApp, work, writeFile, PREVIEW, SOURCE, WAIT_MS } from './harness.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const settingsFile = join(configDir, 'settings.json')
const THEME = `document.documentElement.dataset.theme`

afterEach(() => rmSync(settingsFile, { force: true }))

// The fake portal with the given colour scheme, once it owns its name on the session bus.
async function startPortal(scheme) {
  const portal = spawn('/usr/bin/python3', [join(here, 'fake_portal.py'), String(scheme)], { stdio: ['pipe', 'pipe', 'inherit'] })
  let out = ''
  portal.stdout.on('data', (d) => (out += d))
  const ready = await new Promise((resolve) => {
    const check = setInterval(() => {
      if (out.includes('ready') || portal.exitCode !== null) {
        clearInterval(check)
        resolve(out.includes('ready'))
      }
    }, 50)
  })
  assert.ok(ready, 'the fake portal did not start')
  return {
    set: (value) => portal.stdin.write(`${value}\n`),
    stop: () =>
      new Promise((resolve) => {
        portal.once('exit', resolve)
        portal.stdin.end()
      }),
  }
}

describe('the desktop', () => {
  it('"Follow system" follows the portal\'s colour scheme at start and when it changes', async () => {
    writeFile(settingsFile, JSON.stringify({ themeMode: 'system' }))
    const portal = await startPortal(1)
    try {
      await withApp([], async (s) => {
        await s.waitFor(`return ${THEME} === 'dark'`)
        portal.set(2)
        await s.waitFor(`return ${THEME} === 'light'`)
        portal.set(1)
        await s.waitFor(`return ${THEME} === 'dark'`)
        // "No preference" gives the choice back to the GTK theme, light here.
        portal.set(0)
        await s.waitFor(`return ${THEME} === 'light'`)
      })
    } finally {
      await portal.stop()
    }
  })

  it('the chosen font reaches the Markdown source and preview, and diagrams turn dark with the window', async () => {
    writeFile(settingsFile, JSON.stringify({ fontFamily: "'DejaVu Serif', serif", editorMode: 'split', themeMode: 'dark', theme: 'dark' }))
    const file = join(work, 'desktop-font.md')
    writeFile(file, '# Head\n\nSome text here\n\n```mermaid\ngraph TD\n  A[Start] --> B[End]\n```\n')
    await withApp([file], async (s) => {
      const DIAGRAM = `${PREVIEW} .md-editor-mermaid > svg`
      await s.waitFor(`return !!document.querySelector(arguments[0])`, WAIT_MS, DIAGRAM)
      const look = await s.execute(
        `const font = (css) => getComputedStyle(document.querySelector(css)).fontFamily
         const svg = document.querySelector(arguments[2])
         return { line: font(arguments[0] + ' .cm-line'), paragraph: font(arguments[1] + ' p'), heading: font(arguments[1] + ' h1'),
                  filter: getComputedStyle(svg).filter, box: getComputedStyle(svg.querySelector('.node rect, .node polygon')).fill }`,
        SOURCE,
        PREVIEW,
        DIAGRAM,
      )
      for (const place of ['line', 'paragraph', 'heading']) assert.match(look[place], /^"?DejaVu Serif"?, serif$/, `${place}: ${look[place]}`)
      // Drawn light (what exports take), shown dark.
      assert.equal(look.box, 'rgb(255, 255, 255)')
      assert.match(look.filter, /invert/)
      // Back to light at once: the diagram is shown as drawn.
      await s.click('[data-tv-action="theme"]')
      await s.waitFor(`return ${THEME} === 'light' && getComputedStyle(document.querySelector(arguments[0])).filter === 'none'`, WAIT_MS, DIAGRAM)
    })
  })
})
