// Code-editor figures of the real window, as medians, each against a baseline measured in the
// same run: command line to an editable 8 MiB log file (baseline: the same start with an empty
// text file), and keystroke to paint in that log (baseline: the empty file).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { keystrokeTimes, median, timeToReady } from './common.mjs'

const bin = process.env.TOVRIN_BENCH_BIN
// Each start begins without the tabs of the one before (a typed-in 8 MiB draft would be restored).
const sessionFile = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin', 'session.json')
const runs = Number(process.env.TOVRIN_BENCH_RUNS ?? 7)
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-code-'))
const CODE = '.tv-code-engine .cm-content'

// Exactly `bytes` of server log (the largest text file the program opens is 8 MiB): timestamped
// lines of varying length.
function log(bytes) {
  const lines = []
  let size = 0
  for (let i = 0; size < bytes; i++) {
    const line = `2026-12-16T01:${String(i % 60).padStart(2, '0')}:${String((i * 7) % 60).padStart(2, '0')}.${String(i % 1000).padStart(3, '0')}Z INFO  worker-${i % 12} request ${i} GET /api/items/${(i * 31) % 9973}?page=${i % 40} -> 200 in ${(i * 13) % 900} ms${i % 5 === 0 ? ' (cache miss, fetched from the primary store)' : ''}`
    lines.push(line)
    size += line.length + 1
  }
  return lines.join('\n').slice(0, bytes - 1) + '\n'
}

// Ready: the code editor shows the file's first line and takes input.
const EDITABLE = `
  const [selector, first] = arguments
  const cm = [...document.querySelectorAll(selector)].find((e) => e.offsetParent)
  return !!cm && cm.getAttribute('contenteditable') === 'true' &&
    (cm.querySelector('.cm-line')?.textContent ?? '') === first && performance.timeOrigin + performance.now()`

const bigText = log(8 * 1024 * 1024)
const files = {
  empty: { path: join(dir, 'empty.txt'), first: '' },
  big: { path: join(dir, 'server-8mib.log'), first: bigText.slice(0, bigText.indexOf('\n')) },
}
writeFileSync(files.empty.path, '')
writeFileSync(files.big.path, bigText)

const env = { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const driver = await Driver.start(env)
try {
  const start = { empty: [], big: [] }
  const keys = { empty: [], big: [] }
  for (let i = 0; i < runs; i++) {
    for (const key of ['empty', 'big']) {
      rmSync(sessionFile, { force: true })
      const r = await timeToReady(driver, bin, files[key].path, EDITABLE, CODE, files[key].first)
      start[key].push(r.ms)
      // Keystrokes on the first start of each file.
      if (i === 0) keys[key] = await keystrokeTimes(r.session, CODE, 40)
      await r.session.close()
    }
  }
  const line = (name, ms, base, baseName, goal) =>
    console.log(
      `  ${name.padEnd(34)} ${ms.toFixed(1)} ms (${(ms / goal).toFixed(2)} x the ${goal} ms aim; ${(ms / base).toFixed(2)} x ${baseName} ${base.toFixed(1)} ms)`,
    )
  console.log(`tovrin code editor benchmark, medians (${runs} starts, 40 keystrokes)`)
  line('start to editable 8 MiB log', median(start.big), median(start.empty), 'an empty text file', 1000)
  line('keystroke to paint, 8 MiB log', median(keys.big), median(keys.empty), 'an empty text file', 16)
} finally {
  await driver.stop()
  rmSync(dir, { recursive: true, force: true })
}
