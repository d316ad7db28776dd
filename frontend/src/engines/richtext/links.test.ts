import { describe, expect, it } from 'vitest'
import { classifyQdLink } from './links'

describe('rich-text links', () => {
  it('classifies link targets', () => {
    const cases: [string | null, ReturnType<typeof classifyQdLink>][] = [
      [null, { kind: 'blocked' }],
      ['  ', { kind: 'blocked' }],
      [' JavaScript:alert(1)', { kind: 'blocked' }],
      ['#', { kind: 'blocked' }],
      ['#%E7%AB%A0', { kind: 'anchor', id: '章' }],
      ['#bad%E0', { kind: 'anchor', id: 'bad%E0' }],
      ['HTTPS://example.test/a', { kind: 'web', url: 'HTTPS://example.test/a' }],
      ['mailto:a@example.test', { kind: 'other', href: 'mailto:a@example.test' }],
      ['asset://localhost/n/docs/b.qd', { kind: 'other', href: 'asset://localhost/n/docs/b.qd' }],
    ]
    for (const [href, want] of cases) expect([href, classifyQdLink(href)]).toEqual([href, want])
  })
})
