// @vitest-environment jsdom
// The formula package loads with the first document that may hold a formula: a plain document
// never loads it, one with formulas shows them drawn in its first rendering.
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { stubResizeObserver } from '@/testing/layoutObservers'
import { engineProps } from '@/testing/engineProps'

beforeAll(stubResizeObserver)
beforeEach(() => {
  // Each case starts with the package not loaded.
  vi.resetModules()
  setActivePinia(createPinia())
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))

const PROPS = engineProps({ modelValue: '', mode: 'split', editorId: 'tv-formula-test' })

// Mounts the engine in the split view and records, for every change of its preview, whether
// the formula elements present were all drawn.
async function openInSplit(modelValue: string) {
  const { default: MarkdownEngine } = await import('../MarkdownEngine.vue')
  const formulas = await import('./lazyKatex')
  const drawn: boolean[] = []
  const observer = new MutationObserver(() => {
    const found = [...document.querySelectorAll('.md-editor-preview-wrapper .md-editor-katex-inline, .md-editor-preview-wrapper .md-editor-katex-block')]
    if (found.length) drawn.push(found.every((f) => f.querySelector('.katex')))
  })
  observer.observe(document.body, { childList: true, subtree: true })
  wrapper = mount(MarkdownEngine, { props: { ...PROPS, modelValue }, attachTo: document.body })
  const preview = async () => {
    await vi.waitFor(() => expect(document.querySelector('.md-editor-preview-wrapper h1')).not.toBeNull())
    await wait(100)
    observer.disconnect()
    return document.querySelector<HTMLElement>('.md-editor-preview-wrapper')
  }
  return { formulas, drawn, preview }
}

describe('formulas', () => {
  it.each([
    ['Area $a^2$.', true],
    ['Block\n$$\nx\n$$', true],
    ['Price $5', true],
    ['Inline \\(z\\)', true],
    ['Display \\[z\\]', true],
    ['A path C:\\temp (and [brackets])', false],
    ['Plain text, **bold** and `code`.', false],
  ])('%j may hold a formula: %s', async (text, expected) => {
    const { mayHoldFormula } = await import('./lazyKatex')
    expect(mayHoldFormula(text)).toBe(expected)
  })

  it('a plain document does not load the package', async () => {
    const { formulas, preview } = await openInSplit('# Plain\n\nNo formula here.')
    expect((await preview())?.textContent).toContain('No formula here.')
    await wait(300)
    expect(formulas.formulasLoaded()).toBe(false)
  })

  it('a document with formulas shows them drawn in its first rendering', async () => {
    const { formulas, drawn, preview } = await openInSplit('# Sums\n\nArea $a^2$ and\n\n$$\nx + 1\n$$\n')
    const pane = await preview()
    expect(formulas.formulasLoaded()).toBe(true)
    expect(pane?.querySelectorAll('.katex')).toHaveLength(2)
    expect(drawn.length).toBeGreaterThan(0)
    expect(drawn.every(Boolean)).toBe(true)
  })

  it('the package counts as loaded once its faces for letters and variables are', async () => {
    const asked: string[] = []
    let facesIn = () => {}
    const faces = new Promise<never[]>((resolve) => (facesIn = () => resolve([])))
    Object.defineProperty(document, 'fonts', { configurable: true, value: { load: (face: string) => (asked.push(face), faces) } })
    try {
      const { formulasFor, formulasLoaded } = await import('./lazyKatex')
      let ready = false
      const waiting = formulasFor('Area $a^2$.').then(() => (ready = true))
      await vi.waitFor(() => expect(asked).toEqual(['1em KaTeX_Main', 'italic 1em KaTeX_Math']))
      await wait(50)
      expect([ready, formulasLoaded()]).toEqual([false, false])
      facesIn()
      await waiting
      expect(formulasLoaded()).toBe(true)
    } finally {
      delete (document as { fonts?: unknown }).fonts
    }
  })

  it('a formula asked for before the package arrived renders empty, then its views are told', async () => {
    const { lazyKatex, onFormulasArrived, loadFormulas } = await import('./lazyKatex')
    const arrived = vi.fn()
    onFormulasArrived(arrived)
    expect(lazyKatex.renderToString('a^2')).toBe('')
    await loadFormulas()
    expect(arrived).toHaveBeenCalledTimes(1)
    expect(lazyKatex.renderToString('a^2')).toContain('class="katex"')
  })
})
