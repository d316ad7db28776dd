// The languages of the fenced code on a document's first screen, loaded before the source editor
// is made: its first drawing then colours that code, where a language that arrives after it
// colours the code in a second drawing of the whole editor.
import { LanguageDescription } from '@codemirror/language'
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
