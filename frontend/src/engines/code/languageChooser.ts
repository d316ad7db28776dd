// Picks and loads the language of a path. Every choice takes a new sequence number and only the
// newest one is applied, so a slow load can never override a later change of path.
import type { Extension } from '@codemirror/state'
import { languageIdForPath, type LanguageId } from './codeLanguages'
import { LANGUAGE_LOADERS, type LanguageLoader } from './languageLoaders'

export interface LanguageChooser {
  // Resolves once this choice is applied or dropped as outdated.
  choose(path: string): Promise<void>
}

export function createLanguageChooser(
  apply: (language: Extension, id: LanguageId | null) => void,
  loaders: Record<LanguageId, LanguageLoader> = LANGUAGE_LOADERS,
): LanguageChooser {
  let sequence = 0
  return {
    async choose(path) {
      const mine = ++sequence
      const id = languageIdForPath(path)
      let language: Extension = []
      let loaded: LanguageId | null = null
      if (id) {
        try {
          language = await loaders[id]()
          loaded = id
        } catch (error) {
          console.warn('[codeLanguage] 语言包加载失败: ', id, error)
        }
      }
      if (mine === sequence) apply(language, loaded)
    },
  }
}
