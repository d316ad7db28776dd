import { afterAll, vi } from 'vitest'

// Browser calls the page uses that jsdom leaves out. Each is added only where jsdom lacks it, and
// each does what a browser with no layout would do: nothing to scroll, no boxes, no element under
// a point. Blob reads go through jsdom's own FileReader, so tests see the real bytes.

if (typeof Element !== 'undefined') {
  if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = function scrollIntoView() {}
  if (!Element.prototype.scrollTo) Element.prototype.scrollTo = function scrollTo() {}
  if (!Element.prototype.scrollBy) Element.prototype.scrollBy = function scrollBy() {}
}

if (typeof Range !== 'undefined') {
  if (!Range.prototype.getClientRects)
    Range.prototype.getClientRects = () => [] as unknown as DOMRectList
  if (!Range.prototype.getBoundingClientRect)
    Range.prototype.getBoundingClientRect = () => new DOMRect()
}

if (typeof Document !== 'undefined' && !Document.prototype.elementFromPoint) {
  Document.prototype.elementFromPoint = () => null
}

// No media query matches. Defined here also because the rich-text editor's package, when it
// loads, gives a window without one a stand-in whose lists have no listener methods: the source
// editor and the settings store then throw in every later test of the file.
if (typeof window !== 'undefined' && !window.matchMedia) {
  window.matchMedia = (media: string) =>
    ({
      media,
      matches: false,
      onchange: null,
      addEventListener() {},
      removeEventListener() {},
      addListener() {},
      removeListener() {},
      dispatchEvent: () => false,
    }) as MediaQueryList
}

if (typeof Blob !== 'undefined' && typeof FileReader !== 'undefined' && !Blob.prototype.arrayBuffer) {
  const readBytes = (blob: Blob): Promise<ArrayBuffer> =>
    new Promise((resolve, reject) => {
      const reader = new FileReader()
      reader.onload = () => resolve(reader.result as ArrayBuffer)
      reader.onerror = () => reject(reader.error)
      reader.readAsArrayBuffer(blob)
    })
  Blob.prototype.arrayBuffer = function arrayBuffer() {
    return readBytes(this)
  }
  Blob.prototype.bytes = async function bytes() {
    return new Uint8Array(await readBytes(this))
  }
  // Like a browser: UTF-8, a leading byte-order mark dropped.
  Blob.prototype.text = async function text() {
    return new TextDecoder().decode(await readBytes(this))
  }
}

// How long a `vi.waitFor` that names no limit of its own waits for its state (the library's default
// is 1 s): on a machine four times oversubscribed a state the page reaches in milliseconds can take
// many seconds. A limit a wait names is the limit it runs with.
const WAIT_MS = 60_000
const waitForState = vi.waitFor
vi.waitFor = ((callback: Parameters<typeof vi.waitFor>[0], options?: Parameters<typeof vi.waitFor>[1]) =>
  waitForState(callback, typeof options === 'number' ? options : { timeout: WAIT_MS, ...options })) as typeof vi.waitFor

// Timers a test file leaves pending (the editor package's debounced preview work goes on after its
// preview is unmounted) are cleared when the file ends: one firing after the file's environment
// is gone throws there ("document is not defined") and fails the run.
const pendingTimers = new Set<ReturnType<typeof setTimeout>>()
const setTimer = globalThis.setTimeout
const clearTimer = globalThis.clearTimeout
globalThis.setTimeout = ((callback: (...args: unknown[]) => void, ms?: number, ...args: unknown[]) => {
  const handle = setTimer(
    (...given: unknown[]) => {
      pendingTimers.delete(handle)
      callback(...given)
    },
    ms,
    ...args,
  )
  pendingTimers.add(handle)
  return handle
}) as typeof setTimeout
globalThis.clearTimeout = ((handle?: ReturnType<typeof setTimeout>) => {
  if (handle !== undefined) pendingTimers.delete(handle)
  clearTimer(handle)
}) as typeof clearTimeout
afterAll(() => {
  for (const handle of pendingTimers) clearTimer(handle)
  pendingTimers.clear()
})
