// Parsing a long document's HTML without holding the page: the parser of a document of its own
// is fed the text in pieces (its tokenizer carries a tag or an entity cut in two over to the
// next piece, so the tree is the one a single parse makes), the page given a turn whenever
// `pace` says its slice is used up.
import type { Pace } from './pace'

export const PARSE_PIECE_CHARS = 32 * 1024

// Whether this engine's parser takes a document's text in pieces (some test environments start
// the document again with each piece).
function parsesInPieces(): boolean {
  const probe = document.implementation.createHTMLDocument('')
  probe.open()
  probe.write('<p id="a')
  probe.write('">')
  probe.close()
  return probe.getElementById('a') !== null
}

let inPieces: boolean | undefined

export async function parseInPieces(html: string, pace: Pace): Promise<Document> {
  inPieces ??= parsesInPieces()
  if (!inPieces || html.length <= PARSE_PIECE_CHARS) return new DOMParser().parseFromString(html, 'text/html')
  const parsed = document.implementation.createHTMLDocument('')
  parsed.open()
  for (let at = 0; at < html.length; ) {
    if (pace.due()) await pace.pause()
    let end = Math.min(html.length, at + PARSE_PIECE_CHARS)
    // A character outside the basic plane stays whole.
    if (/[\ud800-\udbff]/.test(html[end - 1] ?? '')) end++
    parsed.write(html.slice(at, end))
    at = end
  }
  parsed.close()
  return parsed
}
