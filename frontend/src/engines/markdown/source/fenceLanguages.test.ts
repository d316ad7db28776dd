// @vitest-environment jsdom
// The source editor is made once the languages of the first screen's fenced code are loaded, so
// its first drawing colours that code; fences further down and unknown names hold nothing up.
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { stubResizeObserver } from '@/testing/layoutObservers'
import { engineProps } from '@/testing/engineProps'

beforeAll(stubResizeObserver)
beforeEach(() => {
  // The engine is loaded afresh; each case names a language that no other case loads.
  vi.resetModules()
  setActivePinia(createPinia())
})

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

async function languageNamed(name: string) {
  const { LanguageDescription } = await import('@codemirror/language')
  const { languages } = await import('@codemirror/language-data')
  return LanguageDescription.matchLanguageName(languages, name, true)!
}

describe('fenced code on the first screen', () => {
  it.each([
    ['```js\nlet a = 1\n```\n', 'js', true],
    ['~~~ python title="x"\nprint(1)\n~~~\n', 'python', true],
    [`${'line\n'.repeat(400)}\`\`\`rust\nfn main() {}\n\`\`\`\n`, 'rust', false],
    // An unknown name and a fence without one hold nothing up.
    ['```no-such-language\nx\n```\n```\n```\n', 'ruby', false],
  ])('%#: the editor is made with %j loaded: %s', async (fences, name, loadedFirst) => {
    const { default: MarkdownEngine } = await import('../MarkdownEngine.vue')
    const language = await languageNamed(name)
    // Whether the language was there when the editor's first line was put in the page.
    let loadedAtFirstLine: boolean | null = null
    const observer = new MutationObserver(() => {
      if (loadedAtFirstLine === null && document.querySelector('.cm-editor .cm-line')) loadedAtFirstLine = !!language.support
    })
    observer.observe(document.body, { childList: true, subtree: true })
    wrapper = mount(MarkdownEngine, {
      props: engineProps({ modelValue: `# Code\n\n${fences}`, editorId: 'tv-fence-test' }),
      attachTo: document.body,
    })
    await vi.waitFor(() => expect(loadedAtFirstLine).not.toBeNull())
    observer.disconnect()
    expect(loadedAtFirstLine).toBe(loadedFirst)
  })

  it('the reading view does not wait for the source editor\'s languages', async () => {
    const { default: MarkdownEngine } = await import('../MarkdownEngine.vue')
    const language = await languageNamed('go')
    wrapper = mount(MarkdownEngine, {
      props: engineProps({ modelValue: '# Code\n\n```go\nfunc main() {}\n```\n', mode: 'read', editorId: 'tv-fence-read' }),
      attachTo: document.body,
    })
    await vi.waitFor(() => expect(document.querySelector('.read-scroll h1')).not.toBeNull())
    expect(language.support).toBeUndefined()
  })
})
