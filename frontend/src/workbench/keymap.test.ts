import { describe, expect, it } from 'vitest'
import { resolveKey, type KeyAction, type KeyContext, type KeyPress } from './keymap'

const ctx = (fields: Partial<KeyContext> = {}): KeyContext => ({
  sourceFocus: false,
  typingTarget: false,
  textTarget: false,
  arrowWidgetTarget: false,
  activeKind: 'md',
  mode: 'split',
  dialogOpen: false,
  modalOpen: false,
  siblingPossible: false,
  ...fields,
})

// "Ctrl+Shift+KeyB" style: modifiers, then a code (KeyX, DigitN, F5, …) or a bare key.
function press(combo: string, key?: string): KeyPress {
  const parts = combo.split('+')
  const last = parts[parts.length - 1]
  const shift = parts.includes('Shift')
  let derived = last
  if (/^Key[A-Z]$/.test(last)) derived = shift ? last.slice(3) : last.slice(3).toLowerCase()
  else if (/^Digit\d$/.test(last)) derived = last.slice(5)
  else if (last === 'Equal') derived = '='
  else if (last === 'Minus') derived = '-'
  return {
    key: key ?? derived,
    code: last,
    ctrlKey: parts.includes('Ctrl'),
    metaKey: parts.includes('Meta'),
    altKey: parts.includes('Alt'),
    shiftKey: shift,
    isComposing: false,
    defaultPrevented: false,
  }
}

