import { mount } from '@vue/test-utils'
import { config, MdPreview } from 'md-editor-v3'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { drivenObserver } from '@/testing/layoutObservers'
import PreviewBody, { PIECES_SHOWN_EVENT } from './PreviewBody'
import { drawDiagrams } from './previewDiagrams'
import { FIRST_SCREEN_LINES } from '../render/segmentedRender'

// Diagrams let go by the preview are drawn with the page's instance of the package: a stand-in here.
vi.mock('../render/lazyMermaid', () => ({
  lazyMermaid: { render: async (_id: string, source: string) => ({ svg: `<svg data-src="${source}"></svg>` }) },
}))

// The test DOM has no layout and so no innerText: a diagram's text is its source.
Object.defineProperty(HTMLElement.prototype, 'innerText', {
  configurable: true,
  get(this: HTMLElement) {
    return this.textContent
  },
})

function previewWith(sources: string[]): HTMLElement {
  const root = document.createElement('div')
  root.innerHTML = sources.map((s, i) => `<div class="md-editor-mermaid" data-line="${i * 4}">${s}</div>`).join('<p>text</p>')
  document.body.append(root)
  return root
}

afterEach(() => {
  document.body.innerHTML = ''
})

describe('drawing the diagrams of a preview', () => {
  it('draws each diagram in a task of its own, so the page can draw frames between them', async () => {
    const root = previewWith(['graph LR; A-->B', 'graph LR; C-->D', 'graph LR; E-->F'])
    const events: string[] = []
    // Work queued behind the first diagram: it runs before the second one, not after all of them.
    const render = vi.fn(async (_id: string, source: string) => {
      events.push(`draw ${source.slice(-5)}`)
      if (events.length === 1) setTimeout(() => events.push('other task'), 0)
      return { svg: `<svg height="10" data-src="${source}"></svg>` }
    })
    await drawDiagrams(root, render)
    expect(events).toEqual(['draw A-->B', 'other task', 'draw C-->D', 'draw E-->F'])
    const drawn = [...root.querySelectorAll('p.md-editor-mermaid')]
    expect(drawn.map((p) => [p.getAttribute('data-content'), p.getAttribute('data-line'), p.firstElementChild!.hasAttribute('height')])).toEqual([
      ['graph LR; A-->B', '0', false],
      ['graph LR; C-->D', '4', false],
      ['graph LR; E-->F', '8', false],
    ])
  })

  it('draws a diagram once when a second call comes while the first is drawing, and skips unfinished and removed ones', async () => {
    const root = previewWith(['graph LR; A-->B', 'graph LR; C-->D', 'graph LR; E-->F', 'graph LR; G-->H'])
    root.querySelectorAll<HTMLElement>('div.md-editor-mermaid')[2].dataset.closed = 'false'
    const render = vi.fn(async (_id: string, source: string) => ({ svg: `<svg data-src="${source}"></svg>` }))
    const first = drawDiagrams(root, render)
    const second = drawDiagrams(root, render)
    root.querySelectorAll('div.md-editor-mermaid')[3].remove()
    await Promise.all([first, second])
    expect(render.mock.calls.map(([, source]) => source)).toEqual(['graph LR; A-->B', 'graph LR; C-->D'])
    expect(root.querySelectorAll('div.md-editor-mermaid')).toHaveLength(1)
  })

  it('leaves a diagram that fails as its source, to be tried again', async () => {
    const root = previewWith(['graph LR; broken'])
    await drawDiagrams(root, async () => Promise.reject(new Error('parse error')))
    expect(root.querySelector('div.md-editor-mermaid')?.textContent).toBe('graph LR; broken')
    await drawDiagrams(root, async (_id, source) => ({ svg: `<svg data-src="${source}"></svg>` }))
    expect(root.querySelector('p.md-editor-mermaid')).not.toBeNull()
  })
})

