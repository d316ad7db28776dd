import { beforeEach, describe, expect, it, vi } from 'vitest'

const calls: string[] = []
vi.mock('mermaid', () => ({
  default: {
    initialize: (settings: { theme?: string }) => calls.push(`initialize ${settings.theme}`),
    render: async (id: string, text: string) => {
      calls.push(`render ${id}`)
      return { svg: `<svg>${text}</svg>` }
    },
  },
}))

beforeEach(() => {
  calls.length = 0
  vi.resetModules()
})

describe('lazyMermaid', () => {
  it('keeps settings until the package is needed, then applies them in order before drawing', async () => {
    const { lazyMermaid } = await import('./lazyMermaid')
    lazyMermaid.initialize({ theme: 'base' })
    lazyMermaid.initialize({ theme: 'dark' })
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(calls).toEqual([])

    const drawing = lazyMermaid.render('d1', 'graph TD; a-->b')
    lazyMermaid.initialize({ theme: 'neutral' })
    expect(await drawing).toEqual({ svg: '<svg>graph TD; a-->b</svg>' })
    expect(calls).toEqual(['initialize base', 'initialize dark', 'initialize neutral', 'render d1'])

    // Once loaded, settings go straight to the package.
    lazyMermaid.initialize({ theme: 'forest' })
    expect(calls.at(-1)).toBe('initialize forest')
  })

  it('hands the exports the package with the settings given so far', async () => {
    const { lazyMermaid, loadMermaid } = await import('./lazyMermaid')
    lazyMermaid.initialize({ theme: 'dark' })
    const mermaid = await loadMermaid()
    expect(calls).toEqual(['initialize dark'])
    expect(await loadMermaid()).toBe(mermaid)
    expect(calls).toEqual(['initialize dark'])
  })
})
