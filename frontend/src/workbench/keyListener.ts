// The main screen's one key listener: on the window in the capture phase, so it sees every key
// before the editing engines. It reads the moment's context, asks the key map for an action
// and runs the main screen's handler for it; a key without an action or handler passes on.
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'
import { resolveKey, type KeyAction, type KeyContext } from './keymap'

export type KeyHandlers = {
  [T in KeyAction['type']]?: (action: Extract<KeyAction, { type: T }>) => void
}

export interface KeyListenerOptions {
  handlers: KeyHandlers
  // Whether previous/next sibling file navigation applies to the active tab.
  siblingPossible?: () => boolean
}

const TEXT_PLACES = 'input, textarea, [contenteditable]:not([contenteditable="false"])'
const TYPING_PLACES = `${TEXT_PLACES}, select`
// Source editors of the Markdown and code engines.
const SOURCE_EDITORS = '.cm-editor, [data-tv-source]'
// Widgets that take the arrow keys themselves.
const ARROW_WIDGETS = ['tree', 'tablist', 'menu', 'menubar', 'listbox', 'dialog', 'toolbar', 'slider', 'radiogroup', 'grid']
  .map((role) => `[role="${role}"]`)
  .join(', ')
const DIALOG_MASKS = '.tv-dialog-mask, [data-tv-mask]'
const POPUPS = '.tv-menu, [data-tv-search-panel]'

function elementOf(target: EventTarget | null): Element | null {
  if (target instanceof Element) return target
  return target instanceof Node ? target.parentElement : null
}

export function keyContext(event: KeyboardEvent, siblingPossible: boolean): KeyContext {
  const target = elementOf(event.target)
  const focused = document.activeElement
  const dialogOpen = !!document.querySelector(DIALOG_MASKS)
  const tab = useTabsStore().activeTab
  return {
    sourceFocus: !!focused?.closest(SOURCE_EDITORS),
    typingTarget: !!target?.closest(TYPING_PLACES),
    textTarget: !!target?.closest(TEXT_PLACES),
    arrowWidgetTarget: !!target?.closest(ARROW_WIDGETS),
    activeKind: tab?.kind ?? null,
    mode: useEditorStore().mode,
    dialogOpen,
    modalOpen: dialogOpen || !!document.querySelector(POPUPS),
    siblingPossible,
  }
}

function run(handlers: KeyHandlers, action: KeyAction): boolean {
  const handler = handlers[action.type] as ((a: KeyAction) => void) | undefined
  if (!handler) return false
  handler(action)
  return true
}

// Returns the removal.
export function installKeyListener(options: KeyListenerOptions, target: Window = window): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = resolveKey(event, keyContext(event, options.siblingPossible?.() ?? false))
    if (action && run(options.handlers, action)) event.preventDefault()
  }
  target.addEventListener('keydown', onKey, true)
  return () => target.removeEventListener('keydown', onKey, true)
}
