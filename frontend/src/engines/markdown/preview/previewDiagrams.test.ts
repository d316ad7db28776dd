import { mount } from '@vue/test-utils'
import { config, MdPreview } from 'md-editor-v3'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeHost } from '@/testing/fakeHost'
import { drivenObserver } from '@/testing/layoutObservers'
import PreviewBody, { DEFERRED_CLASS, PIECES_SHOWN_EVENT } from './PreviewBody'
import { diagramMaterial } from './keptDiagrams'
import { createDiagramHold, drawDiagrams, SETTLE_MS, type AdmitKind } from './previewDiagrams'
import { FIRST_SCREEN_LINES, registerSegmentedRenderer, type RenderedDocument, type SegmentedRenderer } from '../render/segmentedRender'

// Diagrams let go by the preview are drawn with the page's instance of the package: a stand-in here.
const mermaid = vi.hoisted(() => ({
  load: vi.fn(async () => {}),
  render: vi.fn(async (_id: string, source: string) => ({ svg: `<svg data-src="${source}"></svg>` })),
}))
vi.mock('../render/lazyMermaid', () => ({ lazyMermaid: { render: mermaid.render }, loadMermaid: mermaid.load }))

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

describe('diagrams held back in a preview the user sees', () => {
  // A scroller 800 px high; every element sits at 100 px per source line of its `data-line`.
  function layOut() {
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this.classList.contains('read-scroll')) return new DOMRect(0, 0, 600, 800)
      const top = Number(this.getAttribute('data-line') ?? 0) * 100
      return new DOMRect(0, top, 600, 50)
    })
  }

  function scrollerIn(host: HTMLElement): HTMLElement {
    const scroller = document.createElement('div')
    scroller.className = 'read-scroll'
    host.append(scroller)
    document.body.append(host)
    return scroller
  }

  function mountIn(host: HTMLElement, html: string, id = 'diagram-test-preview') {
    return mount(PreviewBody, { props: { id, class: 'md-editor-preview', html }, attachTo: scrollerIn(host) })
  }

  // Idle callbacks the page asks for, run when the test says; the settle timer on a fake clock.
  function fakeIdle() {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const queued: (() => void)[] = []
    vi.stubGlobal('requestIdleCallback', (step: () => void) => queued.push(step))
    const settleDrawings = () => new Promise((resolve) => setImmediate(resolve))
    return {
      queued,
      // Lets the page settle, then runs the idle callbacks it asked for.
      async slice() {
        await vi.advanceTimersByTimeAsync(SETTLE_MS)
        for (const step of queued.splice(0)) step()
        await settleDrawings()
      },
    }
  }

  const diagram = (line: number, source: string, closed = 'true') =>
    `<div class="md-editor-mermaid" data-closed="${closed}" data-line="${line}">${source}</div>`
  const drawnSources = (root: Element) => [...root.querySelectorAll('p.md-editor-mermaid')].map((p) => p.getAttribute('data-content'))
  const held = (el: Element) => (el as HTMLElement).dataset.closed === 'false'

  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
    vi.unstubAllGlobals()
    mermaid.load.mockClear()
    mermaid.render.mockClear()
    document.body.innerHTML = ''
  })

  it.each<[AdmitKind, number, boolean]>([
    // A first showing goes by lines (the first screen's), an edit by the layout; what came with
    // scrolling waits wherever it is.
    ['first', 2, false],
    ['first', FIRST_SCREEN_LINES + 10, true],
    ['edit', 2, false],
    ['edit', 13, true],
    ['scroll', 2, true],
    ['scroll', 13, true],
  ])('a diagram admitted on %s at line %i is held: %s', (kind, line, holds) => {
    drivenObserver()
    layOut()
    const scroller = scrollerIn(document.createElement('div'))
    scroller.innerHTML = diagram(line, 'graph LR; x')
    const hold = createDiagramHold({ observer: () => null })
    hold.admit(scroller, scroller, kind)
    expect(held(scroller.firstElementChild!)).toBe(holds)
    hold.dispose()
  })

  it('shows a drawing kept by an earlier start without loading the package; another source is drawn and kept', async () => {
    const host = installFakeHost()
    drivenObserver()
    layOut()
    const idle = fakeIdle()
    host.diagrams.set(diagramMaterial('graph LR; kept'), '<svg id="tv-kept-diagram"><style>#tv-kept-diagram .a{}</style></svg>')
    const wrapper = mountIn(document.createElement('div'), `<p data-line="0">top</p>${diagram(200, 'graph LR; kept')}${diagram(300, 'graph LR; new')}`)
    const root = wrapper.element as HTMLElement

    await idle.slice()
    expect(drawnSources(root)).toEqual(['graph LR; kept'])
    expect(mermaid.load).not.toHaveBeenCalled()
    // Shown with an id of its own, which its styles follow.
    const svg = root.querySelector('p.md-editor-mermaid svg')!
    expect(svg.id).toMatch(/^tv-preview-mermaid-\d+$/)
    expect(svg.querySelector('style')?.textContent).toBe(`#${svg.id} .a{}`)

    // No drawing kept for the other source: the package is loaded, then it is drawn and kept with its id stood in for.
    mermaid.render.mockImplementationOnce(async (id: string, source: string) => ({ svg: `<svg id="${id}"><style>#${id} .a{} #${id}_end{}</style>${source}</svg>` }))
    await idle.slice()
    expect(mermaid.load).toHaveBeenCalledTimes(1)
    await idle.slice()
    expect(drawnSources(root)).toEqual(['graph LR; kept', 'graph LR; new'])
    expect(host.diagrams.get(diagramMaterial('graph LR; new'))).toBe(
      '<svg id="tv-kept-diagram"><style>#tv-kept-diagram .a{} #tv-kept-diagram_end{}</style>graph LR; new</svg>',
    )
    wrapper.unmount()
  })

  it('draws held diagrams in idle time once the page has settled, one per slice, nearest first, never on a scroll', async () => {
    const { observed, seen } = drivenObserver()
    layOut()
    const idle = fakeIdle()
    const html = `<p data-line="0">top</p>${diagram(2, 'graph LR; near')}${diagram(300, 'graph LR; farther')}${diagram(130, 'graph LR; far')}${diagram(140, 'graph LR; open', 'false')}`
    const wrapper = mountIn(document.createElement('div'), html)
    const root = wrapper.element as HTMLElement
    const scroller = root.parentElement!
    const at = (line: number) => root.querySelector(`[data-line="${line}"]`)!
    const shownEvents = vi.fn()
    root.addEventListener(PIECES_SHOWN_EVENT, shownEvents)
    // A pass over the preview (as the package makes after a rendering) draws only the one in view;
    // an unfinished diagram stays unfinished, and is not held.
    await drawDiagrams(root, mermaid.render)
    expect(drawnSources(root)).toEqual(['graph LR; near'])
    expect([held(at(130)), held(at(300)), observed.has(at(130)), observed.has(at(140))]).toEqual([true, true, true, false])
    mermaid.render.mockClear()

    // Coming near the view while the wheel turns draws nothing: every scroll puts the drawing off.
    seen(at(130))
    for (let i = 0; i < 5; i++) {
      await vi.advanceTimersByTimeAsync(SETTLE_MS - 100)
      scroller.dispatchEvent(new Event('scroll'))
    }
    expect(drawnSources(root)).toEqual(['graph LR; near'])
    expect(idle.queued).toHaveLength(0)
    // An idle slice asked for before a scroll does nothing.
    await vi.advanceTimersByTimeAsync(SETTLE_MS)
    expect(idle.queued).toHaveLength(1)
    scroller.dispatchEvent(new Event('wheel'))
    idle.queued.shift()!()
    expect(mermaid.load).not.toHaveBeenCalled()

    // Settled: the package is loaded in one slice, then one diagram is drawn per slice.
    await idle.slice()
    expect(mermaid.load).toHaveBeenCalledTimes(1)
    expect(mermaid.render).not.toHaveBeenCalled()
    await idle.slice()
    expect(drawnSources(root)).toEqual(['graph LR; near', 'graph LR; far'])
    expect(shownEvents).toHaveBeenCalledTimes(1)
    await idle.slice()
    expect(drawnSources(root)).toEqual(['graph LR; near', 'graph LR; farther', 'graph LR; far'])
    expect(mermaid.render).toHaveBeenCalledTimes(2)
    // Nothing left held: no more slices are asked for.
    await idle.slice()
    expect(idle.queued).toHaveLength(0)
    expect(observed.has(at(130))).toBe(false)

    // Rendered again (after an edit), the diagrams drawn show drawn at once; one added far below waits.
    await wrapper.setProps({ html: html.replace('top', 'top edited') + diagram(160, 'graph LR; added') })
    expect(root.querySelector('p[data-line="0"]')?.textContent).toBe('top edited')
    expect(drawnSources(root)).toEqual(['graph LR; near', 'graph LR; farther', 'graph LR; far'])
    expect(held(at(160))).toBe(true)
    wrapper.unmount()
  })

  it('holds a diagram of a piece that scrolls into view until the page settles', async () => {
    const { observed, seen } = drivenObserver()
    layOut()
    const idle = fakeIdle()
    // Two pieces: the first shown, the second (a diagram in view once shown) waiting as a placeholder.
    const doc: RenderedDocument = {
      html: 'two pieces',
      complete: true,
      allAtOnce: false,
      pieces: [
        { base: '<p data-line="0">top</p>', line: 0, pending: false, chars: 20_000 },
        { base: diagram(0, 'graph LR; scrolled'), line: 3, pending: false, chars: 40 },
      ],
    }
    const renderer = { documentFor: () => doc, subscribe: () => () => {}, request() {}, render: () => '', completeNow() {} } satisfies SegmentedRenderer
    registerSegmentedRenderer('scrolled-piece', renderer)
    const wrapper = mountIn(document.createElement('div'), doc.html, 'scrolled-piece-preview')
    const root = wrapper.element as HTMLElement
    const placeholder = [...observed].find((el) => el.classList.contains(DEFERRED_CLASS))!
    seen(placeholder)
    const shown = root.querySelector('[data-line="3"]')!
    expect(shown.textContent).toBe('graph LR; scrolled')
    await drawDiagrams(root, mermaid.render)
    expect(held(shown)).toBe(true)
    expect(mermaid.render).not.toHaveBeenCalled()
    await idle.slice()
    await idle.slice()
    expect(drawnSources(root)).toEqual(['graph LR; scrolled'])
    wrapper.unmount()
  })

  it('holds nothing in a preview hidden from the user (the export copy) or without an observer', async () => {
    layOut()
    const html = `${diagram(2, 'graph LR; a')}${diagram(130, 'graph LR; b')}`
    const hidden = document.createElement('div')
    hidden.setAttribute('aria-hidden', 'true')
    drivenObserver()
    const exportCopy = mountIn(hidden, html)
    await drawDiagrams(exportCopy.element as HTMLElement, mermaid.render)
    expect(drawnSources(exportCopy.element)).toEqual(['graph LR; a', 'graph LR; b'])
    exportCopy.unmount()

    vi.unstubAllGlobals()
    const unobserved = mountIn(document.createElement('div'), html.replace(/graph LR; /g, 'graph TD; '))
    await drawDiagrams(unobserved.element as HTMLElement, mermaid.render)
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

  it('gives a diagram drawn once the page settled the copy and zoom tools of one drawn at the first rendering, once each', async () => {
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
    // The preview's scroller is laid out: the diagram held below the first screen is drawn once the page settles.
    const ownBox = Element.prototype.getBoundingClientRect
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      return this.classList.contains('read-scroll') ? new DOMRect(0, 0, 600, 800) : ownBox.call(this)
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
