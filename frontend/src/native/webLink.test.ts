import { afterEach, describe, expect, it } from 'vitest'
import { installFakeBridge } from '@/testing/testBridge'
import { openWebLink } from './webLink'

afterEach(() => {
  delete window.__tvBridge
})

describe('openWebLink', () => {
  it.each([
    ['a web window takes it', [true], ['open_web_window']],
    ['the default browser takes what no web window can', [false, true], ['open_web_window', 'open_url']],
    ['stays silent when both fail', [false, false], ['open_web_window', 'open_url']],
  ])('%s', async (_name, outcomes, expected) => {
    let i = 0
    const sent = installFakeBridge(async () =>
      outcomes[i++] ? { ok: true, value: null } : { ok: false, error: { code: 'INVALID_ARG', message: 'no' } },
    )
    await expect(openWebLink('mailto:a@example.com')).resolves.toBeUndefined()
    expect(sent.map((r) => [r.cmd, r.args])).toEqual(expected.map((cmd) => [cmd, { url: 'mailto:a@example.com' }]))
  })
})
