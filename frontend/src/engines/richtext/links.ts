// What a click on a link of a rich-text document does in reading.

import { classifyLink } from '@/lib/linkAction'

// A rich-text document opens no mail client and no other document from a link: those are
// handed on as they are written.
export type QdLinkAction =
  | { kind: 'blocked' }
  | { kind: 'anchor'; id: string }
  | { kind: 'web'; url: string }
  | { kind: 'other'; href: string }

export function classifyQdLink(href: string | null | undefined): QdLinkAction {
  const action = classifyLink(href)
  if (action.kind === 'mail') return { kind: 'other', href: action.url }
  if (action.kind === 'doc') return { kind: 'other', href: action.target }
  return action
}
