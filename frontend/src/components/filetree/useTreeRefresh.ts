// Refreshing the tree from disk: the head's tool spins at least a moment, a second refresh while
// one runs is dropped, a failure is told, and the fresh rows come in with a short animation.
import { nextTick, onBeforeUnmount, ref } from 'vue'
import { useI18n } from '@/i18n'
import { toIpcError } from '@/native'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'

const REFRESH_MIN_SPIN_MS = 600
const ENTER_ANIMATION_MS = 360

export function useTreeRefresh() {
  const { t } = useI18n()
  const ws = useWorkspaceStore()
  const refreshing = ref(false)
  const entering = ref(false)
  let enterTimer: ReturnType<typeof setTimeout> | undefined

  async function refreshTree(): Promise<void> {
    if (refreshing.value) return
    refreshing.value = true
    const started = performance.now()
    let ok = false
    try {
      await ws.refresh()
      ok = true
    } catch (error) {
      useToastsStore().showToast(t('filetree.refreshFailed', { msg: toIpcError(error).message }), 'error')
    }
    const left = REFRESH_MIN_SPIN_MS - (performance.now() - started)
    if (left > 0) await new Promise((resolve) => setTimeout(resolve, left))
    refreshing.value = false
    if (ok) {
      entering.value = false
      await nextTick()
      entering.value = true
      clearTimeout(enterTimer)
      enterTimer = setTimeout(() => (entering.value = false), ENTER_ANIMATION_MS)
    }
  }

  onBeforeUnmount(() => clearTimeout(enterTimer))

  return { refreshing, entering, refreshTree }
}
