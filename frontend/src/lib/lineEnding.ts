// Line endings of a document. The editors work on LF text; a document keeps the ending it was
// read with and gets it back when saved, so a save changes only the lines that were edited.

export type LineEnding = '\n' | '\r\n' | '\r'

// The ending used by most lines (CRLF, lone CR, LF); LF for a text without line breaks and
// when LF ties with another ending.
export function detectLineEnding(text: string): LineEnding {
  let crlf = 0
  let cr = 0
  let lf = 0
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf++
        i++
      } else cr++
    } else if (c === 10) lf++
  }
  if (crlf > lf && crlf >= cr) return '\r\n'
  if (cr > lf && cr > crlf) return '\r'
  return '\n'
}

export function toLf(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text
}

// LF text written with `eol`; any CR left in the text is normalised first.
export function restoreLineEnding(text: string, eol: LineEnding): string {
  const lf = toLf(text)
  return eol === '\n' ? lf : lf.replace(/\n/g, eol)
}
