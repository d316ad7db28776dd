// A new or newly opened document takes the keyboard focus: its editor (with the caret) or, for a
// rendered view or a preview, its pane. Engines load and build their editors after the tab shows,
// so the focus is tried on each frame until it lands, and given up when the active tab changes,
// when the user puts the focus somewhere else meanwhile, or after 10 s.
import { activeEngine } from '@/engineApi/activeEngine'
import { isPreviewKind, useTabsStore } from '@/stores/tabs'
import { holdKeys } from './keyHolder'

const ENGINE_PANE = '.tv-engine-host'
const PREVIEW_PANE = '.tv-preview-host'
const SIDEBAR = '[data-tv-region="sidebar"]'
const LIMIT_MS = 10000

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))

// Hidden panes (another kind's engine, a hidden source) are hidden by an inline display rule.
const shown = (el: Element) => !el.closest('[hidden], [style*="display: none"]')

// The focus is in the shown pane of the active document.
function landed(pane: HTMLElement | null): boolean {
  const focused = document.activeElement
  return !!pane && !!focused && pane.contains(focused) && shown(focused)
}

export interface FocusOptions {
  // A new document: keys typed before its editor can take them (its engine may still be loading)
  // wait in a stand-in and go to the editor once the focus lands there.
  holdKeys?: boolean
}

export async function focusDocument(tabId: string, options: FocusOptions = {}): Promise<boolean> {
  const tabs = useTabsStore()
  const before = document.activeElement
  const holder = options.holdKeys ? holdKeys() : null
  const deadline = performance.now() + LIMIT_MS
  const paneOf = () => document.querySelector<HTMLElement>(tabs.activeTab && isPreviewKind(tabs.activeTab.kind) ? PREVIEW_PANE : ENGINE_PANE)
  // The held keys go to the editor as the focus lands there, before any key typed after them.
  const handOver = () => {
    const held = holder?.take()
    if (held) activeEngine()?.insert(held)
  }
  const onFocusIn = () => {
    if (tabs.activeTab?.id === tabId && landed(paneOf())) handOver()
  }
  if (holder) document.addEventListener('focusin', onFocusIn)
  try {
    while (performance.now() < deadline) {
      await nextFrame()
      const tab = tabs.activeTab
      if (tab?.id !== tabId) return false
      const preview = isPreviewKind(tab.kind)
      const pane = paneOf()
      if (landed(pane)) {
        handOver()
        return true
      }
      const focused = document.activeElement
      if (focused !== before && focused !== holder?.field && focused !== document.body && !pane?.contains(focused)) return false
      if (preview) pane?.focus({ preventScroll: true })
      else activeEngine()?.focusEditor()
    }
    return false
  } finally {
    if (holder) document.removeEventListener('focusin', onFocusIn)
    holder?.remove()
  }
}

// Where the document's keys are: in one of its panes.
const inDocument = (el: Element) => !!el.closest(`${ENGINE_PANE}, ${PREVIEW_PANE}`)

// A view change takes the keys from the document only by hiding the element that holds them (the
// editor as the reading view shows, the reading pane as the editor does); then the view it shows
// takes them. Focus anywhere else (a preview's frame, the tree, a field) stays where it is.
export async function keepKeysThroughViewChange(tabId: string): Promise<void> {
  const before = document.activeElement
  if (!before || !inDocument(before)) return
  await nextFrame()
  const focused = document.activeElement
  const dropped = !focused || focused === document.body || (focused === before && !(before.isConnected && shown(before)))
  if (dropped) await focusDocument(tabId)
}

// The sidebar's file tree holds the keys (a click on one of its rows gives them to it).
export function treeHoldsKeys(): boolean {
  return !!document.activeElement?.closest(SIDEBAR)
}
