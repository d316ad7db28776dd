// What a click on a link of a rich-text document does in reading, and the extension a picture
// is stored with.

export type QdLinkAction =
  | { kind: 'blocked' }
  | { kind: 'anchor'; id: string }
  | { kind: 'web'; url: string }
  | { kind: 'other'; href: string }

export function classifyQdLink(href: string | null | undefined): QdLinkAction {
  const raw = (href ?? '').trim()
  const lower = raw.toLowerCase()
  if (!raw || lower.startsWith('javascript:')) return { kind: 'blocked' }
  if (raw.startsWith('#')) {
    if (raw.length === 1) return { kind: 'blocked' }
    let id = raw.slice(1)
    try {
      id = decodeURIComponent(id)
    } catch {
      // A malformed escape keeps the name as written.
    }
    return { kind: 'anchor', id }
  }
  if (lower.startsWith('http://') || lower.startsWith('https://')) return { kind: 'web', url: raw }
  return { kind: 'other', href: raw }
}

// The text after the last dot of the name, lowercased; a name without a dot gives the whole
// name, which the host then refuses as an unsupported format.
export function pictureExtension(name: string): string {
  const dot = name.lastIndexOf('.')
  return (dot >= 0 ? name.slice(dot + 1) : name).toLowerCase()
}
