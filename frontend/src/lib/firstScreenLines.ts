// The lines of a Markdown document's first screen: more than a tall window shows, each marked
// when the source editor draws it as a heading (a line starting with one to six "#" and a space
// or nothing, outside fenced code), and a fence that opens with the language it names.
export interface FirstScreenLine {
  text: string
  heading: boolean
  // The first word of an opening fence's info string ("js" for "```js title"), else ''.
  fenceLanguage: string
}

const MAX_LINES = 150
const MAX_CHARS = 24_000
const HEADING_LINE = /^#{1,6}(\s|$)/
const FENCE = /^ {0,3}(`{3,}|~{3,})/

export function firstScreenLines(text: string): FirstScreenLine[] {
  const out: FirstScreenLine[] = []
  let fence = ''
  let at = 0
  while (at <= text.length && out.length < MAX_LINES && at < MAX_CHARS) {
    const end = text.indexOf('\n', at)
    const raw = text.slice(at, end < 0 ? text.length : end)
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw
    const found = FENCE.exec(line)
    const marker = found?.[1]
    let fenceLanguage = ''
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = ''
    } else if (found) {
      fence = found[1]
      fenceLanguage = line.slice(found[0].length).trimStart().split(/\s/, 1)[0]
    }
    out.push({ text: line, heading: !fence && !marker && HEADING_LINE.test(line), fenceLanguage })
    if (end < 0) break
    at = end + 1
  }
  return out
}
