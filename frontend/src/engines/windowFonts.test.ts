import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { resolveFontFamily } from '@/lib/fonts'

// Read as text: the test run turns stylesheet imports into empty modules.
const source = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8')

// Families the window may name: generic ones, and the names fontconfig aliases to installed faces.
// A name a Linux system lacks costs a font lookup for every size and weight that uses the stack.
const DRAWN = new Set(['system-ui', 'sans-serif', 'monospace', 'Courier New'])

// Every family named in a stylesheet's font-family values (and a var()'s fallback), unquoted. Rules
// of exported pages are left out: those pages are read on other machines.
function namedFamilies(source: string): string[] {
  const windowRules = source.replace(/[^{}]*export[^{}]*\{[^}]*\}/g, '')
  const values = [...windowRules.matchAll(/(?:font-family|--tv-font-family|const MONO)\s*[:=]\s*([^;}\n]+)/g)]
  return values.flatMap(([, value]) =>
    value
      .replace(/var\(--[\w-]+,?/g, '')
      .replace(/[()]/g, '')
      .split(',')
      .map((name) => name.trim().replace(/^['"`]|['"`]$/g, ''))
      .filter((name) => name !== '' && name !== 'inherit'),
  )
}

describe('the window names only families a Linux system draws', () => {
  it.each([
    ['the theme', source('../theme/theme.css')],
    ['the first screen', source('./FirstScreen.vue')],
    ['the Markdown engine', source('./markdown/markdownEngine.css')],
    ['the code engine', source('./code/codeTheme.ts')],
    ['the rich-text engine', source('./richtext/wangEngine.css')],
    ['the default root font', `font-family: ${resolveFontFamily('').css};`],
  ])('%s', (_, text) => {
    const named = namedFamilies(text)
    expect(named.length).toBeGreaterThan(0)
    expect(named.filter((name) => !DRAWN.has(name))).toEqual([])
  })

  it('keeps a chosen font first', () => {
    expect(resolveFontFamily("'Fira Code', monospace")).toEqual({ css: "'Fira Code', monospace", custom: true })
  })
})
