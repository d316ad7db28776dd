// @vitest-environment jsdom
// Code is highlighted with each language loaded on first use: a document's first rendering shows
// its code highlighted, a plain document loads nothing, and a block highlights exactly as it
// would with every language registered.
import type { VueWrapper } from '@vue/test-utils'
import hljsCore from 'highlight.js/lib/core'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { stubResizeObserver } from '@/testing/layoutObservers'
import { openInSplitWatching } from '@/testing/splitPreviewWatch'

beforeAll(stubResizeObserver)
beforeEach(() => {
  // Each case starts with no language loaded.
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
const fence = (language: string, code: string) => `\`\`\`${language}\n${code}\n\`\`\``

// A separate highlight.js with all 48 languages registered at once, as the page had them.
async function everyLanguage() {
  const { HIGHLIGHT_LANGUAGES } = await import('./highlighter')
  const reference = hljsCore.newInstance()
  for (const name of HIGHLIGHT_LANGUAGES) reference.registerLanguage(name, (await import(`highlight.js/lib/languages/${name}`)).default)
  return reference
}

describe('languages loaded on first use', { timeout: 30_000 }, () => {
  it('a block highlights as with every language registered, the languages it embeds loaded with it', async () => {
    const reference = await everyLanguage()
    const cases: Array<[string, string]> = [
      ['html', '<div class="a">\n<script>const x = `${1}`</script>\n<style>a { color: red }</style>\n</div>'],
      ['js', 'const q = gql`query { a }`\nconst el = <b>x</b>'],
      ['Markdown', '# T\n\n<kbd>x</kbd>'],
      ['yml', 'a: <%= 1 + 2 %>'],
      ['dockerfile', 'RUN apt-get update && echo $HOME'],
      ['c++', 'int main() { return 0; }'],
      // Last: a message body may be in any language, so this loads them all.
      ['http', 'POST /a HTTP/1.1\nContent-Type: application/json\n\n{"a": [1, 2]}'],
    ]
    const { highlightingFor, highlightingReadyFor, packageHighlighter } = await import('./highlighter')
    for (const [language, code] of cases) {
      const text = `Some text\n\n> ${fence(language, code)}`
      if (language !== 'http') expect(highlightingReadyFor(fence('python', 'x'))).toBe(false)
      await highlightingFor(text)
      expect(highlightingReadyFor(text)).toBe(true)
      expect(packageHighlighter.highlight(code, { language, ignoreIllegals: true }).value).toBe(
        reference.highlight(code, { language, ignoreIllegals: true }).value,
      )
    }
  })

  it('every name a language answers to is known before it loads; other names are shown plain', async () => {
    const reference = await everyLanguage()
    const { fenceLanguages, languageNamed, packageHighlighter } = await import('./highlighter')
    for (const name of reference.listLanguages())
      for (const alias of [name, ...(reference.getLanguage(name)!.aliases ?? [])]) expect([alias, languageNamed(alias)]).toEqual([alias, name])
    expect(fenceLanguages(['~~~ JS {1,3}', 'x', '~~~', '', '- ```cobol title', '  y', '  ```'].join('\n'))).toEqual(new Set(['javascript']))
    expect(packageHighlighter.getLanguage('cobol')).toBeUndefined()
    expect(packageHighlighter.highlightAuto('<a>').value).toBe('&#60;a&#62;')
  })

  it('a block asked for before its language arrived is shown plain, then its views are told', async () => {
    const { onHighlightingArrived, packageHighlighter, highlightingFor } = await import('./highlighter')
    const arrived = vi.fn()
    onHighlightingArrived(arrived)
    expect(packageHighlighter.getLanguage('go')).toBeTruthy()
    expect(packageHighlighter.highlight('func a() {}', { language: 'go' }).value).toBe('func a() {}')
    await highlightingFor(fence('go', ''))
    await vi.waitFor(() => expect(arrived).toHaveBeenCalledTimes(1))
    expect(packageHighlighter.highlight('func a() {}', { language: 'go' }).value).toContain('hljs-keyword')
  })
})

// The engine in the split view, recording whether the code blocks present were all highlighted.
async function openInSplit(modelValue: string) {
  const highlighter = await import('./highlighter')
  const opened = await openInSplitWatching(modelValue, 'pre code', (code) => !!code.querySelector('[class^="hljs-"]'))
  wrapper = opened.wrapper
  return { highlighter, highlighted: opened.drawn, preview: opened.preview }
}

describe('in the engine', { timeout: 30_000 }, () => {
  it('a document with code shows it highlighted in its first rendering', async () => {
    const { highlighted, preview } = await openInSplit(`# Code\n\n${fence('go', 'func main() {}')}\n\n${fence('python', 'def f(): pass')}\n`)
    const pane = await preview()
    expect(pane?.querySelectorAll('pre code .hljs-keyword')).toHaveLength(3)
    expect(highlighted.length).toBeGreaterThan(0)
    expect(highlighted.every(Boolean)).toBe(true)
  })

  it('code that comes before its language (typed, pasted, another text) ends highlighted', async () => {
    // Long enough to be rendered piece by piece (pieces are cached).
    const prose = 'Words of prose in a paragraph.\n\n'.repeat(800)
    const { preview } = await openInSplit(`# Plain\n\nNo code yet.\n\n${prose}`)
    await preview()
    await wrapper!.setProps({ modelValue: `# Plain\n\nNo code yet.\n\n${fence('rust', 'fn main() {}')}\n\n${prose}` })
    await vi.waitFor(() => expect(document.querySelector('.md-editor-preview-wrapper pre code .hljs-keyword')?.textContent).toBe('fn'), { timeout: 5000 })
  })

  it('a plain document loads no language', async () => {
    const { highlighter, preview } = await openInSplit('# Plain\n\nNo code, `inline` only.')
    expect((await preview())?.textContent).toContain('No code')
    await wait(300)
    expect(highlighter.highlightingReadyFor(fence('js', 'x'))).toBe(false)
  })
})
