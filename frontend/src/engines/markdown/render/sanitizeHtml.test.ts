// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest'
import DOMPurify from 'dompurify'
import { sanitizeEach, sanitizeHtml } from './sanitizeHtml'

// Texts that leave elements open or close ones they did not open: none may change the next.
const TEXTS = [
  '<p>plain <b>bold</b></p>',
  '<img src="x.png" onerror="alert(1)"><script>alert(2)</script>',
  '<style>p { color: red }</style><p>styled</p>',
  '<p align="center"><img src="logo.png">',
  '<ul><li>one<li>two',
  '<b>bold left open',
  'after bold <i>and <b>crossed</i> tags</b>',
  'text</div> after a stray end tag</p>',
  '<a href="javascript:alert(3)">link</a>',
  '<svg><circle r="2"></circle></svg>',
  '',
]

describe('sanitising several texts at once', () => {
  it('answers for each text what sanitising it alone answers, in one pass', () => {
    // Each pass of the sanitiser parses one document.
    const pass = vi.spyOn(DOMParser.prototype, 'parseFromString')
    const together = sanitizeEach(TEXTS)
    expect(pass).toHaveBeenCalledTimes(1)
    pass.mockRestore()
    expect(together).toEqual(TEXTS.map(sanitizeHtml))
    expect(together[1]).not.toMatch(/script|onerror/)
  })

  it.each([
    ['a text area left open', '<textarea>typed'],
    ['plain text left open', '<plaintext>the rest'],
    ['a comment left open', '<!-- never closed'],
    ['a table', '<table><tr><td>cell'],
    ['the wrapper\'s end tag', 'a</marquee>b'],
  ])('falls back to one pass per text when %s swallows the texts after it', (_, swallowing) => {
    const texts = ['<p>before</p>', swallowing, '<p>after</p>', '<b>last</b>']
    expect(sanitizeEach(texts)).toEqual(texts.map(sanitizeHtml))
  })
})

describe('the document sanitiser', () => {
  it('keeps its own settings whatever the page\'s shared sanitiser is set to', () => {
    // Another part of the page fixes the shared sanitiser to plain HTML.
    DOMPurify.setConfig({ USE_PROFILES: { html: true } })
    try {
      const svg = '<svg><circle r="2"></circle></svg>'
      const math = '<math><mi>x</mi></math>'
      expect(sanitizeHtml(svg)).toBe(svg)
      expect(sanitizeEach([svg, math, '<p align="center">x</p>'])).toEqual([svg, math, '<p align="center">x</p>'])
    } finally {
      DOMPurify.clearConfig()
    }
  })
})
