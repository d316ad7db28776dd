// A Markdown text's code languages start loading with its engine, not once the engine has mounted.
import { describe, expect, it } from 'vitest'
import { prepareText } from './engineLoaders'
import { highlightingReadyFor } from './markdown/render/highlighter'

describe('prepareText', () => {
  it('loads the code languages a Markdown text names; other kinds and plain texts load nothing', async () => {
    const text = '# T\n\n```go\nfunc main() {}\n```\n'
    prepareText('code', text)
    prepareText('md', 'no code')
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(highlightingReadyFor(text)).toBe(false)
    prepareText('md', text)
    await expect.poll(() => highlightingReadyFor(text)).toBe(true)
  })
})
