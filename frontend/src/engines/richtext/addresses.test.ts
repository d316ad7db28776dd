import { describe, expect, it } from 'vitest'
import { documentFolder, toDisplay, toLoadable, toStored } from './addresses'

const FOLDER = '/n/docs'

describe('rich-text addresses', () => {
  it('makes single addresses loadable', () => {
    const cases: [string, string | null, string][] = [
      ['./a.png', FOLDER, 'asset://localhost/n/docs/a.png'],
      [' ./assets/img 1.png ', FOLDER, 'asset://localhost/n/docs/assets/img%201.png'],
      ['sub/b.png', FOLDER, 'asset://localhost/n/docs/sub/b.png'],
      ['./a.png', null, './a.png'],
      ['http://example.test/x.png', FOLDER, 'http://example.test/x.png'],
      ['HTTPS://example.test/x.png', FOLDER, 'HTTPS://example.test/x.png'],
      ['data:image/png;base64,AAAA', FOLDER, 'data:image/png;base64,AAAA'],
      ['asset://localhost/n/docs/a.png', FOLDER, 'asset://localhost/n/docs/a.png'],
      ['blob:tovrin://localhost/1', FOLDER, 'blob:tovrin://localhost/1'],
      // A full path is loadable with or without a folder; "//host" is not a path.
      ['/abs/x.png', FOLDER, 'asset://localhost/abs/x.png'],
      ['/abs/x.png', null, 'asset://localhost/abs/x.png'],
      ['//cdn.test/x.png', FOLDER, '//cdn.test/x.png'],
    ]
    for (const [address, folder, want] of cases) expect([address, toLoadable(address, folder)]).toEqual([address, want])
  })

  it('shows relative and full-path src and href through the endpoint and leaves other addresses', () => {
    const stored =
      '<p><img src="./assets/img-1.png" alt="a"><a href=\'./notes/b c.qd\'>b</a>' +
      '<img src="/abs/x.png"><img src="https://example.test/w.png"><a href="#top">t</a>' +
      '<img src="./a&amp;b.png"></p>'
    expect(toDisplay(stored, FOLDER)).toBe(
      '<p><img src="asset://localhost/n/docs/assets/img-1.png" alt="a"><a href=\'asset://localhost/n/docs/notes/b%20c.qd\'>b</a>' +
        '<img src="asset://localhost/abs/x.png"><img src="https://example.test/w.png"><a href="#top">t</a>' +
        '<img src="asset://localhost/n/docs/a%26b.png"></p>',
    )
    expect(toDisplay('<img src="./a.png">', null)).toBe('<img src="./a.png">')
  })

  it('stores endpoint addresses as paths relative to the folder, a whole component at a time', () => {
    const cases: [string, string][] = [
      ['<img src="asset://localhost/n/docs/assets/img-1.png">', '<img src="./assets/img-1.png">'],
      ['<img src="asset://localhost/n/docs/sub/b%20c.png">', '<img src="./sub/b c.png">'],
      // A sibling folder that shares the folder's name as a prefix is outside it.
      ['<img src="asset://localhost/n/docs2/x.png">', '<img src="/n/docs2/x.png">'],
      ['<img src="asset://localhost/abs/x.png">', '<img src="/abs/x.png">'],
      ['<a href="asset://localhost/n/docs/q%22uote.qd">q</a>', '<a href="./q&quot;uote.qd">q</a>'],
      ['<img src="asset://localhost/n/docs/bad%E0%A4.png">', '<img src="asset://localhost/n/docs/bad%E0%A4.png">'],
      ['<img src="https://example.test/a.png">', '<img src="https://example.test/a.png">'],
    ]
    for (const [shown, want] of cases) expect(toStored(shown, FOLDER)).toBe(want)
    expect(toStored('<img src="asset://localhost/n/docs/a.png">', null)).toBe('<img src="asset://localhost/n/docs/a.png">')
  })

  it('round-trips stored documents through the shown form', () => {
    const stored = '<p><img src="./assets/img 1.png"><img src="/other/ä.png"><a href="./q&quot;.qd">x</a></p>'
    expect(toStored(toDisplay(stored, FOLDER), FOLDER)).toBe(stored)
    expect(documentFolder('/n/docs/a.qd')).toBe(FOLDER)
    expect(documentFolder('/a.qd')).toBe('/')
    expect(toStored(toDisplay('<img src="./x.png">', '/'), '/')).toBe('<img src="./x.png">')
    expect(documentFolder(null)).toBeNull()
  })
})
