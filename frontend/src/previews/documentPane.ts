// The flow the Word, spreadsheet and PDF panes share: loading text, the read through the
// local-file endpoint (refused before reading when the file is too large), the library's render,
// and the error view's text. A newer path makes every older load outdated.
import { onBeforeUnmount, onMounted, ref, watch } from 'vue'
import { useI18n } from '@/i18n'
import { PreviewTooLargeError, readPreviewBytes } from '@/native/previewBytes'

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
      if (e instanceof PreviewTooLargeError) error.value = t('preview.tooLarge')
      else error.value = e instanceof Error ? e.message : String(e)
    }
  }

  watch(path, () => void load())
  onMounted(() => void load())
  onBeforeUnmount(() => generation++)

  const failText = () => t('preview.loadFail', { msg: error.value })
  return { status, error, failText }
}
