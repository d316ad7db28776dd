// What every journey file shares: the application under test, its folders, page probes and the
// WebDriver session around one run of the application.
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before } from 'node:test'
import { Driver, poll, WAIT_MS } from './webdriver.mjs'

export { WAIT_MS }

export const bin = process.env.TOVRIN_BIN
export const work = process.env.TOVRIN_E2E_WORK
export const configDir = join(process.env.XDG_CONFIG_HOME, 'com.orvanta.tovrin')
// A 1 x 1 PNG picture.
export const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
)

export function writeFile(path, data) {
  mkdirSync(join(path, '..'), { recursive: true })
  writeFileSync(path, data)
}

// Sends one request through the bridge as the page's shell module does (its arguments all in the
// text), and reads the answer as it does: large strings of the value may come beside the text.
export const CALL = `
  const [kind, cmd, args] = arguments;
  return window.__tvBridge.post(JSON.stringify({ kind, cmd, args })).then((reply) => {
    const [text, ...strings] = Array.isArray(reply) ? reply : [reply];
    const envelope = JSON.parse(text);
    (envelope.detached ?? []).forEach((name, i) => {
      if (name === '') envelope.value = strings[i];
      else envelope.value[name] = strings[i];
    });
    delete envelope.detached;
    return envelope;
  });
`

// Records every event the host sends to the page in window.__seen.
export const RECORD = `
  const shell = window.__tvShell
  const emit = shell.emit
  window.__seen = []
  shell.emit = (name, payload) => { window.__seen.push([name, payload]); emit(name, payload) }
  return true`

// What the main screen shows: the number of open tabs, the active document's path and text.
export const TABS = `Number(document.querySelector('.tv-workbench')?.dataset.tvTabs)`
export const ACTIVE_PATH = `document.querySelector('.tv-engine-host, .tv-preview-host')?.dataset.tvPath`
// The plain view's text, or the shown engine's text: the Markdown source or reading view, or the
// code editor (its lines run together; both editors draw only the lines in view).
export const ACTIVE_TEXT = `(document.querySelector('.tv-plain-text') ??
  [...document.querySelectorAll('.engine-root .cm-content, .engine-root .read-scroll .md-editor-preview, .tv-code-engine .cm-content')]
    .find((e) => e.offsetParent))
  ?.textContent.trim()`

// The tab bar's titles in order, the active tab's title and the status bar's mode name.
export const TAB_TITLES = `[...document.querySelectorAll('.tv-tab-title')].map((e) => e.textContent)`
export const ACTIVE_TITLE = `document.querySelector('.tv-tab--active .tv-tab-title')?.textContent`
export const STATUS_MODE = `document.querySelector('[data-tv-status="mode"]')?.textContent`
// The Markdown engine's source editor and its split preview.
export const SOURCE = '.engine-root .cm-content'
export const PREVIEW = '.engine-root .md-editor-preview-wrapper .md-editor-preview'

export const GBK_TEXT = '这是一段用于检测编码的简体中文文本：打开文件时应当正确识别国标编码，并显示原来的文字。'
export const GBK_HEX =
  'd5e2cac7d2bbb6ced3c3d3dabcecb2e2b1e0c2ebb5c4bcf2cce5d6d0cec4cec4b1bea3bab4f2bfaacec4bcfecab1d3a6b5b1d5fdc8b7cab6b1f0' +
  'b9fab1eab1e0c2eba3acb2a2cfd4cabed4adc0b4b5c4cec4d7d6a1a3'

// Polls `check` (on this side, e.g. a file or a server's log; it may be async) until it answers a
// truthy value, and answers that value; after `timeoutMs` it answers the last falsy one, for the
// journey's own assertion to judge (a check that throws is tried again, and its last error thrown).
export function until(check, timeoutMs = WAIT_MS) {
  return poll(check, timeoutMs, 100)
}

// Whether the clipboard's owner offers `type` (xclip, started in the background, owns it once it does).
export function clipboardOffers(type) {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { timeout: 10000 }).toString().split('\n').includes(type)
  } catch {
    return false
  }
}

// The session snapshot the page last wrote (it writes one 800 ms after a change), or null.
export function storedSession() {
  try {
    return JSON.parse(readFileSync(join(configDir, 'session.json'), 'utf8'))
  } catch {
    return null
  }
}

// Runs a program to its end; resolves with its exit code.
export function runToEnd(args, cwd, env = process.env) {
  return new Promise((resolve, reject) => {
    let stderr = ''
    const p = spawn(bin, args, { cwd, env, stdio: ['ignore', 'ignore', 'pipe'] })
    p.stderr.on('data', (d) => (stderr += d))
    p.once('error', reject)
    p.once('exit', (code) => resolve({ code, stderr }))
  })
}

// The application process that WebKitWebDriver started for the current session.
export function appPid(via = driver) {
  const pid = via.proc.pid
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).map(Number)
  const app = children.find((c) => readFileSync(`/proc/${c}/cmdline`, 'utf8').split('\0')[0] === bin)
  if (!app) throw new Error(`no ${bin} among ${children}`)
  return app
}

// The one WebDriver process of a journey file, started before its first journey.
export let driver
before(async () => {
  driver = await Driver.start()
})
after(async () => {
  await driver?.stop()
})

// Types `name` over the file picker's name field as a user would once the folder is listed. The
// picker fills the field when it opens and again when its folder answers; a WebDriver clear sends
// no input event, so a redraw after it put the old name back and the typed one was appended.
export async function typePickerName(s, name) {
  await s.waitFor(`const list = document.querySelector('.fp-list')
    return !!list && list.getAttribute('aria-busy') !== 'true' && document.querySelector('.fp-current').textContent.trim() !== ''`)
  await s.execute(`const f = document.querySelector('#fp-name-ipt'); f.focus(); f.select()`)
  await s.waitFor(`const f = document.querySelector('#fp-name-ipt')
    return document.activeElement === f && f.selectionStart === 0 && f.selectionEnd === f.value.length`)
  await s.type('#fp-name-ipt', name)
  await s.waitFor(`return document.querySelector('#fp-name-ipt').value === arguments[0]`, undefined, name)
}

// The file picker's confirm button takes a click only once it is enabled (not while the folder is
// still being listed, which on a busy machine outlasts the picker's first frames).
export async function confirmPicker(s) {
  await s.waitFor(`return !!document.querySelector('[data-tv-action="picker-confirm"]:not(:disabled)')`)
  await s.click('[data-tv-action="picker-confirm"]')
}

// Each journey starts without the session snapshot of the one before, unless it keeps it.
// `via` is a WebDriver process of the journey's own (one started with another environment).
export async function withApp(args, body, { keepSession = false, via = driver } = {}) {
  if (!keepSession) rmSync(join(configDir, 'session.json'), { force: true })
  const session = await via.session(bin, args)
  let pid = null
  try {
    pid = appPid(via)
  } catch {}
  try {
    // The host maps the window once the page's first screen is there: a journey starts from the
    // window the user sees.
    await session.waitFor('return document.readyState === "complete" && !!window.__tvBridge && document.visibilityState === "visible"')
    await body(session)
  } finally {
    await session.close()
    if (pid !== null) await awaitExit(pid)
  }
}

// An application still running after its session closed (a web window keeps it alive) would
// take the next launch's command line over the session bus, and that launch would never open a
// window: it gets WAIT_MS to end, then it is killed.
async function awaitExit(pid) {
  const running = () => {
    try {
      return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0] !== 'Z'
    } catch {
      return false
    }
  }
  if (await until(() => !running())) return
  try {
    process.kill(pid, 'SIGKILL')
  } catch {}
  await until(() => !running())
}
