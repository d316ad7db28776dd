// The formula package and its stylesheet are loaded with the first document that may hold a
// formula, not with the Markdown engine: most documents have none. `lazyKatex` stands in for it
// where the editor package expects an instance (without one it would fetch its own copy from a
// public address). A view is given its text only once `formulasFor` has resolved, so a formula
// never shows as source; one that arrives before the package does (typed or pasted while it is
// loading) renders empty, and the listeners of `onFormulasArrived` draw their views again.
import type { KatexOptions } from 'katex'
import { createLruCache } from '@/lib/lruCache'
import { katexPrepass } from './katexPrepass'

type Katex = typeof import('katex').default

let katex: Katex | null = null
let loading: Promise<void> | null = null
let missed = false
const arrivals = new Set<() => void>()

// Whether a text has what a formula starts with: "$" (also "$$"), "\(" or "\[".
export function mayHoldFormula(text: string): boolean {
  return text.includes('$') || text.includes('\\(') || text.includes('\\[')
}

export const formulasLoaded = () => katex !== null

// The package's faces for ordinary letters and for variables. Its style sheet keeps a formula's
// text unseen until its face is there, so a view drawn before they arrive is drawn again when
// they do: they are loaded with the package, before any view is given formulas.
const COMMON_FACES = ['1em KaTeX_Main', 'italic 1em KaTeX_Math']

function loadCommonFaces(): Promise<unknown> {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts
  if (!fonts) return Promise.resolve()
  return Promise.all(COMMON_FACES.map((face) => fonts.load(face).catch(() => [])))
}

export function loadFormulas(): Promise<void> {
  loading ??= Promise.all([import('katex'), import('katex/dist/katex.min.css').then(loadCommonFaces)]).then(
    ([module]) => {
      katex = module.default
      if (!missed) return
      missed = false
      for (const listener of arrivals) listener()
    },
    (error: unknown) => {
      // The next document that needs it tries again.
      loading = null
      throw error
    },
  )
  return loading
}

// Resolves when `text` can be rendered with its formulas drawn (at once for a text without any).
// A failed load resolves too: the view then shows its text with the formulas left empty.
export function formulasFor(text: string): Promise<void> {
  if (katex || !mayHoldFormula(text)) return Promise.resolve()
  return loadFormulas().catch(() => undefined)
}

// `listener` runs when formulas were asked for before the package arrived; returns the
// unsubscribe function.
export function onFormulasArrived(listener: () => void): () => void {
  arrivals.add(listener)
  return () => arrivals.delete(listener)
}

// Formulas as the package renders them (its options differ only in display mode), corrected
// first and cached like the highlighted code.
const renderedFormulas = createLruCache<string>(20_000)

export const lazyKatex = {
  renderToString(tex: string, options?: KatexOptions): string {
    if (!katex) {
      missed = true
      void loadFormulas().catch(() => undefined)
      return ''
    }
    const key = `${options?.displayMode ? 'D' : 'I'}${tex}`
    let html = renderedFormulas.get(key)
    if (html === undefined) {
      html = katex.renderToString(katexPrepass(tex), options)
      renderedFormulas.set(key, html)
    }
    return html
  },
}