describe('diagrams far from the view of a preview the user sees', () => {
  // A scroller 800 px high; every element sits at 100 px per source line of its `data-line`.
  function layOut() {
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this.classList.contains('read-scroll')) return new DOMRect(0, 0, 600, 800)
      const top = Number(this.getAttribute('data-line') ?? 0) * 100
      return new DOMRect(0, top, 600, 50)
    })
  }

  function mountIn(host: HTMLElement, html: string) {
    const scroller = document.createElement('div')
    scroller.className = 'read-scroll'
    host.append(scroller)
    document.body.append(host)
    return mount(PreviewBody, { props: { id: 'diagram-test-preview', class: 'md-editor-preview', html }, attachTo: scroller })
  }

  const diagram = (line: number, source: string, closed = 'true') =>
    `<div class="md-editor-mermaid" data-closed="${closed}" data-line="${line}">${source}</div>`
  const render = vi.fn(async (_id: string, source: string) => ({ svg: `<svg data-src="${source}"></svg>` }))
  const drawnSources = (root: Element) => [...root.querySelectorAll('p.md-editor-mermaid')].map((p) => p.getAttribute('data-content'))

  afterEach(() => {
    vi.restoreAllMocks()
    vi.unstubAllGlobals()
    render.mockClear()
  })

  it('draws a diagram below the fold only once it comes near, and a drawn one again at once', async () => {
    const { observed, seen } = drivenObserver()
    layOut()
    // A first showing goes by lines (the first screen's), later ones by the layout.
    const html = `<p data-line="0">top</p>${diagram(2, 'graph LR; near')}${diagram(130, 'graph LR; far')}${diagram(140, 'graph LR; open', 'false')}`
    const wrapper = mountIn(document.createElement('div'), html)
    const root = wrapper.element as HTMLElement
    // A pass over the preview (as the package makes after a rendering) draws only the one in view.
    await drawDiagrams(root, render)
    expect(drawnSources(root)).toEqual(['graph LR; near'])
    const far = root.querySelector<HTMLElement>('[data-line="130"]')!
    expect(observed.has(far)).toBe(true)
    // An unfinished diagram is not held: it stays unfinished.
    expect(root.querySelector<HTMLElement>('[data-line="140"]')!.dataset.closed).toBe('false')
    expect(observed.has(root.querySelector('[data-line="140"]')!)).toBe(false)

    const shownEvents = vi.fn()
    root.addEventListener(PIECES_SHOWN_EVENT, shownEvents)
    seen(far)
    expect(far.dataset.closed).toBe('true')
    await vi.waitFor(() => expect(drawnSources(root)).toEqual(['graph LR; near', 'graph LR; far']))
    await vi.waitFor(() => expect(shownEvents).toHaveBeenCalled())

    // Rendered again (after an edit), the diagrams drawn show drawn at once; one added far below waits.
    await wrapper.setProps({ html: html.replace('top', 'top edited') + diagram(160, 'graph LR; added') })
    expect(root.querySelector('p[data-line="0"]')?.textContent).toBe('top edited')
    expect(drawnSources(root)).toEqual(['graph LR; near', 'graph LR; far'])
    expect(observed.has(root.querySelector('[data-line="160"]')!)).toBe(true)
    wrapper.unmount()
  })

  it('holds nothing in a preview hidden from the user (the export copy) or without an observer', async () => {
    layOut()
    const html = `${diagram(2, 'graph LR; a')}${diagram(130, 'graph LR; b')}`
    const hidden = document.createElement('div')
    hidden.setAttribute('aria-hidden', 'true')
    drivenObserver()
    const exportCopy = mountIn(hidden, html)
    await drawDiagrams(exportCopy.element as HTMLElement, render)
    expect(drawnSources(exportCopy.element)).toEqual(['graph LR; a', 'graph LR; b'])
    exportCopy.unmount()

    vi.unstubAllGlobals()
    const unobserved = mountIn(document.createElement('div'), html.replace(/graph LR; /g, 'graph TD; '))
    await drawDiagrams(unobserved.element as HTMLElement, render)
    expect(drawnSources(unobserved.element)).toEqual(['graph TD; a', 'graph TD; b'])
    unobserved.unmount()
  })
})

