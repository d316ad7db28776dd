import { afterEach, describe, expect, it, vi } from 'vitest'
import { drawDiagrams } from './previewDiagrams'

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
