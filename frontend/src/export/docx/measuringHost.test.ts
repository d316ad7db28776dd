import { afterEach, describe, expect, it } from 'vitest'
import { BATCH_BLOCKS, measuringHost } from './measuringHost'

const blocksOf = (html: string) => [...new DOMParser().parseFromString(html, 'text/html').body.children]
const formula = (i: number) => `<p>Area ${i} <span class="katex"><span class="katex-html">x${i}</span></span></p>`
const diagram = (i: number) => `<p class="mermaid"><svg id="m${i}"><style>#m${i} .node rect { fill: red }</style><g></g></svg></p>`

describe('the hidden area of formulas and diagrams', () => {
  afterEach(() => document.body.replaceChildren())

  it('puts the blocks in the page a batch of at most a few at a time, each batch once one of its own is opened', async () => {
    const count = BATCH_BLOCKS * 2 + 1
    const host = measuringHost(blocksOf(Array.from({ length: count }, (_v, i) => formula(i)).join('')))
    const shown = () => document.body.textContent ?? ''
    expect(host.targets).toHaveLength(count)
    expect(shown()).toBe('')

    await host.open(host.targets[0])
    expect(shown()).toContain('Area 0')
    expect(shown()).toContain(`Area ${BATCH_BLOCKS - 1}`)
    expect(shown()).not.toContain(`Area ${BATCH_BLOCKS} `)

    await host.open(host.targets[1])
    await host.open(host.targets[count - 1])
    expect(shown()).toContain(`Area ${count - 1}`)
    expect(shown()).not.toContain(`Area ${BATCH_BLOCKS} `)

    host.remove()
    expect(document.body.childNodes).toHaveLength(0)
  })

  it('keeps the stylesheets of diagrams out of the page\'s, and a block that also holds a formula with the page\'s styles', async () => {
    const mixed = `<div>${formula(9)}${diagram(9)}</div>`
    const host = measuringHost(blocksOf(diagram(1) + formula(2) + diagram(3) + mixed))
    // The diagrams of 1 and 3, the formula of 2, and the formula and the diagram of the mixed block.
    expect(host.targets).toHaveLength(5)
    await Promise.all(host.targets.map((t) => host.open(t)))

    const [first, second] = host.targets.filter((t) => t.localName === 'svg' && t.id !== 'm9')
    expect([first.id, second.id]).toEqual(['m1', 'm3'])
    // In a shadow root of their own, their stylesheets are none of the page's.
    for (const svg of [first, second]) {
      expect(svg.isConnected).toBe(true)
      expect(svg.querySelector('style')!.getRootNode()).toBeInstanceOf(ShadowRoot)
    }
    const mixedDiagram = host.targets.find((t) => t.id === 'm9')!
    expect(mixedDiagram.getRootNode()).toBe(document)
    expect(host.targets.find((t) => t.textContent === 'x2')!.getRootNode()).toBe(document)
  })
})
