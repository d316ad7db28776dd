// Font stacks and the conversions between a typed family name, a CSS font-family list and its first family.

export const APP_FONT_STACK =
  "'Geist Variable', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', 'Segoe UI', system-ui, sans-serif"
export const SYSTEM_FONT_STACK = "system-ui, -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif"

// The window's own text when no font is set: only families a Linux system resolves, since each name
// it lacks costs a font lookup per size and weight (the families of APP_FONT_STACK before system-ui
// are never found there, so this draws the same glyphs).
export const WINDOW_FONT_STACK = 'system-ui, sans-serif'

// A family name as a single-quoted CSS string.
export function quoteFontFamily(name: string): string {
  return `'${name.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`
}

export function fontStackFor(name: string): string {
  return `${quoteFontFamily(name)}, ${APP_FONT_STACK}`
}

// The first family of a stack, without its quotes.
export function primaryFontName(stack: string): string {
  const comma = stack.indexOf(',')
  let name = (comma < 0 ? stack : stack.slice(0, comma)).trim()
  name = name.replace(/^['"]/, '').replace(/['"]$/, '')
  return name.replace(/\\'/g, "'")
}

// Typed text: empty stays empty, a text that looks like a stack is kept, a bare name gets the fallback stack.
export function normalizeFontInput(text: string): string {
  const trimmed = text.trim()
  if (trimmed === '') return ''
  if (/[,'"]/.test(trimmed)) return trimmed
  return fontStackFor(trimmed)
}

export interface ResolvedFont {
  css: string
  custom: boolean
}

export function resolveFontFamily(fontFamily: string): ResolvedFont {
  const css = fontFamily.trim()
  return css ? { css, custom: true } : { css: WINDOW_FONT_STACK, custom: false }
}
