// What a click on a link of a rendered document does, read from its href.

export type LinkAction =
  | { kind: 'blocked' }
  | { kind: 'anchor'; id: string }
  | { kind: 'mail'; url: string }
  | { kind: 'web'; url: string }
  | { kind: 'doc'; target: string }
  | { kind: 'other'; href: string }

export function classifyLink(href: string | null | undefined): LinkAction {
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
  if (lower.startsWith('mailto:')) return { kind: 'mail', url: raw }
  if (lower.startsWith('http://') || lower.startsWith('https://')) return { kind: 'web', url: raw }
  // A drive-letter path, or no scheme at all: another document.
  if (/^[a-z]:[\\/]/i.test(raw) || !/^[a-z][a-z0-9+.-]*:/i.test(raw)) return { kind: 'doc', target: raw }
  return { kind: 'other', href: raw }
}
