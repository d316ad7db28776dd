// The application's keyboard map: which action a key press asks for, given where the focus
// is and what is open. The main screen runs the action; keys that map to nothing pass on.
import type { DocKind, ViewMode } from '@/stores/tabs'

export type FormatId = 'bold' | 'italic' | 'link' | 'image' | 'codeBlock' | 'h1' | 'h2' | 'h3' | 'h4' | 'h5' | 'h6'

export type KeyAction =
  | { type: 'sibling'; step: -1 | 1 }
  | { type: 'toggleSidebar' }
  | { type: 'mode'; mode: ViewMode }
  | { type: 'reloadPage' }
  | { type: 'settings' }
  | { type: 'rename' }
  | { type: 'pageFullscreen' }
  | { type: 'treeFilter' }
  | { type: 'format'; id: FormatId }
  | { type: 'newWorkspace' }
  | { type: 'openWorkspace' }
  | { type: 'importWord'; kind: 'md' | 'qd' }
  | { type: 'save' }
  | { type: 'closeTab' }
  | { type: 'closeAll' }
  | { type: 'newDocument' }
  | { type: 'openFile' }
  | { type: 'beautify' }
  | { type: 'find' }
  | { type: 'searchAll' }
  | { type: 'fontSize'; step: 0.5 | -0.5 | 0 }

// What the key map needs to know about the moment of the key press.
export interface KeyContext {
  // A source editor of the Markdown or code engine has the keyboard focus.
  sourceFocus: boolean
  // The key's target is a text field, text area, selection list or editable element.
  typingTarget: boolean
  // The same without selection lists (the rule of Shift+F).
  textTarget: boolean
  // The key's target lies in a widget that walks with the arrow keys itself (the file tree, the
  // tab strip, a menu, a list, a dialog): the arrows are its own.
  arrowWidgetTarget: boolean
  activeKind: DocKind | null
  mode: ViewMode
  // A dialog's mask is open.
  dialogOpen: boolean
  // A dialog, the search panel or a popup menu is open (bare arrows are left alone then).
  modalOpen: boolean
  // Sibling-file navigation applies to the active tab.
  siblingPossible: boolean
}

export interface KeyPress {
  key: string
  code: string
  ctrlKey: boolean
  metaKey: boolean
  altKey: boolean
  shiftKey: boolean
  isComposing: boolean
  defaultPrevented: boolean
}

// Editable kinds whose engines take format keys themselves.
const OWN_FORMAT_KINDS: ReadonlySet<string> = new Set(['qd', 'code', 'html', 'svg', 'text'])

const HEADINGS: Record<string, FormatId> = { '1': 'h1', '2': 'h2', '3': 'h3', '4': 'h4', '5': 'h5', '6': 'h6' }

// The physical key's letter for KeyA to KeyZ, else the character, lower-cased.
function letterOf(press: KeyPress): string {
  return /^Key[A-Z]$/.test(press.code) ? press.code.slice(3).toLowerCase() : press.key.toLowerCase()
}

function digitOf(press: KeyPress): string {
  return /^Digit[0-9]$/.test(press.code) ? press.code.slice(5) : press.key
}

function formatFor(press: KeyPress, ctx: KeyContext): FormatId | null {
  if (ctx.activeKind !== null && OWN_FORMAT_KINDS.has(ctx.activeKind)) return null
  const key = press.key.toLowerCase()
  if (press.shiftKey) {
    if (key === 'c') return ctx.sourceFocus ? null : 'codeBlock'
    if (key === 'i') return 'image'
    return null
  }
  if (key === 'k') return 'link'
  if (ctx.sourceFocus) return null
  if (key === 'b') return 'bold'
  if (key === 'i') return 'italic'
  return HEADINGS[digitOf(press)] ?? null
}

function withCommandKey(press: KeyPress, ctx: KeyContext): KeyAction | null {
  const format = formatFor(press, ctx)
  if (format) return { type: 'format', id: format }

  const key = press.key.toLowerCase()
  if (press.shiftKey && !press.altKey) {
    const dialogKey: Record<string, KeyAction> = {
      n: { type: 'newWorkspace' },
      o: { type: 'openWorkspace' },
      m: { type: 'importWord', kind: 'md' },
      h: { type: 'importWord', kind: 'qd' },
    }
    if (dialogKey[key]) return ctx.dialogOpen ? null : dialogKey[key]
  }
  switch (key) {
    case 's':
      // With the source focused, Ctrl+Shift+S is the editor's strikethrough, as its tooltip says.
      if (press.shiftKey && ctx.sourceFocus) return null
      return ctx.mode === 'edit' && ctx.sourceFocus ? null : { type: 'save' }
    case 'w':
      return { type: press.shiftKey ? 'closeAll' : 'closeTab' }
    case 'n':
      return { type: 'newDocument' }
    case 'o':
      return { type: 'openFile' }
    case 'f':
      if (press.altKey) return null
      return { type: press.shiftKey ? 'beautify' : 'find' }
    case 'p':
      return { type: 'searchAll' }
  }
  if (press.code === 'Equal' || press.code === 'NumpadAdd') return { type: 'fontSize', step: 0.5 }
  if (press.code === 'Minus' || press.code === 'NumpadSubtract') return { type: 'fontSize', step: -0.5 }
  if (press.code === 'Digit0' || press.code === 'Numpad0') return { type: 'fontSize', step: 0 }
  return null
}

function withoutCommandKey(press: KeyPress, ctx: KeyContext): KeyAction | null {
  switch (press.key) {
    case 'F5':
      return press.altKey || press.shiftKey ? null : { type: 'reloadPage' }
    case 'F1':
      return { type: 'settings' }
    case 'F2':
      return { type: 'rename' }
    case 'F11':
      return { type: 'pageFullscreen' }
  }
  if (press.shiftKey && !press.altKey && press.code === 'KeyF') {
    return ctx.sourceFocus || ctx.textTarget ? null : { type: 'treeFilter' }
  }
  return null
}

export function resolveKey(press: KeyPress, ctx: KeyContext): KeyAction | null {
  const command = press.ctrlKey || press.metaKey
  if (press.key === 'ArrowLeft' || press.key === 'ArrowRight') {
    const bare = !command && !press.altKey && !press.shiftKey && !press.defaultPrevented && !press.isComposing
    if (bare && ctx.siblingPossible && !ctx.sourceFocus && !ctx.typingTarget && !ctx.arrowWidgetTarget && !ctx.modalOpen) {
      return { type: 'sibling', step: press.key === 'ArrowLeft' ? -1 : 1 }
    }
    if (bare) return null
  }
  if (command && press.key === 'Tab' && !press.altKey) return { type: 'toggleSidebar' }
  if (press.altKey && !command) {
    const mode = ({ e: 'edit', w: 'split', r: 'read' } as const)[letterOf(press) as 'e' | 'w' | 'r']
    return mode ? { type: 'mode', mode } : null
  }
  return command ? withCommandKey(press, ctx) : withoutCommandKey(press, ctx)
}
