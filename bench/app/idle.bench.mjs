// Idle CPU of the application's process tree with a 10 KB note shown in the default view and the
// window focused, with the mascot shown and without it: the tree's time on a CPU over 30 s once
// the page has settled and the mascot's start tip has left, as a share of one core (aim with the
// mascot: at most 1 %). Rounds are interleaved, with main's build in the same rounds when
// TOVRIN_MAIN_BIN names it.
// Options (environment): TOVRIN_BENCH_IDLE_ROUNDS (default 3), TOVRIN_BENCH_IDLE_S (default 30),
// TOVRIN_BENCH_IDLE_MODE (the view: split, the default, edit or read); TOVRIN_BENCH_VERBOSE prints
// each session's CPU time second by second and per thread.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Driver } from '../../e2e/webdriver.mjs'
import { appPid, median, settledScript, timeToReady, treeCpuAccount } from './common.mjs'
import { benchDocument, writePicture } from '../peers/documents.mjs'

const builds = [['this build', process.env.TOVRIN_BENCH_BIN]]
if (process.env.TOVRIN_MAIN_BIN) builds.push(['main', process.env.TOVRIN_MAIN_BIN])
const rounds = Number(process.env.TOVRIN_BENCH_IDLE_ROUNDS ?? 3)
const seconds = Number(process.env.TOVRIN_BENCH_IDLE_S ?? 30)
const mode = process.env.TOVRIN_BENCH_IDLE_MODE ?? 'split'
const AIM = 1
const dir = mkdtempSync(join(tmpdir(), 'tovrin-bench-idle-'))
writePicture(join(dir, 'picture.png'))
const file = join(dir, 'note.md')
writeFileSync(file, benchDocument(10_000, 'picture.png'))

// The document is shown: its first heading in the source editor or the reading view, and the
// mascot (when on) in its place.
const READY = `
  const [pet] = arguments
  const text = document.querySelector('.engine-root .cm-content .cm-line, .read-scroll h1')
  return !!text?.offsetParent && (!pet || !!document.querySelector('.desk-pet.is-float .pet-dock.is-in')) &&
    performance.timeOrigin + performance.now()`
// The tip the mascot shows once a long note opens is not idle: its fade-out alone (a quarter of a
// second of frames) costs the tree about what a dozen breathing poses cost.
const NO_BUBBLE = `return !document.querySelector('[data-tv-pet-bubble]')`

async function waitForNoBubble(session) {
  for (const end = Date.now() + 30_000; Date.now() < end; await new Promise((res) => setTimeout(res, 200))) {
    if (await session.execute(NO_BUBBLE).catch(() => false)) return
  }
  throw new Error('the mascot kept its bubble for 30 s')
}

async function idleShare(binary, petEnabled) {
  const config = mkdtempSync(join(dir, 'config-'))
  mkdirSync(join(config, 'com.orvanta.tovrin'))
  writeFileSync(join(config, 'com.orvanta.tovrin', 'settings.json'), JSON.stringify({ editorMode: mode, petEnabled }))
  const driver = await Driver.start({ ...process.env, XDG_CONFIG_HOME: config })
  try {
    const r = await timeToReady(driver, binary, file, READY, petEnabled)
    try {
      const pid = appPid(driver)
      const win = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n')[0]
      execFileSync('xdotool', ['windowfocus', '--sync', win])
      await r.session.execute(settledScript(20_000))
      await waitForNoBubble(r.session)
      // Nothing talks to the page while it idles.
      const cpu = treeCpuAccount(pid)
      const perSecond = []
      for (let s = 0; s < seconds; s++) {
        await new Promise((res) => setTimeout(res, 1000))
        perSecond.push(cpu())
      }
      if (process.env.TOVRIN_BENCH_VERBOSE) {
        process.stderr.write(`  ms per second: ${perSecond.map((t, i) => Math.round(t - (perSecond[i - 1] ?? 0))).join(' ')}\n`)
        const threads = cpu.byThread().filter(([, ms]) => ms >= 1)
        process.stderr.write(`  ms per thread: ${threads.map(([key, ms]) => `${key} ${Math.round(ms)}`).join(', ')}\n`)
      }
      return (cpu() / (seconds * 1000)) * 100
    } finally {
      await r.session.close().catch(() => {})
    }
  } finally {
    await driver.stop()
    rmSync(config, { recursive: true, force: true })
  }
}

const samples = {}
console.log(`tovrin idle: CPU of the process tree over ${seconds} s, a 10 KB note in the ${mode} view, window focused, the mascot's start tip gone, medians of ${rounds} rounds`)
for (let round = 0; round < rounds; round++) {
  for (const [name, binary] of round % 2 ? [...builds].reverse() : builds) {
    for (const pet of round % 2 ? [false, true] : [true, false]) {
      const share = await idleShare(binary, pet)
      ;((samples[name] ??= {})[pet ? 'on' : 'off'] ??= []).push(share)
      if (process.env.TOVRIN_BENCH_VERBOSE) process.stderr.write(`  round ${round + 1} ${name} mascot ${pet ? 'on' : 'off'}: ${share.toFixed(2)} %\n`)
    }
  }
}
const base = samples.main
for (const [name] of builds) {
  const on = median(samples[name].on)
  const off = median(samples[name].off)
  const vsMain = base && name !== 'main' ? `; ${(on / median(base.on)).toFixed(2)} x main's with the mascot, ${(off / median(base.off)).toFixed(2)} x without` : ''
  console.log(
    `  ${name}: mascot on ${on.toFixed(2)} % of a core (aim <= ${AIM} %: ${on <= AIM ? 'met' : 'missed'}), off ${off.toFixed(2)} %${vsMain}`,
  )
}
rmSync(dir, { recursive: true, force: true })
