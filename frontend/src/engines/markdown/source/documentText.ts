// The source editor's document joined into one string at most once per document state. The
// editor package asks for the whole text three times per change (twice in its change handler,
// once when the new value comes back as its model value), and joining a long document's lines
// costs more than the rest of a keystroke. A document state never changes, so its text can be
// kept with it.
import { Text } from '@codemirror/state'

const joined = new WeakMap<Text, string>()
let installed = false

export function joinDocumentsOnce(): void {
  if (installed) return
  installed = true
  const join = Text.prototype.toString
  Text.prototype.toString = function (this: Text): string {
    let text = joined.get(this)
    if (text === undefined) {
      text = join.call(this)
      joined.set(this, text)
    }
    return text
  }
}
