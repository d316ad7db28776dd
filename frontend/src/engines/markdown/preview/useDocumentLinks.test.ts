import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { useDocumentLinks } from './useDocumentLinks'

function setUp(html: string) {
  const root = document.createElement('div')
  root.innerHTML = html
  document.body.append(root)
  const targets = { toast: vi.fn(), openLink: vi.fn(), openDoc: vi.fn(), keepAtTop: vi.fn() }
  const { onClick } = useDocumentLinks(ref(root), targets)
  // The engine listens in the capture phase on its root.
  root.addEventListener('click', onClick, { capture: true })
  const click = (selector: string) => {
    const event = new MouseEvent('click', { bubbles: true, cancelable: true })
    root.querySelector(selector)!.dispatchEvent(event)
    return event.defaultPrevented
  }
  return { root, targets, click }
}

afterEach(() => (document.body.innerHTML = ''))

describe('links in the rendered document', () => {
  it('sends web links and other documents to the main screen, and says when a link leads nowhere', () => {
    const { targets, click } = setUp(
      '<a id="web" href="https://example.com">w</a><a id="doc" href="notes/b.md">d</a>' +
        '<a id="ftp" href="ftp://host/x">f</a><a id="js" href="javascript:alert(1)">j</a>',
    )
    expect(click('#web')).toBe(true)
    expect(targets.openLink).toHaveBeenCalledWith('https://example.com')
    click('#doc')
    expect(targets.openDoc).toHaveBeenCalledWith('notes/b.md')
    click('#ftp')
    expect(targets.toast).toHaveBeenCalledWith(expect.stringContaining('ftp://host/x'))
    // A script address is swallowed: nothing opens, nothing is said.
    expect(click('#js')).toBe(true)
    expect(targets.openLink).toHaveBeenCalledTimes(1)
    expect(targets.toast).toHaveBeenCalledTimes(1)
  })

  it('scrolls to an anchor inside the document and leaves the package toolbar its own links', () => {
    const { targets, click, root } = setUp(
      '<div class="md-editor-toolbar-wrapper"><a id="tool" href="https://help">?</a></div>' +
        '<a id="jump" href="#part-2">to 2</a><h2 id="part-2">Part 2</h2>',
    )
    const heading = root.querySelector<HTMLElement>('#part-2')!
    heading.scrollIntoView = vi.fn()
    click('#jump')
    expect(heading.scrollIntoView).toHaveBeenCalledWith({ behavior: 'smooth', block: 'start' })
    expect(click('#tool')).toBe(false)
    expect(targets.openLink).not.toHaveBeenCalled()
  })
})
