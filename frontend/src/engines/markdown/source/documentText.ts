// The source editor's document joined into one string at most once per document state. The
// editor package asks for the whole text three times per change (twice in its change handler,
// once when the new value comes back as its model value), and joining a long document's lines
// costs more than the rest of a keystroke. A document state never changes, so its text can be
// kept with it; and the text of an edited state follows from the one before it.
import { StateField, Text, type ChangeSet, type Extension } from '@codemirror/state'

const joined = new WeakMap<Text, string>()
let installed = false

// All lines joined in one pass: the package's own join adds the text piece by piece, and its
// pieces are copied once more when the result is first read (about twice the time at 4 MB).
const joinLines = (doc: Text): string => doc.toJSON().join('\n')

export function joinDocumentsOnce(): void {
  if (installed) return
  installed = true
  Text.prototype.toString = function (this: Text): string {
    let text = joined.get(this)
    if (text === undefined) {
      text = joinLines(this)
      joined.set(this, text)
    }
    return text
  }
}

// The text after `changes` from the text before them: the unchanged stretches are taken as they
// are, only the inserted text is joined.
function applyChanges(before: string, changes: ChangeSet): string {
  let text = ''
  let pos = 0
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    text += before.slice(pos, fromA) + inserted.toString()
    pos = toA
  })
  return text + before.slice(pos)
}

// Keeps the joined text of each new document state of an editor whose previous text was joined.
export const followDocumentText: Extension = StateField.define<null>({
  create: () => null,
  update(value, tr) {
    if (tr.docChanged && !joined.has(tr.newDoc)) {
      const before = joined.get(tr.startState.doc)
      if (before !== undefined) joined.set(tr.newDoc, applyChanges(before, tr.changes))
    }
    return value
  },
})
