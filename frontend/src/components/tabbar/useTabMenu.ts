// The tab menu (copy the name, rename, reload, fullscreen, the closes) and the rename and reload
// dialogs it opens.
import { computed, ref } from 'vue'
import { useI18n } from '@/i18n'
import { copyText } from '@/lib/clipboard'
import { toIpcError } from '@/native'
import { useToastsStore } from '@/stores/toasts'
import { isPreviewKind, useTabsStore, type DocumentTab } from '@/stores/tabs'
import { MENU_SEP, type MenuAction, type MenuItem, type MenuPoint } from '@/ui/menuItem'
import { renameFile } from '@/workbench/renameFile'

export interface TabMenuCalls {
  close: (tabId: string) => void
  closeBatch: (tabIds: string[]) => void
  fullscreen: (tabId: string) => void
  reloaded: () => void
  // Before the menu opens (the overflow menu closes).
  beforeMenu: () => void
}

type TabMenuRun = (tab: DocumentTab, index: number) => void

export function useTabMenu(calls: TabMenuCalls) {
  const { t } = useI18n()
  const tabs = useTabsStore()

  const menuAt = ref<MenuPoint | null>(null)
  const menuTabId = ref<string | null>(null)
  const menuTab = computed(() => tabs.tabs.find((t) => t.id === menuTabId.value))

  const ids = (list: DocumentTab[]) => list.map((t) => t.id)

  const menuItems = computed<MenuItem<TabMenuRun>[]>(() => {
    const tab = menuTab.value
    if (!tab) return []
    const index = tabs.tabs.findIndex((t) => t.id === tab.id)
    const count = tabs.tabs.length
    const item = (id: string, label: string, action: TabMenuRun, extra: Partial<MenuAction<TabMenuRun>> = {}) =>
      ({ kind: 'item', id, label, action, ...extra }) as const
    const items: MenuItem<TabMenuRun>[] = [
      item('copy', t('tabbar.copyName'), (x) => void copyName(x)),
      item('rename', t('tabbar.renameTitle'), (x) => openRename(x), { shortcut: 'F2', disabled: !tab.path }),
      MENU_SEP,
      item('reload', t('tabbar.reload'), (x) => reloadAsk(x), { disabled: !tab.path }),
    ]
    if (!isPreviewKind(tab.kind)) {
      items.push(item('fullscreen', t('tabbar.fullscreen'), (x) => calls.fullscreen(x.id), { shortcut: 'F11' }))
    }
    items.push(
      item('close', t('tabbar.closeTab'), (x) => calls.close(x.id), { shortcut: 'Ctrl+W' }),
      item('closeLeft', t('tabbar.closeLeft'), (_, i) => calls.closeBatch(ids(tabs.tabs.slice(0, i))), { disabled: index === 0 }),
      item('closeRight', t('tabbar.closeRight'), (_, i) => calls.closeBatch(ids(tabs.tabs.slice(i + 1))), {
        disabled: index >= count - 1,
      }),
      item('closeOthers', t('tabbar.closeOthers'), (x) => calls.closeBatch(ids(tabs.tabs.filter((o) => o.id !== x.id))), {
        disabled: count < 2,
      }),
      item('closeAll', t('tabbar.closeAll'), () => calls.closeBatch(ids(tabs.tabs)), { shortcut: 'Ctrl+Shift+W', danger: true }),
    )
    return items
  })

  function closeMenu(): void {
    menuAt.value = null
  }

  function onContextMenu(event: MouseEvent, tab: DocumentTab): void {
    event.preventDefault()
    calls.beforeMenu()
    menuTabId.value = tab.id
    menuAt.value = { x: event.clientX, y: event.clientY }
  }

  function runItem(item: MenuAction<TabMenuRun>): void {
    const tab = menuTab.value
    closeMenu()
    if (!tab) return
    item.action(
      tab,
      tabs.tabs.findIndex((t) => t.id === tab.id),
    )
  }

  async function copyName(tab: DocumentTab): Promise<void> {
    const copied = await copyText(tab.title)
    useToastsStore().showToast(copied ? t('tabbar.copied') : t('tabbar.copyFail'), copied ? 'success' : 'error')
  }

  // ---- Rename --------------------------------------------------------------------------------

  const rename = ref({ visible: false, value: '', path: '' })
  const renameError = ref('')

  function openRename(tab: DocumentTab): void {
    if (!tab.path) return
    renameError.value = ''
    rename.value = { visible: true, value: tab.title, path: tab.path }
  }

  async function confirmRename(value: string): Promise<void> {
    const name = value.trim()
    if (!name) return
    try {
      await renameFile(rename.value.path, name)
      rename.value = { visible: false, value: '', path: '' }
      renameError.value = ''
    } catch (e) {
      renameError.value = toIpcError(e).message
    }
  }

  function cancelRename(): void {
    rename.value = { visible: false, value: '', path: '' }
    renameError.value = ''
  }

  // ---- Reload --------------------------------------------------------------------------------

  const reloadConfirm = ref<{ visible: boolean; tabId: string | null }>({ visible: false, tabId: null })

  function reloadAsk(tab: DocumentTab): void {
    if (!tab.path) return
    if (tab.isDirty) reloadConfirm.value = { visible: true, tabId: tab.id }
    else void reloadNow(tab.id)
  }

  async function reloadNow(tabId: string): Promise<void> {
    try {
      await tabs.reloadTab(tabId)
      calls.reloaded()
      useToastsStore().showToast(t('tabbar.reloaded'), 'success')
    } catch (e) {
      useToastsStore().showToast(toIpcError(e).message, 'error')
    }
  }

  function confirmReload(): void {
    const id = reloadConfirm.value.tabId
    reloadConfirm.value = { visible: false, tabId: null }
    if (id && tabs.tabs.some((t) => t.id === id)) void reloadNow(id)
  }

  function cancelReload(): void {
    reloadConfirm.value = { visible: false, tabId: null }
  }

  function renameActive(): void {
    if (tabs.activeTab) openRename(tabs.activeTab)
  }

  function reloadActive(): void {
    if (tabs.activeTab) reloadAsk(tabs.activeTab)
  }

  return {
    menuAt,
    menuTab,
    menuItems,
    closeMenu,
    onContextMenu,
    runItem,
    rename,
    renameError,
    confirmRename,
    cancelRename,
    reloadConfirm,
    confirmReload,
    cancelReload,
    renameActive,
    reloadActive,
  }
}
