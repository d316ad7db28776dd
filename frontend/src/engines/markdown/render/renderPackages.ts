// What a text needs loaded before it renders as it should: the formula package when it may hold
// a formula, the languages its code blocks name. Each loads with the first text that needs it.
import { highlightingFor, highlightingReadyFor, onHighlightingArrived } from './highlighter'
import { formulasFor, formulasLoaded, mayHoldFormula, onFormulasArrived } from './lazyKatex'

export function packagesReadyFor(text: string): boolean {
  return (formulasLoaded() || !mayHoldFormula(text)) && highlightingReadyFor(text)
}

// Resolves when `text` can be rendered with all it needs (at once when it can already); a failed
// load resolves too (see `formulasFor` and `highlightingFor`).
export function packagesFor(text: string): Promise<void> {
  return Promise.all([formulasFor(text), highlightingFor(text)]).then(() => undefined)
}

// `listener` runs when a view was rendered before a package it needed had arrived; returns the
// unsubscribe function.
export function onPackagesArrived(listener: () => void): () => void {
  const offFormulas = onFormulasArrived(listener)
  const offHighlighting = onHighlightingArrived(listener)
  return () => {
    offFormulas()
    offHighlighting()
  }
}
