// The continue card's facts of a document body: its plain text, first heading, counts and the
// excerpt that is shown.

export const EXCERPT_CHARS = 1600
const EXCERPT_CUT_AFTER = 1400
const HEADING_MAX = 40

// The readable text of a Markdown or HTML body, on one line.
export function plainText(body: string): string {
  let s = body
  if (/^\s*</.test(s)) {
    s = s.replace(/<(script|style)\b[\s\S]*?<\/\1\s*>/gi, ' ').replace(/<[^>]*>/g, ' ')
  }
  s = s
    .replace(/```[\s\S]*?```/g, ' ')
    .replace(/`[^`\n]*`/g, ' ')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, ' ')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    // Rules before bullets, or "---" would lose one dash as a bullet and stay.
    .replace(/^[ \t]*([-*_])(?:[ \t]*\1){2,}[ \t]*$/gm, ' ')
    .replace(/^ {0,3}(?:#{1,6}|>|[-*+]|\d+\.)[ \t]*/gm, '')
    .replace(/^\|.*\|[ \t]*$/gm, ' ')
    .replace(/[*_~]/g, '')
    .replace(/\s+/g, ' ')
  return s.trim()
}

const cut = (text: string, max: number) => Array.from(text).slice(0, max).join('')

// The first level-1 Markdown heading, else the first h1 element; null when there is neither.
export function firstHeading(body: string): string | null {
  const md = /^ {0,3}#[ \t]+(.+)$/m.exec(body)
  if (md) {
    const title = md[1].trim().replace(/[*_`]/g, '')
    if (title) return cut(title, HEADING_MAX)
  }
  const h1 = /<h1\b[^>]*>([\s\S]*?)<\/h1>/i.exec(body)
  if (h1) {
    const title = h1[1].replace(/<[^>]*>/g, '').trim()
    if (title) return cut(title, HEADING_MAX)
  }
  return null
}

export interface BodyFacts {
  plain: string
  excerpt: string
  heading: string | null
  chars: number
  words: number
  lines: number
}

export function bodyFacts(body: string): BodyFacts {
  const plain = plainText(body)
  return {
    plain,
    excerpt: shownExcerpt(cut(plain, EXCERPT_CHARS)),
    heading: firstHeading(body),
    chars: plain.replace(/\s/g, '').length,
    words: plain ? plain.split(/\s+/).filter(Boolean).length : 0,
    lines: body.split(/\r\n|\r|\n/).length,
  }
}

// Below 1,600 characters the whole text; else cut after the last sentence or word end beyond
// character 1,400, or at 1,600 when there is none.
export function shownExcerpt(text: string): string {
  if (text.length < EXCERPT_CHARS) return text
  const head = text.slice(0, EXCERPT_CHARS)
  let end = -1
  for (const mark of ['。', '；', '. ', ' ']) {
    const at = head.lastIndexOf(mark)
    if (at >= 0) end = Math.max(end, at + mark.length)
  }
  return end > EXCERPT_CUT_AFTER ? head.slice(0, end).trimEnd() : head
}

// Reading time in minutes at 400 a minute, at least one.
export const readMinutes = (count: number): number => Math.max(1, Math.round(count / 400))
