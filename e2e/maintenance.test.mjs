// The page's error log and the toolbar's release check in the real window. The journeys run
// behind a proxy address where nothing listens (e2e/run.sh), so no request leaves the machine.
import assert from 'node:assert/strict'
import { existsSync, readFileSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { configDir, until, withApp } from './harness.mjs'

const LOG = join(configDir, 'logs', 'renderer.log')
const UPDATE_TIP = `document.querySelector('[data-tv-action="update"]')?.getAttribute('aria-label')`

describe('page error log', () => {
  it('writes an uncaught page error once to renderer.log, drops a repeat and element load errors, and shows one toast', async () => {
    rmSync(join(configDir, 'logs'), { recursive: true, force: true })
    await withApp([], async (s) => {
      await s.waitFor(`return !!document.querySelector('.tv-workbench')`)
      await s.execute(`
        const img = document.createElement('img'); img.src = 'asset://localhost/nonexistent.png'; document.body.append(img)
        for (let i = 0; i < 3; i++) setTimeout(() => { throw new Error('e2e boom\\nsecond line') }, 0)
        return true`)
      await s.waitFor(`return document.querySelectorAll('.tv-toast--error').length === 1`)
      await until(() => existsSync(LOG))
      // A window in which the repeats must not be written.
      await new Promise((r) => setTimeout(r, 500))
      const text = readFileSync(LOG, 'utf8')
      const heads = text.split('\n').filter((line) => /^\[/.test(line))
      assert.equal(heads.length, 1, text)
      assert.match(heads[0], /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] error: (Error: )?e2e boom\\nsecond line$/)
      assert.match(text, /\n {4}context: window\.onerror\n$/)
      assert.equal(await s.execute(`return document.querySelectorAll('.tv-toast--error').length`), 1)
    })
  })
})

describe('release check', () => {
  it('checks at start; a failed check shows on the toolbar button, which stays enabled', async () => {
    await withApp([], async (s) => {
      await s.waitFor(`return ${UPDATE_TIP} === '更新检查失败，点击前往发布页'`)
      assert.equal(await s.execute(`return document.querySelector('[data-tv-action="update"]').disabled`), false)
    })
  })
})
