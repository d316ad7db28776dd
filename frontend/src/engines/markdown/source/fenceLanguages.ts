// The source editor's first drawing with its colours: the languages of the fenced code on a
// document's first screen are loaded before the editor is made, and the text it shows is parsed
// before it is first drawn. Otherwise a language that arrives later, or the parse the editor
// finishes in idle time, colours the code in a second drawing of the whole editor.
import { forceParsing, LanguageDescription } from '@codemirror/language'
import type { EditorView } from '@codemirror/view'
import { languages } from '@codemirror/language-data'
import { firstScreenLines } from '@/lib/firstScreenLines'

// The source editor's languages (the editor package's list) named by the first screen's fences
// and not loaded yet, matched as the editor matches a fence's language.
function unloadedFenceLanguages(text: string): LanguageDescription[] {
  const found = new Set<LanguageDescription>()
  for (const { fenceLanguage } of firstScreenLines(text)) {
    if (!fenceLanguage) continue
    const description = LanguageDescription.matchLanguageName(languages, fenceLanguage, true)
    if (description && !description.support) found.add(description)
  }
  return [...found]
}

export function fenceLanguagesLoaded(text: string): boolean {
  return unloadedFenceLanguages(text).length === 0
}

// Resolves once they are loaded; a failed load resolves too (the editor then loads it itself).
export function loadFenceLanguages(text: string): Promise<void> {
  return Promise.all(unloadedFenceLanguages(text).map((d) => d.load().catch(() => undefined))).then(() => undefined)
}

// At most this long on the parse, so a huge first screen is drawn without all its colours.
const FIRST_PARSE_MS = 50

// Parses what `view` shows (its fenced code included) now, for the drawing that follows.
export function parseShownText(view: EditorView): void {
  forceParsing(view, view.viewport.to, FIRST_PARSE_MS)
}
