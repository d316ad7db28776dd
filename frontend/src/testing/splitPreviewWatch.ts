import { mount, type VueWrapper } from '@vue/test-utils'
import { engineProps } from './engineProps'

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))

// Mounts the Markdown engine in the split view and records, for every change of its preview,
// whether the elements `selector` finds there were all drawn (`isDrawn`). `preview` waits for the
// preview's first heading and a little more, stops recording and answers the preview.
export async function openInSplitWatching(modelValue: string, selector: string, isDrawn: (element: Element) => boolean) {
  const { default: MarkdownEngine } = await import('@/engines/markdown/MarkdownEngine.vue')
  const drawn: boolean[] = []
  const scope = '.md-editor-preview-wrapper'
  const observer = new MutationObserver(() => {
    const found = [...document.querySelectorAll(selector.split(',').map((s) => `${scope} ${s.trim()}`).join(', '))]
    if (found.length) drawn.push(found.every(isDrawn))
  })
  observer.observe(document.body, { childList: true, subtree: true })
  const wrapper: VueWrapper = mount(MarkdownEngine, {
    props: engineProps({ modelValue, mode: 'split', editorId: 'tv-split-watch' }),
    attachTo: document.body,
  })
  const preview = async () => {
    for (let i = 0; i < 150 && !document.querySelector(`${scope} h1`); i++) await wait(20)
    await wait(100)
    observer.disconnect()
    return document.querySelector<HTMLElement>(scope)
  }
  return { wrapper, drawn, preview }
}
