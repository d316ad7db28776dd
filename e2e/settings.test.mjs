// The settings dialog in the real window: F1 and the toolbar open it, one control of each
// section changes, and every change is in settings.json and back on screen after a restart.
import assert from 'node:assert/strict'
import { readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, describe, it } from 'node:test'
import { configDir, until, withApp, WAIT_MS } from './harness.mjs'

const F1 = '\uE031'
const ESCAPE = '\uE00C'
const settingsFile = join(configDir, 'settings.json')
const DIALOG = '.tv-settings-mask'
const shown = `return !!document.querySelector('${DIALOG}')`
const closed = `return !document.querySelector('${DIALOG}')`
const triggerText = (field) => `document.querySelector('[data-tv-field="${field}"] .tv-pl-value')?.textContent.trim()`

afterEach(() => rmSync(settingsFile, { force: true }))

// Marks the first element under `css` whose text is `label`, then clicks it with the pointer.
async function clickText(s, css, label) {
  await s.waitFor(
    `const hit = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     document.querySelectorAll('[data-e2e-pick]').forEach((e) => e.removeAttribute('data-e2e-pick'));
     if (hit) hit.setAttribute('data-e2e-pick', '');
     return !!hit`,
    WAIT_MS,
    css,
    label,
  )
  await s.click('[data-e2e-pick]')
}

async function choose(s, field, label) {
  await s.click(`[data-tv-field="${field}"] .tv-ss-trigger`)
  await clickText(s, '.tv-ss-popup [role="option"]', label)
  await s.waitFor(`return ${triggerText(field)} === arguments[0]`, WAIT_MS, label)
}

async function section(s, id) {
  await s.click(`[data-tv-section="${id}"]`)
  await s.waitFor(`return document.querySelector('.tv-settings-body')?.dataset.tvBody === arguments[0]`, WAIT_MS, id)
}

const readSettings = () => {
  try {
    return JSON.parse(readFileSync(settingsFile, 'utf8'))
  } catch {
    return null
  }
}

describe('settings dialog', () => {
  it('changes one control per section and finds every change again after a restart', async () => {
    rmSync(settingsFile, { force: true })
    let family = ''
    await withApp([], async (s) => {
      await s.waitFor(`return !!document.querySelector('[data-tv-action="settings"]:not([disabled])')`)
      await s.keys(F1)
      await s.waitFor(shown)
      await s.keys(F1)
      await s.waitFor(closed)
      await s.click('[data-tv-action="settings"]')
      await s.waitFor(shown)

      // Appearance: the mode, and a family of the machine's own list.
      await choose(s, 'themeMode', '暗色')
      assert.equal(await s.execute('return document.documentElement.dataset.theme'), 'dark')
      await s.click('[data-tv-field="font"] .tv-ff-trigger')
      family = await s.waitFor(
        `return document.querySelector('[data-tv-font-entry^="f:"]')?.dataset.tvFontEntry.slice(2)`,
      )
      await s.click('[data-tv-font-entry^="f:"]')
      await s.waitFor(`return ${triggerText('font')} === arguments[0]`, WAIT_MS, family)

      await section(s, 'editor')
      await s.click('[data-tv-field="autoSave"] [role="switch"]')
      await s.waitFor(`return !!document.querySelector('[data-tv-field="autoSaveDelayMs"]')`)

      await section(s, 'actions')
      await s.click('[data-tv-field="dialogCloseOnMask"] [role="switch"]')

      await section(s, 'export')
      await choose(s, 'wordFontEn', 'Arial')

      // About shows the version and its three links.
      await section(s, 'about')
      assert.equal(await s.execute(`return document.querySelectorAll('.tv-about-link').length`), 3)

      // A popup takes Escape first; the next Escape closes the dialog.
      await section(s, 'export')
      await s.click('[data-tv-field="wordFontZh"] .tv-ss-trigger')
      await s.waitFor(`return !!document.querySelector('.tv-ss-popup')`)
      await s.keys(ESCAPE)
      await s.waitFor(`return !document.querySelector('.tv-ss-popup')`)
      assert.equal(await s.execute(shown), true)
      await s.keys(ESCAPE)
      await s.waitFor(closed)

      // Written 500 ms after the last change.
      await until(() => readSettings()?.wordFontEn === 'Arial')
    })

    const saved = readSettings()
    assert.equal(saved.themeMode, 'dark')
    assert.equal(saved.theme, 'dark')
    assert.ok(saved.fontFamily.startsWith(`'${family.replace(/'/g, "\\'")}', `), saved.fontFamily)
    assert.equal(saved.autoSave, true)
    assert.equal(saved.dialogCloseOnMask, true)
    assert.equal(saved.wordFontEn, 'Arial')

    await withApp([], async (s) => {
      await s.waitFor(`return document.documentElement.dataset.theme === 'dark'`)
      await s.click('[data-tv-action="settings"]')
      await s.waitFor(shown)
      assert.equal(await s.execute(`return ${triggerText('themeMode')}`), '暗色')
      assert.equal(await s.execute(`return ${triggerText('font')}`), family)
      await section(s, 'editor')
      assert.equal(await s.execute(`return document.querySelector('[data-tv-field="autoSave"] [role="switch"]').getAttribute('aria-checked')`), 'true')
      // With closing on the backdrop allowed, a click beside the panel closes the dialog.
      await s.actions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', duration: 0, x: 20, y: 300 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ])
      await s.waitFor(closed)
    })
  })
})
