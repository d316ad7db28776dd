import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, type Pinia } from 'pinia'
import { createApp, defineComponent, h } from 'vue'
import '@/shell'
import { installFakeBridge, type SentRequest } from '@/testing/testBridge'
import { useToastsStore } from '@/stores/toasts'
import { installErrorReporter, type ErrorReporter } from './errorReporter'

describe('page error reporter', () => {
  let sent: SentRequest[]
  let pinia: Pinia
  let reporter: ErrorReporter
  let app: ReturnType<typeof createApp>
  const logged = () => sent.filter((r) => r.cmd === 'log_renderer_error').map((r) => r.args)

  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-12-14T09:30:00.000Z'))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    sent = installFakeBridge(async () => ({ ok: false, error: { code: 'IO_ERROR', message: 'disk full' } }))
    pinia = createPinia()
    app = createApp({ render: () => null }).use(pinia)
    reporter = installErrorReporter(app, pinia)
  })
  afterEach(() => {
    reporter.uninstall()
    vi.useRealTimers()
    vi.restoreAllMocks()
    delete window.__tvBridge
  })

  it('sends one report per message and minute, with an ISO time, and drops the oldest of 200 keys', () => {
    expect(reporter.reportRendererError('error', 'boom', 'at x', 'ctx')).toBe(true)
    expect(reporter.reportRendererError('error', 'boom')).toBe(false)
    expect(reporter.reportRendererError('warn', 'boom')).toBe(true)
    expect(logged()).toEqual([
      { level: 'error', message: 'boom', stack: 'at x', context: 'ctx', ts: '2026-12-14T09:30:00.000Z' },
      { level: 'warn', message: 'boom', stack: null, context: null, ts: '2026-12-14T09:30:00.000Z' },
    ])
    vi.advanceTimersByTime(59_999)
    expect(reporter.reportRendererError('error', 'boom')).toBe(false)
    vi.advanceTimersByTime(1)
    expect(reporter.reportRendererError('error', 'boom')).toBe(true)

    // "warn|boom" is now the oldest; 199 new keys push it out, and it can be sent again at once.
    for (let i = 0; i < 199; i++) expect(reporter.reportRendererError('error', `m${i}`)).toBe(true)
    expect(reporter.reportRendererError('error', 'boom')).toBe(false)
    expect(reporter.reportRendererError('warn', 'boom')).toBe(true)
  })

  it('logs the error without the document node a library message dumps', () => {
    const dump = JSON.stringify({ children: [{ type: 'paragraph', children: [{ text: 'my private notes' }] }] })
    reporter.reportRendererError('error', `Cannot resolve a DOM node from Slate node: ${dump}`, `Error: Unable to find the path for Slate node: ${dump}\n    at toDOMNode (x.js:1:2)`)
    reporter.reportRendererError('error', 'Cannot get the leaf node at path [0,0] because it refers to a non-leaf node: [{"text":"x"}]')
    reporter.reportRendererError('error', 'Unhandled rejection: Cannot resolve a DOM node from Slate node: {"text":"下一个文档"}')
    expect(logged().map((r) => [r.message, r.stack])).toEqual([
      ['Cannot resolve a DOM node from Slate node: {…}', 'Error: Unable to find the path for Slate node: {…}\n    at toDOMNode (x.js:1:2)'],
      ['Cannot get the leaf node at path [0,0] because it refers to a non-leaf node: {…}', null],
      ['Unhandled rejection: Cannot resolve a DOM node from Slate node: {…}', null],
    ])
  })

  it.each([
    'ResizeObserver loop completed with undelivered notifications.',
    'resizeobserver loop limit exceeded',
    'Script error.',
    'script error',
    'Error: Can not get editor instance',
    'Unhandled rejection: Can not get editor instance',
  ])(
    'never sends %j',
    (message) => {
      expect(reporter.reportRendererError('error', message)).toBe(false)
      expect(logged()).toEqual([])
    },
  )

  it('reports window errors of the page but not failed loads of elements', () => {
    const img = document.createElement('img')
    document.body.append(img)
    img.dispatchEvent(new Event('error'))
    const failedLoad = new ErrorEvent('error', { message: 'load failed' })
    Object.defineProperty(failedLoad, 'target', { value: img })
    window.dispatchEvent(failedLoad)
    expect(logged()).toEqual([])

    const error = new TypeError('x is undefined')
    window.dispatchEvent(new ErrorEvent('error', { message: '', error, filename: 'app.js' }))
    expect(logged()).toEqual([
      { level: 'error', message: 'x is undefined', stack: error.stack, context: 'window.onerror', ts: '2026-12-14T09:30:00.000Z' },
    ])
    img.remove()
  })

  it('reports unhandled rejections except cancellations', () => {
    const reject = (reason: unknown) => {
      const event = new Event('unhandledrejection') as PromiseRejectionEvent
      Object.defineProperty(event, 'reason', { value: reason })
      window.dispatchEvent(event)
    }
    reject(Object.assign(new Error('stopped'), { name: 'AbortError' }))
    reject({ name: 'CanceledError' })
    reject({ code: 'CANCELLED', message: 'operation cancelled' })
    reject({ code: 42 })
    reject('plain')
    expect(logged().map((a) => [a.message, a.context])).toEqual([
      ['Unhandled rejection: {"code":42}', 'unhandledrejection'],
      ['Unhandled rejection: plain', 'unhandledrejection'],
    ])
  })

  it('reports errors caught by Vue and shows the toast only the first time', async () => {
    const Broken = defineComponent({
      props: { n: { type: Number, required: true } },
      setup(props) {
        return () => {
          throw new Error(`render ${props.n}`)
        }
      },
    })
    for (const n of [1, 2]) {
      const holder = document.createElement('div')
      const child = createApp({ render: () => h(Broken, { n }) }).use(pinia)
      child.config.errorHandler = app.config.errorHandler
      child.mount(holder)
      child.unmount()
    }
    await Promise.resolve()
    expect(logged().map((a) => [a.message, a.context])).toEqual([
      ['render 1', 'vue:render function'],
      ['render 2', 'vue:render function'],
    ])
    expect(useToastsStore(pinia).items.filter((i) => i.kind === 'error')).toHaveLength(1)
    expect(console.error).toHaveBeenCalled()
  })
})
