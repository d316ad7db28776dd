// Tidies Markdown source: trailing blanks, one space after heading marks, "-" bullets, single
// blank lines, one final line end. Fenced blocks are kept as written.

const FENCE = /^\s*(```|~~~)/
const HEADING = /^(#{1,6})\s*/
const BULLET = /^(\s*)[*+](?=\s)/

export function beautifyMarkdown(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').split('\n')
  const out: string[] = []
  let inFence = false
  let lastBlank = false
  for (const raw of lines) {
    if (FENCE.test(raw)) {
      inFence = !inFence
      out.push(raw.trimEnd())
      lastBlank = false
      continue
    }
    if (inFence) {
      out.push(raw)
      continue
    }
    let line = raw.trimEnd()
    if (HEADING.test(line)) line = line.replace(HEADING, '$1 ').trimEnd()
    line = line.replace(BULLET, '$1-')
    if (line === '') {
      if (!lastBlank) out.push('')
      lastBlank = true
      continue
    }
    out.push(line)
    lastBlank = false
  }
  while (out.length > 0 && out[out.length - 1] === '') out.pop()
  return out.length === 0 ? '' : out.join('\n') + '\n'
}