const SOURCE = { sourceFocus: true }
const cases: Array<[string, KeyPress, Partial<KeyContext>, KeyAction | null]> = [
  // Format keys in a Markdown tab, with and without source focus.
  ['Ctrl+B in the preview', press('Ctrl+KeyB'), {}, { type: 'format', id: 'bold' }],
  ['Ctrl+B with source focus is the editor’s', press('Ctrl+KeyB'), SOURCE, null],
  ['Cmd+I counts as Ctrl', press('Meta+KeyI'), {}, { type: 'format', id: 'italic' }],
  ['Ctrl+K even with source focus', press('Ctrl+KeyK'), SOURCE, { type: 'format', id: 'link' }],
  ['Ctrl+3 heading', press('Ctrl+Digit3'), {}, { type: 'format', id: 'h3' }],
  ['Ctrl+3 with source focus', press('Ctrl+Digit3'), SOURCE, null],
  ['Ctrl+7 is no heading', press('Ctrl+Digit7'), {}, null],
  ['Ctrl+Shift+C code block', press('Ctrl+Shift+KeyC'), {}, { type: 'format', id: 'codeBlock' }],
  ['Ctrl+Shift+C with source focus', press('Ctrl+Shift+KeyC'), SOURCE, null],
  ['Ctrl+Shift+I image even with source focus', press('Ctrl+Shift+KeyI'), SOURCE, { type: 'format', id: 'image' }],
  ['Ctrl+B in a rich-text tab', press('Ctrl+KeyB'), { activeKind: 'qd' }, null],
  ['Ctrl+B in a code tab', press('Ctrl+KeyB'), { activeKind: 'code' }, null],
  ['Ctrl+K in an html tab', press('Ctrl+KeyK'), { activeKind: 'html' }, null],
  ['Ctrl+B in a preview goes to the gate', press('Ctrl+KeyB'), { activeKind: 'pdf' }, { type: 'format', id: 'bold' }],
  // Alt picks the view by the physical key, whatever the layout types.
  ['Alt+E', press('Alt+KeyE'), {}, { type: 'mode', mode: 'edit' }],
  ['Alt+W on a layout typing another character', press('Alt+KeyW', '∑'), {}, { type: 'mode', mode: 'split' }],
  ['Alt+R in a code tab (setViewMode decides)', press('Alt+KeyR'), { activeKind: 'code' }, { type: 'mode', mode: 'read' }],
  ['Alt+X is not handled', press('Alt+KeyX'), {}, null],
  ['Ctrl+Alt+E is not a view key', press('Ctrl+Alt+KeyE'), {}, null],
  // Function keys and Shift+F.
  ['F5', press('F5'), {}, { type: 'reloadPage' }],
  ['Shift+F5', press('Shift+F5'), {}, null],
  ['F1', press('F1'), {}, { type: 'settings' }],
  ['F2', press('F2'), {}, { type: 'rename' }],
  ['F11', press('F11'), {}, { type: 'pageFullscreen' }],
  ['Shift+F outside text', press('Shift+KeyF'), {}, { type: 'treeFilter' }],
  ['Shift+F in a text field types', press('Shift+KeyF'), { textTarget: true, typingTarget: true }, null],
  ['Shift+F with source focus types', press('Shift+KeyF'), SOURCE, null],
  ['a bare letter passes', press('KeyF'), {}, null],
  // The command keys.
  ['Ctrl+S in split with preview focus', press('Ctrl+KeyS'), {}, { type: 'save' }],
  ['Ctrl+S in edit with source focus is the engine’s', press('Ctrl+KeyS'), { mode: 'edit', sourceFocus: true }, null],
  ['Ctrl+Shift+S saves too', press('Ctrl+Shift+KeyS'), {}, { type: 'save' }],
  ['Ctrl+Shift+S with source focus is the editor’s strikethrough', press('Ctrl+Shift+KeyS'), { mode: 'split', sourceFocus: true }, null],
  ['Ctrl+W', press('Ctrl+KeyW'), {}, { type: 'closeTab' }],
  ['Ctrl+Shift+W', press('Ctrl+Shift+KeyW'), {}, { type: 'closeAll' }],
  ['Ctrl+N', press('Ctrl+KeyN'), {}, { type: 'newDocument' }],
  ['Ctrl+O', press('Ctrl+KeyO'), {}, { type: 'openFile' }],
  ['Ctrl+F', press('Ctrl+KeyF'), SOURCE, { type: 'find' }],
  ['Ctrl+Shift+F', press('Ctrl+Shift+KeyF'), {}, { type: 'beautify' }],
  ['Ctrl+Alt+F', press('Ctrl+Alt+KeyF'), {}, null],
  ['Ctrl+P', press('Ctrl+KeyP'), {}, { type: 'searchAll' }],
  ['Ctrl+Shift+N', press('Ctrl+Shift+KeyN'), {}, { type: 'newWorkspace' }],
  ['Ctrl+Shift+N under a dialog mask', press('Ctrl+Shift+KeyN'), { dialogOpen: true }, null],
  ['Ctrl+Shift+O', press('Ctrl+Shift+KeyO'), {}, { type: 'openWorkspace' }],
  ['Ctrl+Shift+M', press('Ctrl+Shift+KeyM'), {}, { type: 'importWord', kind: 'md' }],
  ['Ctrl+Shift+H', press('Ctrl+Shift+KeyH'), {}, { type: 'importWord', kind: 'qd' }],
  ['Ctrl+=', press('Ctrl+Equal'), {}, { type: 'fontSize', step: 0.5 }],
  ['Ctrl+numpad +', press('Ctrl+NumpadAdd', '+'), {}, { type: 'fontSize', step: 0.5 }],
  ['Ctrl+-', press('Ctrl+Minus'), { activeKind: 'qd' }, { type: 'fontSize', step: -0.5 }],
  ['Ctrl+0', press('Ctrl+Digit0'), {}, { type: 'fontSize', step: 0 }],
  ['Ctrl+numpad 0', press('Ctrl+Numpad0', '0'), {}, { type: 'fontSize', step: 0 }],
  ['Ctrl+Tab', press('Ctrl+Tab'), {}, { type: 'toggleSidebar' }],
  ['Ctrl+Shift+Tab', press('Ctrl+Shift+Tab'), {}, { type: 'toggleSidebar' }],
  ['Ctrl+Q is not handled', press('Ctrl+KeyQ'), {}, null],
  // Bare arrows step through sibling files only when nothing else wants them.
  ['Right with sibling navigation', press('ArrowRight'), { siblingPossible: true, mode: 'read' }, { type: 'sibling', step: 1 }],
  ['Left with sibling navigation', press('ArrowLeft'), { siblingPossible: true }, { type: 'sibling', step: -1 }],
  ['Right in a text field', press('ArrowRight'), { siblingPossible: true, typingTarget: true }, null],
  ['Right with source focus', press('ArrowRight'), { siblingPossible: true, sourceFocus: true }, null],
  ['Right under a menu', press('ArrowRight'), { siblingPossible: true, modalOpen: true }, null],
  ['Right in the file tree or the tab strip', press('ArrowRight'), { siblingPossible: true, arrowWidgetTarget: true }, null],
  ['Right without sibling navigation', press('ArrowRight'), {}, null],
]

describe('resolveKey', () => {
  it.each(cases)('%s', (_name, keyPress, fields, want) => {
    expect(resolveKey(keyPress, ctx(fields))).toEqual(want)
  })

  it('an arrow already handled or during composition passes', () => {
    const sibling = ctx({ siblingPossible: true })
    expect(resolveKey({ ...press('ArrowRight'), defaultPrevented: true }, sibling)).toBeNull()
    expect(resolveKey({ ...press('ArrowRight'), isComposing: true }, sibling)).toBeNull()
  })
})