describe('the hover tools of diagrams drawn after the package\'s pass', () => {
  afterEach(() => {
    vi.restoreAllMocks()
    vi.unstubAllGlobals()
    document.body.innerHTML = ''
  })

  it('gives a diagram drawn on scroll the copy and zoom tools of one drawn at the first rendering, once each', async () => {
    const { seen } = drivenObserver()
    // The package draws the diagrams it finds with its configured instance: a stand-in here.
    const instance = { initialize() {}, render: async (_id: string, source: string) => ({ svg: `<svg data-src="${source}"></svg>` }) }
    config({ editorExtensions: { mermaid: { instance: instance as never } } })
    // The package's pass looks its diagrams up from its root by the root's own id ("#id p…:not(…)"),
    // which jsdom's element queries miss (browsers and jsdom's document query find them).
    const ownQuery = Element.prototype.querySelectorAll
    vi.spyOn(Element.prototype, 'querySelectorAll').mockImplementation(function (this: Element, selector: string) {
      return this.id && selector.startsWith(`#${this.id} `) ? document.querySelectorAll(selector) : ownQuery.call(this, selector)
    })
    const writeText = vi.fn(async (_text: string) => {})
    vi.stubGlobal('isSecureContext', true)
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } })

    const filler = Array.from({ length: FIRST_SCREEN_LINES + 20 }, (_, i) => `Line ${i}.\n\n`).join('')
    const text = (top: string) => `${top}\n\n\`\`\`mermaid\ngraph TB; first\n\`\`\`\n\n${filler}\`\`\`mermaid\ngraph TB; late\n\`\`\`\n`
    const scroller = document.createElement('div')
    scroller.className = 'read-scroll'
    document.body.append(scroller)
    const wrapper = mount(MdPreview, {
      props: { id: 'late-tools', modelValue: text('Top.'), previewComponent: PreviewBody, noEcharts: true, noKatex: true },
      attachTo: scroller,
    })
    const root = wrapper.element as HTMLElement
    const drawn = (source: string) =>
      [...root.querySelectorAll<HTMLElement>('p.md-editor-mermaid')].find((p) => p.dataset.content?.includes(source))
    const toolsOf = (source: string) => drawn(source)?.querySelector<HTMLElement>('.md-editor-mermaid-action') ?? null
    const click = (source: string, tool: 'copy' | 'zoom') => toolsOf(source)!.querySelector<HTMLElement>(`.md-editor-mermaid-${tool}`)!.click()

    await vi.waitFor(() => expect(toolsOf('first')).not.toBeNull())
    const late = root.querySelector<HTMLElement>('div.md-editor-mermaid[data-closed="false"]')!
    expect(late.textContent).toContain('late')
    seen(late)
    await vi.waitFor(() => expect(toolsOf('late')).not.toBeNull())
    // The same buttons with the same icons.
    expect(toolsOf('late')!.innerHTML).toBe(toolsOf('first')!.innerHTML)
    expect(toolsOf('late')!.querySelectorAll('.md-editor-mermaid-copy, .md-editor-mermaid-zoom')).toHaveLength(2)

    click('first', 'copy')
    click('late', 'copy')
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledTimes(2))
    expect(writeText.mock.calls.map(([copied]) => copied)).toEqual([drawn('first')!.dataset.content, drawn('late')!.dataset.content])
    expect(drawn('late')!.dataset.content).toContain('graph TB; late')
    click('late', 'zoom')
    expect(drawn('late')!.hasAttribute('data-grab')).toBe(true)
    click('late', 'zoom')
    expect(drawn('late')!.hasAttribute('data-grab')).toBe(false)

    // After an edit the drawn diagram is shown drawn at once, and the package's next pass (which
    // tools the redrawn first one) leaves it one copy and one zoom action, not two.
    const firstBefore = drawn('first')
    await wrapper.setProps({ modelValue: text('Top, edited.') })
    await vi.waitFor(() => {
      expect(drawn('first')).not.toBe(firstBefore)
      expect(toolsOf('first')).not.toBeNull()
    })
    writeText.mockClear()
    click('late', 'copy')
    await vi.waitFor(() => expect(writeText).toHaveBeenCalled())
    expect(writeText).toHaveBeenCalledTimes(1)
    click('late', 'zoom')
    expect(drawn('late')!.hasAttribute('data-grab')).toBe(true)
    wrapper.unmount()
  })
})
