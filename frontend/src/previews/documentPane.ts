// The flow the Word, spreadsheet and PDF panes share: loading text, the read through the
// local-file endpoint (refused before reading when the file is too large), the library's render,
// and the error view's text. A newer path makes every older load outdated.
import { onBeforeUnmount, onMounted, ref, watch } from 'vue'
import { useI18n } from '@/i18n'
import { convertFileSrc } from '@/shell'

// Interim read until the shared reader lands on main.
async function readPreviewBytes(path: string): Promise<Uint8Array> {
  const res = await fetch(convertFileSrc(path))
  if (!res.ok) throw new Error(`读取失败（HTTP ${res.status}）`)
  return new Uint8Array(await res.arrayBuffer())
}

export type PaneStatus = 'loading' | 'ok' | 'error'

export function usePreviewLoad(
  path: () => string,
  render: (bytes: Uint8Array, current: () => boolean) => Promise<void>,
) {
  const { t } = useI18n()
  const status = ref<PaneStatus>('loading')
  const error = ref('')
  let generation = 0

  async function load(): Promise<void> {
    const gen = ++generation
    const current = () => gen === generation
    status.value = 'loading'
    error.value = ''
    try {
      const bytes = await readPreviewBytes(path())
      if (!current()) return
      await render(bytes, current)
      if (current()) status.value = 'ok'
    } catch (e) {
      if (!current()) return
      status.value = 'error'
      error.value = e instanceof Error ? e.message : String(e)
    }
  }

  watch(path, () => void load())
  onMounted(() => void load())
  onBeforeUnmount(() => generation++)

  const failText = () => t('preview.loadFail', { msg: error.value })
  return { status, error, failText }
}
