// @vitest-environment node
// The community builder's worker where a worker runs it: no DOM. What it needs of the page it asks
// by message, and the answers come back by message.
import JSZip from 'jszip'
import { beforeAll, describe, expect, it, vi } from 'vitest'
import type { FromCommunityWorker, ToCommunityWorker } from './communityMessages'

// A 3 x 2 PNG header: enough for the Word file.
const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0])
const OPTIONS = { fontZh: '等线', fontEn: 'Calibri', fontSize: 11 }

// The worker's global scope: what it posts, and its message handler.
const posted: FromCommunityWorker[] = []
const scope = {
  onmessage: null as ((e: { data: ToCommunityWorker }) => Promise<void>) | null,
  postMessage: (message: FromCommunityWorker) => posted.push(structuredClone(message)),
}

beforeAll(async () => {
  vi.stubGlobal('self', scope)
  await import('./communityWorker')
})

// Runs a build to its end, answering each ask with `answer`.
async function build(markdown: string, answer: (ask: Extract<FromCommunityWorker, { kind: 'ask' }>) => unknown) {
  posted.length = 0
  const asked: string[] = []
  void scope.onmessage!({ data: { kind: 'build', markdown, options: OPTIONS } })
  const end = await vi.waitFor(() => {
    for (const message of posted.splice(0)) {
      if (message.kind !== 'ask') return message
      asked.push(`${message.what} ${JSON.stringify(message.args)}`)
      void scope.onmessage!({ data: { kind: 'answer', id: message.id, value: answer(message) } })
    }
    throw new Error('not done yet')
  })
  return { asked, end }
}

describe('the community builder in a worker', () => {
  it('builds without a DOM, asking the page for diagrams, pictures and highlighted code', async () => {
    expect(typeof document).toBe('undefined')
    const markdown = '# Title\n\n![pic](a.png)\n\n```mermaid\ngraph LR; A-->B\n```\n\n```js\nlet x = 1\n```\n\nCosts $5 and $10.\n'
    const { asked, end } = await build(markdown, (ask) => {
      if (ask.what === 'tokens') return [{ text: 'let', color: 'D73A49' }, { text: ' x = 1', color: '24292F' }]
      return { data: PNG, type: 'png', width: 3, height: 2 }
    })
    expect(asked.sort()).toEqual(['diagram ["graph LR; A-->B"]', 'picture ["a.png"]', 'tokens ["let x = 1","js"]'])
    if (end.kind !== 'done') throw new Error(`the build ended with ${JSON.stringify(end)}`)
    const { built } = end
    const zip = await JSZip.loadAsync(built.bytes)
    const xml = await zip.file('word/document.xml')!.async('string')
    const text = [...xml.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)].map((m) => m[1]).join('|')
    expect(text).toContain('Title')
    expect(text).toContain('Costs $5 and $10.')
    expect(xml).toContain('w:color w:val="D73A49"')
    // The picture and the diagram.
    expect(xml.match(/<pic:pic\b/g)).toHaveLength(2)
    expect([built.failedImages, built.degradedFormulas]).toEqual([0, 0])
  })
})
