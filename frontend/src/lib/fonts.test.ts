import { describe, expect, it } from 'vitest'
import { APP_FONT_STACK, WINDOW_FONT_STACK, normalizeFontInput, primaryFontName, quoteFontFamily, resolveFontFamily } from './fonts'

describe('font helpers', () => {
  it.each([
    ['Fira Code', "'Fira Code'"],
    ["Tom's Hand", "'Tom\\'s Hand'"],
    ['Back\\slash', "'Back\\\\slash'"],
  ])('quoteFontFamily %j', (name, quoted) => {
    expect(quoteFontFamily(name)).toBe(quoted)
  })

  it.each([
    ["'Tom\\'s Hand', serif", "Tom's Hand"],
    ['"Noto Sans CJK SC", sans-serif', 'Noto Sans CJK SC'],
    ['  Consolas  ', 'Consolas'],
    [APP_FONT_STACK, 'Geist Variable'],
  ])('primaryFontName %j', (stack, name) => {
    expect(primaryFontName(stack)).toBe(name)
  })

  it('primaryFontName reads back what quoteFontFamily wrote', () => {
    expect(primaryFontName(`${quoteFontFamily("It's")}, serif`)).toBe("It's")
  })

  it.each([
    ['  Fira Code  ', `'Fira Code', ${APP_FONT_STACK}`],
    ['   ', ''],
    ['Menlo, monospace', 'Menlo, monospace'],
    ["'Menlo'", "'Menlo'"],
    ['"Menlo"', '"Menlo"'],
  ])('normalizeFontInput %j', (typed, css) => {
    expect(normalizeFontInput(typed)).toBe(css)
  })

  it.each([
    [' Consolas ', { css: 'Consolas', custom: true }],
    [' \t', { css: WINDOW_FONT_STACK, custom: false }],
  ])('resolveFontFamily %j', (value, resolved) => {
    expect(resolveFontFamily(value)).toEqual(resolved)
  })
})
