// The mascot's activity listeners: key presses dispatched on a page-like window with the mascot
// attached, against the same window without it, in interleaved rounds; prints the median cost
// per key of each and what the listeners add.
// Usage: node bench/pet_keys.mjs [--smoke]
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const smoke = process.argv.includes('--smoke')
const frontend = join(dirname(fileURLToPath(import.meta.url)), '..', 'frontend')
const require = createRequire(join(frontend, 'package.json'))
const load = (name) => import(pathToFileURL(require.resolve(name)).href)

const { JSDOM } = await load('jsdom')
const dom = new JSDOM('<!doctype html><html><body><div contenteditable></div></body></html>', {
  url: 'tovrin://localhost/index.html',
  pretendToBeVisual: true,
})
for (const key of Object.getOwnPropertyNames(dom.window)) {
  if (!(key in globalThis)) Object.defineProperty(globalThis, key, { configurable: true, get: () => dom.window[key] })
}

const { createServer } = await load('vite')
const server = await createServer({
  root: frontend,
  configFile: join(frontend, 'vite.config.ts'),
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: 'custom',
})
const { createPinia, setActivePinia } = await server.ssrLoadModule('pinia')
setActivePinia(createPinia())
const { usePetStore } = await server.ssrLoadModule('/src/pet/petStore.ts')
const pet = usePetStore()

const KEYS = smoke ? 200 : 5000
const ROUNDS = smoke ? 3 : 15
const target = document.querySelector('[contenteditable]')
// A listener standing in for the page's own key handling, present in both runs.
window.addEventListener('keydown', () => {}, true)

function perKeyMs() {
  const start = performance.now()
  for (let i = 0; i < KEYS; i++) target.dispatchEvent(new dom.window.KeyboardEvent('keydown', { key: 'a', bubbles: true }))
  return (performance.now() - start) / KEYS
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const without = []
const withPet = []
perKeyMs()
for (let r = 0; r < ROUNDS; r++) {
  without.push(perKeyMs())
  pet.attachHost()
  withPet.push(perKeyMs())
  pet.detachHost()
}
const base = median(without)
const mine = median(withPet)
console.log(`keydown without the mascot: ${(base * 1000).toFixed(2)} µs per key (median of ${ROUNDS} rounds of ${KEYS})`)
console.log(`keydown with the mascot:    ${(mine * 1000).toFixed(2)} µs per key`)
console.log(`added by its listeners:     ${((mine - base) * 1000).toFixed(2)} µs per key; ratio ${(mine / base).toFixed(2)}`)
await server.close()
process.exit(0)
