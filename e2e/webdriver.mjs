// A small W3C WebDriver client over fetch, and the WebKitWebDriver process it talks to.
import { spawn } from 'node:child_process'
import { createServer } from 'node:net'

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer()
    srv.once('error', reject)
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => resolve(port))
    })
  })
}

// How long a wait that names no limit of its own waits for a state: on a machine four times
// oversubscribed a state the program reaches in milliseconds can take many seconds.
export const WAIT_MS = 60_000

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Calls `attempt` every `everyMs` until it answers a truthy value, and answers that value. An attempt
// that throws (a WebDriver call that fails on a busy machine, an element not there yet) counts as
// not yet. At the limit it answers the last falsy value, or throws the last attempt's error.
export async function poll(attempt, timeoutMs = WAIT_MS, everyMs = 50) {
  const end = Date.now() + timeoutMs
  for (;;) {
    let value
    let failure = null
    try {
      value = await attempt()
    } catch (e) {
      failure = e
    }
    if (!failure && value) return value
    if (Date.now() > end) {
      if (failure) throw failure
      return value
    }
    await sleep(everyMs)
  }
}

export class Driver {
  // The application inherits `env` and the working folder `cwd` from the driver.
  static async start(env = process.env, cwd = process.cwd()) {
    const port = await freePort()
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env, cwd, stdio: ['ignore', 'ignore', 'inherit'] })
    const exited = new Promise((resolve) => proc.once('exit', resolve))
    const driver = new Driver(`http://127.0.0.1:${port}`, proc, exited)
    const ready = await poll(async () => (await driver.request('GET', '/status')).ready).catch(() => false)
    if (ready) return driver
    await driver.stop()
    throw new Error('WebKitWebDriver did not become ready')
  }

  constructor(base, proc, exited) {
    this.base = base
    this.proc = proc
    this.exited = exited
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const json = await res.json()
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`)
    return json.value
  }

  // Starts the application with `args` (the automation switch comes first).
  async session(binary, args = []) {
    const value = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'tovrin',
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        },
      },
    })
    return new Session(this, value.sessionId)
  }

  async stop() {
    this.proc.kill('SIGTERM')
    await this.exited
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver
    this.id = id
  }

  // Runs `script` (a function body) in the top frame; a returned promise is awaited.
  execute(script, ...args) {
    return this.driver.request('POST', `/session/${this.id}/execute/sync`, { script, args })
  }

  async element(css) {
    const found = await this.driver.request('POST', `/session/${this.id}/element`, { using: 'css selector', value: css })
    return Object.values(found)[0]
  }

  // A real pointer click on the first element that matches `css`.
  async click(css) {
    const id = await this.element(css)
    return this.driver.request('POST', `/session/${this.id}/element/${id}/click`, {})
  }

  // Types `text` into the first element that matches `css` (keys as the user presses them).
  async type(css, text) {
    const id = await this.element(css)
    return this.driver.request('POST', `/session/${this.id}/element/${id}/value`, { text })
  }

  async clear(css) {
    const id = await this.element(css)
    return this.driver.request('POST', `/session/${this.id}/element/${id}/clear`, {})
  }

  // Presses `key` with Control held, on whatever has the focus.
  ctrlKey(key) {
    return this.keys('\uE009', key)
  }

  // Commands after this go to the document of the frame element that matches `css`, until `topFrame`.
  async frame(css) {
    const id = await this.element(css)
    return this.driver.request('POST', `/session/${this.id}/frame`, { id: { 'element-6066-11e4-a52e-4f735466cecf': id } })
  }

  topFrame() {
    return this.driver.request('POST', `/session/${this.id}/frame`, { id: null })
  }

  windowRect() {
    return this.driver.request('GET', `/session/${this.id}/window/rect`)
  }

  // Polls `script` (called with `args`) until it returns a truthy value, for `timeoutMs`; a call
  // that fails meanwhile is tried again, and the last failure is named when the time is up.
  async waitFor(script, timeoutMs = WAIT_MS, ...args) {
    let failure = null
    const value = await poll(async () => {
      try {
        const answer = await this.execute(script, ...args)
        failure = null
        return answer
      } catch (e) {
        failure = e
        return null
      }
    }, timeoutMs)
    if (value) return value
    throw new Error(`timed out after ${timeoutMs} ms waiting for: ${script}${failure ? `\n(the last call failed: ${failure.message})` : ''}`)
  }

  // W3C input actions, e.g. a pointer drag or a key chord; released afterwards.
  async actions(actions) {
    await this.driver.request('POST', `/session/${this.id}/actions`, { actions })
    await this.driver.request('DELETE', `/session/${this.id}/actions`)
  }

  // Presses the keys together (modifiers first) and lets them go.
  keys(...keys) {
    return this.actions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))],
      },
    ])
  }

  // Drags with the mouse from one point of the viewport to another in small steps.
  drag(from, to) {
    const steps = 8
    const moves = Array.from({ length: steps }, (_, i) => ({
      type: 'pointerMove',
      duration: 16,
      x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / steps),
      y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / steps),
    }))
    return this.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, x: from.x, y: from.y }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }],
      },
    ])
  }

  close() {
    return this.driver.request('DELETE', `/session/${this.id}`)
  }
}
