// Keyboard walking of a list of rows, shared by the menus and the pickers' popups.
import type { Ref } from 'vue'

// The row that ArrowDown, ArrowUp, Home or End moves to from row `at` (-1 when none is current yet)
// in a list of `count` rows: the arrows wrap, and rows `usable` refuses are passed over. -1 when no
// row is usable; null for any other key.
export function listTarget(
  key: string,
  at: number,
  count: number,
  usable: (index: number) => boolean = () => true,
): number | null {
  let from: number
  let step: 1 | -1
  if (key === 'ArrowDown') [from, step] = [at < 0 ? -1 : at, 1]
  else if (key === 'ArrowUp') [from, step] = [at < 0 ? count : at, -1]
  else if (key === 'Home') [from, step] = [-1, 1]
  else if (key === 'End') [from, step] = [count, -1]
  else return null
  for (let n = 1; n <= count; n++) {
    const row = (((from + step * n) % count) + count) % count
    if (usable(row)) return row
  }
  return -1
}

export interface PickerKeys {
  // The highlighted row and how many rows there are.
  highlight: Ref<number>
  count: () => number
  // After the highlight moved (to bring it into view).
  moved: () => void
  choose: () => void
  // Tab: the popup closes and the focus goes on with the key.
  leave: () => void
  // Whether Home, End and Space are the list's: not when the keys go to a search field.
  listOwnsKeys: boolean
}

// The key handler of a picker's popup: arrows (and Home/End) move the highlight, Enter (and Space)
// chooses it, Tab leaves. Escape and presses outside are the popup's own.
export function pickerKeyHandler(keys: PickerKeys): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.isComposing) return
    const key = event.key
    if (key === 'Tab') {
      keys.leave()
      return
    }
    if (key === 'Enter' || (key === ' ' && keys.listOwnsKeys)) keys.choose()
    else {
      if (!keys.listOwnsKeys && (key === 'Home' || key === 'End')) return
      const to = listTarget(key, keys.highlight.value, keys.count())
      if (to === null) return
      if (to >= 0) {
        keys.highlight.value = to
        keys.moved()
      }
    }
    event.preventDefault()
  }
}
