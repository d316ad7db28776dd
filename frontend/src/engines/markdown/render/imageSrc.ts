// Pictures of a Markdown document: relative addresses load from the document's folder through
// the local-file endpoint, resolved lexically against its folder (no ".." in the address).
import { resolveRelativePath } from '@/lib/paths'
import { convertFileSrc } from '@/shell'

let documentFolder = ''

// The folder of the document being shown ("" for none: relative pictures stay relative).
export function setDocumentFolder(folder: string): void {
  documentFolder = folder
}

const KEPT_AS_WRITTEN = /^(https?:|data:|asset:|blob:)/i

export function resolveImageSrc(src: string): string {
  const s = src.trim()
  if (!documentFolder || KEPT_AS_WRITTEN.test(s) || s.startsWith('/') || s.startsWith('#')) return src
  let rest = s.startsWith('./') ? s.slice(2) : s
  rest = rest.split('#')[0].split('?')[0]
  if (!rest) return src
  return convertFileSrc(resolveRelativePath(documentFolder, decodedPath(rest)))
}

// The renderer hands picture addresses percent-encoded (a Chinese file name arrives as %E5...);
// the file on disk has the decoded name. Malformed escapes are kept as written.
function decodedPath(path: string): string {
  try {
    return decodeURIComponent(path)
  } catch {
    return path
  }
}
